// How many threads a compression uses unless told: the processors this
// process may run on, up to the cap past which measurement showed no gain.
#pragma once

namespace tesmar {

// Two threads always paid in measurement: the verification alongside the
// encoder keeps exactly two busy (2.0 and 1.x encoding plus verification in
// 0.55-0.75 of one thread's time). More did not pay by default: one thread
// adds every pixel's terms of the estimation, and on a loaded machine four
// or eight producers made it slower than one (their hand-over waits on that
// thread). --threads=N still asks for more.
inline constexpr int defaultThreadCap = 2;

// The processors in the process's CPU affinity mask (at least 1).
int processorsAvailable();

// min(processorsAvailable(), defaultThreadCap).
int defaultThreadCount();

}  // namespace tesmar
