// How many threads a compression uses unless told: the processors this
// process may run on, up to the cap past which measurement showed no gain.
#pragma once

namespace tesmar {

// Beyond this many threads the estimation (the stage that uses most) got no
// faster: one thread adds every pixel's terms, and past four producers it is
// that thread which limits them all.
inline constexpr int defaultThreadCap = 4;

// The processors in the process's CPU affinity mask (at least 1).
int processorsAvailable();

// min(processorsAvailable(), defaultThreadCap).
int defaultThreadCount();

}  // namespace tesmar
