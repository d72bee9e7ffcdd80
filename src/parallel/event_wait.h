// Waiting for an event counter to move on: a short spin, then the kernel's
// futex wait. On a virtual machine a thread that sleeps hands its processor
// back to the host, and waking it takes from tens of microseconds to
// milliseconds, longer than the chunk of work it waits for; a thread that
// spins a little is there when the event comes within the spin.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tesmar {

inline void relaxProcessor() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// About a chunk of work, or the gap between two passes of the estimation.
constexpr std::chrono::microseconds spinBeforeSleeping{100};

// Returns once event no longer holds seen (or spuriously, as atomic wait may).
inline void waitForEvent(const std::atomic<uint32_t>& event, uint32_t seen) {
    const auto until = std::chrono::steady_clock::now() + spinBeforeSleeping;
    do {
        for (int i = 0; i < 64; ++i) {
            if (event.load(std::memory_order_acquire) != seen) return;
            relaxProcessor();
        }
    } while (std::chrono::steady_clock::now() < until);
    event.wait(seen);
}

}  // namespace tesmar
