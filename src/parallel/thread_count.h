// How many threads a compression uses unless told: the processors this
// process may run on, up to the cap past which measurement showed no gain.
#pragma once

namespace tesmar {

// Eight: on a 15-processor machine shared with other users, a largest-size
// 16-colour image (its weight estimation 87% of one thread's time) compressed
// in 0.72, 0.49, 0.28 and 0.27 of one thread's time with 2, 4, 8 and 12
// threads, and 0.56 with all 15 (other users' threads then took turns with
// ours); images of 0.1-1 million pixels were as fast with 8 as with 2 or
// faster. --threads=N still asks for more.
inline constexpr int defaultThreadCap = 8;

// The processors in the process's CPU affinity mask (at least 1).
int processorsAvailable();

// min(processorsAvailable(), defaultThreadCap).
int defaultThreadCount();

}  // namespace tesmar
