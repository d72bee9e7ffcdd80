/*
 * Sizes the default thread count from the affinity mask, or the hardware count if that call fails.
 */
#include "parallel/thread_count.h"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace tesmar {

int processorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    // hardware_concurrency() may return 0.
    return std::max(1, int(std::thread::hardware_concurrency()));
}

int defaultThreadCount() { return std::min(processorsAvailable(), defaultThreadCap); }

}  // namespace tesmar
