// How many threads a compression uses unless told: the processors this
// process may run on, up to the cap past which measurement showed no gain.
#pragma once

namespace tesmar {

// Eight: no count makes a run slower than one thread (the caller of the
// parallel estimation never waits for the others), and on a 15-processor
// machine shared with other work (load 15-35) the largest-size images
// compressed in 0.96, 0.75 and 0.78 of one thread's time (a 256-colour tile
// map) and 0.66, 0.62 and 0.94 (a generated 16-colour image) with 2, 4 and 8
// threads, and in 0.65 and 0.75 with 8 threads while every processor was
// busy with other work. --threads=N still asks for more.
inline constexpr int defaultThreadCap = 8;

// The processors in the process's CPU affinity mask (at least 1).
int processorsAvailable();

// min(processorsAvailable(), defaultThreadCap).
int defaultThreadCount();

}  // namespace tesmar
