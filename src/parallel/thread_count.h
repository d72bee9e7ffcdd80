// How many threads a compression uses unless told: the processors this
// process may run on, up to the cap past which measurement showed no gain.
#pragma once

namespace tesmar {

// Eight: no count made a run slower than one thread in measurement (the
// caller of the parallel estimation never waits for the others; that of
// the model pass only for a lane another thread is counting). On a
// 15-processor machine shared with other work (load 7-14) a 4095 x 4095
// 256-colour tile map compressed in 0.59, 0.41 and 0.29-0.35 of one thread's
// time with 2, 4 and 8 threads, and in 0.66 with 8 threads while every
// processor was busy with other work. --threads=N still asks for more.
inline constexpr int defaultThreadCap = 8;

// The processors in the process's CPU affinity mask (at least 1).
int processorsAvailable();

// min(processorsAvailable(), defaultThreadCap).
int defaultThreadCount();

}  // namespace tesmar
