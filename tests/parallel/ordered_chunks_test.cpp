// The ring of the ordered reduction under injected delays: every chunk is
// taken once, in order, from a slot that holds it and nobody overwrites, or
// directly by the caller; a failure on any thread reaches the caller and
// nothing hangs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "parallel/ordered_chunks.h"

namespace tesmar {
namespace {

// Deterministic per (thread, chunk), so that the hook needs no shared state.
uint32_t mix(int thread, size_t chunk) {
    uint32_t h = uint32_t(thread) * 0x9E3779B1u ^ uint32_t(chunk) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

// Some threads sleep at some chunks, others yield: the chunk the caller waits
// for is late while later ones are ready, and producers run into a full ring.
void delayed(int thread, size_t chunk) {
    const uint32_t h = mix(thread, chunk);
    if (h % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
    if (h % 3 == 0) std::this_thread::yield();
}

TEST(OrderedChunks, EveryChunkOnceInOrderFromItsOwnSlot) {
    size_t direct = 0;  // chunks the caller took itself
    size_t fromSlots = 0;
    for (const int threads : {1, 2, 3, 8, 16}) {
        for (const size_t slots : {size_t(1), size_t(2), size_t(4 * threads)}) {
            for (const size_t chunks : {size_t(0), size_t(1), size_t(300)}) {
                SCOPED_TRACE(::testing::Message()
                             << threads << " threads, " << slots << " slots, " << chunks << " chunks");
                WorkerPool pool(threads);
                // What each slot holds, written in two steps so that a write
                // over a slot still being read or written shows.
                std::vector<std::atomic<size_t>> slotChunk(slots);
                std::vector<size_t> taken;
                OrderedChunks work;
                work.chunks = chunks;
                work.slots = slots;
                work.produce = [&](size_t chunk, size_t slot) {
                    EXPECT_EQ(slot, chunk % slots);
                    slotChunk[slot] = ~size_t(0);
                    std::this_thread::yield();
                    slotChunk[slot] = chunk;
                };
                work.consume = [&](size_t chunk, size_t slot) {
                    EXPECT_EQ(slotChunk[slot].load(), chunk);
                    std::this_thread::yield();
                    EXPECT_EQ(slotChunk[slot].load(), chunk) << "overwritten while read";
                    ++fromSlots;
                    taken.push_back(chunk);
                };
                work.direct = [&](size_t chunk) {
                    ++direct;
                    taken.push_back(chunk);
                };
                work.beforeChunk = delayed;
                runOrderedChunks(pool, work);
                ASSERT_EQ(taken.size(), chunks);
                for (size_t k = 0; k < chunks; ++k) ASSERT_EQ(taken[k], k);
            }
        }
    }
    std::cout << fromSlots << " chunks from slots, " << direct << " taken directly by the caller\n";
}

// On a busy machine a worker may lose its processor in the middle of a
// chunk: the caller must then go on alone. Here the workers are held inside
// their first chunk until the caller has taken every chunk; a caller that
// waited for one of them would never finish.
TEST(OrderedChunks, TheCallerTakesEveryChunkWhileTheWorkersAreHeldUp) {
    for (const int threads : {2, 8}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        WorkerPool pool(threads);
        std::atomic<size_t> taken{0};
        OrderedChunks work;
        work.chunks = 200;
        work.slots = 4 * size_t(threads);
        const auto take = [&] {
            taken.fetch_add(1);
            taken.notify_all();
        };
        work.produce = [](size_t, size_t) {};
        work.consume = [&](size_t, size_t) { take(); };
        work.direct = [&](size_t) { take(); };
        work.beforeChunk = [&](int thread, size_t) {
            if (thread == 0) return;
            for (size_t seen = taken.load(); seen < work.chunks; seen = taken.load()) taken.wait(seen);
        };
        runOrderedChunks(pool, work);
        EXPECT_EQ(taken.load(), work.chunks);
    }
}

TEST(OrderedChunks, AFailureOnAnyThreadReachesTheCallerWithNoHang) {
    struct Case {
        const char* what;
        bool (*failsAt)(int thread, size_t chunk);
        bool takingFails;  // the caller's consume or direct, at chunk 30
    };
    const Case cases[] = {
        {"a worker", [](int thread, size_t) { return thread != 0; }, false},
        {"the caller while it helps", [](int thread, size_t) { return thread == 0; }, false},
        {"any thread at chunk 0", [](int, size_t chunk) { return chunk == 0; }, false},
        {"the caller's taking of a chunk", [](int, size_t) { return false; }, true},
    };
    for (const Case& c : cases) {
        for (const int threads : {1, 2, 8, 16}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << threads << " threads");
            const bool workerFails = c.failsAt(1, 20) && !c.failsAt(0, 20);
            const bool callerFails = c.failsAt(0, 20) && !c.failsAt(1, 20);
            if (threads == 1 && workerFails) continue;  // no worker to fail
            WorkerPool pool(threads);
            OrderedChunks work;
            work.chunks = 400;
            work.slots = 4 * size_t(threads);
            work.produce = [](size_t, size_t) { std::this_thread::sleep_for(std::chrono::microseconds(50)); };
            work.consume = [&c](size_t chunk, size_t) {
                if (c.takingFails && chunk == 30) throw std::runtime_error("consume");
            };
            work.direct = [&c](size_t chunk) {
                if (c.takingFails && chunk == 30) throw std::runtime_error("direct");
            };
            const auto failsAt = c.failsAt;
            std::atomic<bool> thrown{false};
            work.beforeChunk = [&](int thread, size_t chunk) {
                // The side that is not to fail waits or lags, so that the
                // other surely computes a chunk: a worker starts before the
                // caller has done it all, and the caller computes while
                // fewer chunks are in hand than there are threads.
                if (thread == 0 && workerFails) thrown.wait(false);
                if (thread != 0 && callerFails) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (failsAt(thread, chunk)) {
                    thrown = true;
                    thrown.notify_all();
                    throw std::bad_alloc();
                }
            };
            if (c.takingFails) {
                EXPECT_THROW(runOrderedChunks(pool, work), std::runtime_error);
            } else {
                EXPECT_THROW(runOrderedChunks(pool, work), std::bad_alloc);
            }
            // The pool is still usable after a failed run.
            work.beforeChunk = nullptr;
            work.consume = [](size_t, size_t) {};
            work.direct = [](size_t) {};
            work.chunks = 10;
            EXPECT_NO_THROW(runOrderedChunks(pool, work));
        }
    }
}

}  // namespace
}  // namespace tesmar
