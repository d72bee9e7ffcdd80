// The weight estimation on several threads gives the very weights and report
// of one thread, under injected delays, and a worker's failure reaches the
// caller.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <new>
#include <random>
#include <string>
#include <thread>

#include "common/console.h"
#include "format1/model_pass.h"
#include "format1/weight_estimation.h"
#include "support/generated_image.h"

namespace tesmar {
namespace {

// Depth groups on both sides of the parallel threshold (32,768 pixels),
// one exactly on it, one empty, with random frequencies.
DepthGroups randomGroups(uint32_t seed) {
    const size_t sizes[8] = {40000, 5000, 32768, 32767, 70001, 0, 100, 50000};
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> total(1, 300);
    DepthGroups groups;
    for (int n = 0; n < 8; ++n) {
        for (size_t p = 0; p < sizes[n]; ++p) {
            PixelRecord record{};
            record.depth = n;
            for (int k = 0; k < n; ++k) {
                const int t = total(random);
                record.frequency[size_t(k)] = float(std::uniform_int_distribution<int>(0, t)(random)) / float(t);
            }
            groups.add(record);
        }
    }
    return groups;
}

// The records of a generated 16-colour image of 500 x 400 pixels.
DepthGroups imageGroups() {
    MemoryRecords sink;
    NullConsole console;
    return buildPixelRecords(testing::generateStructuredImage(500, 400, 16, 11), 16, FormatVersion::v1_1, sink, console)
        .records;
}

uint32_t mix(uint32_t seed, int thread, size_t chunk) {
    uint32_t h = seed ^ uint32_t(thread) * 0x9E3779B1u ^ uint32_t(chunk) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

struct Estimate {
    LambdaTable weights;
    std::string report;
};

Estimate estimate(const DepthGroups& groups, int threads, const ChunkHook& hook) {
    StringConsole console;
    Estimate run;
    run.weights = estimateLambdas(groups, 16, 3, 2.0, threads, console, hook);
    run.report = console.text();
    return run;
}

void expectSameBits(const Estimate& run, const Estimate& expected) {
    EXPECT_EQ(run.report, expected.report);
    for (size_t n = 0; n < 8; ++n) {
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(std::bit_cast<uint64_t>(run.weights[n][i]), std::bit_cast<uint64_t>(expected.weights[n][i]))
                << "weight " << i << " of depth " << n;
        }
    }
}

TEST(ParallelEstimation, SameWeightsAndReportAsOneThreadUnderDelays) {
    const uint32_t seed = std::random_device{}();
    std::cout << "seed " << seed << "\n";
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    struct Delay {
        const char* what;
        ChunkHook hook;
    };
    const Delay delays[] = {
        {"none", nullptr},
        // The chunk the caller waits for comes last while the ring fills.
        {"worker 1 sleeps at every fifth chunk",
         [](int thread, size_t chunk) {
             if (thread == 1 && chunk % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
         }},
        {"the caller sleeps at each chunk it takes",
         [](int thread, size_t) {
             if (thread == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
         }},
        {"random sleeps and yields on every thread",
         [seed](int thread, size_t chunk) {
             const uint32_t h = mix(seed, thread, chunk);
             if (h % 11 == 0) std::this_thread::sleep_for(std::chrono::microseconds(h % 400));
             if (h % 3 == 0) std::this_thread::yield();
         }},
    };
    const struct {
        const char* what;
        DepthGroups groups;
    } inputs[] = {{"random records", randomGroups(seed)}, {"a generated image", imageGroups()}};
    for (const auto& input : inputs) {
        const Estimate expected = estimate(input.groups, 1, nullptr);
        for (const int threads : {1, 2, 3, 8, 16}) {
            for (const Delay& delay : delays) {
                SCOPED_TRACE(::testing::Message()
                             << input.what << ", " << threads << " threads, delay: " << delay.what);
                expectSameBits(estimate(input.groups, threads, delay.hook), expected);
            }
        }
    }
}

TEST(ParallelEstimation, AnOutOfMemoryOnAnyThreadReachesTheCaller) {
    const DepthGroups groups = randomGroups(5);
    for (const bool workerFails : {true, false}) {
        for (const int threads : {2, 8}) {
            SCOPED_TRACE(::testing::Message()
                         << (workerFails ? "a worker" : "the caller") << " of " << threads << " threads fails");
            std::atomic<bool> thrown{false};
            const ChunkHook hook = [workerFails, &thrown](int thread, size_t) {
                // The side that is not to fail waits or lags, so that the
                // other surely computes a chunk: a worker starts before the
                // caller has done it all, and the caller computes while
                // fewer chunks are in hand than there are threads.
                if (thread == 0 && workerFails) thrown.wait(false);
                if (thread != 0 && !workerFails) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if ((thread != 0) == workerFails) {
                    thrown = true;
                    thrown.notify_all();
                    throw std::bad_alloc();
                }
            };
            EXPECT_THROW(estimate(groups, threads, hook), std::bad_alloc);
        }
    }
}

}  // namespace
}  // namespace tesmar
