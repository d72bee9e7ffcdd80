// The ring's hand-over. A slot is written only by the thread that claimed its
// chunk, and only after the chunk one turn earlier in the same slot has been
// consumed and written; it is read only once its sequence mark names the
// chunk. Producers wait on an event counter (a short spin, then a futex
// wait); the caller never sleeps.

#include "parallel/ordered_chunks.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>

#include "parallel/event_wait.h"

namespace tesmar {

namespace {

using Clock = std::chrono::steady_clock;

struct alignas(64) SlotMark {
    std::atomic<size_t> chunkPlusOne{0};  // the chunk whose results the slot holds, plus one
};

// Each group of fields written by one side has a cache line of its own, so
// that no thread's writes slow down another's reads.
struct RingState {
    explicit RingState(size_t slots) : marks(new SlotMark[slots]) {}

    alignas(64) std::atomic<size_t> nextChunk{0};  // the next chunk to claim
    alignas(64) std::atomic<size_t> consumed{0};   // chunks taken by the caller
    std::atomic<uint32_t> roomEvent{0};            // bumped as consumed grows; producers sleep on it
    alignas(64) std::atomic<bool> failed{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    std::unique_ptr<SlotMark[]> marks;
};

class Ring {
public:
    Ring(const OrderedChunks& work, int threads) : work_(work), threads_(size_t(threads)), state_(work.slots) {}

    // A worker: claims chunks in turn until none is left or a thread failed.
    void produceAll(int thread) {
        for (;;) {
            const size_t chunk = state_.nextChunk.fetch_add(1);
            if (chunk >= work_.chunks || !waitForRoom(chunk)) return;
            if (!produce(thread, chunk, chunk % work_.slots)) return;
        }
    }

    // The caller: takes the chunks in order. While the next one is not ready
    // it computes one ahead, but only while fewer chunks are in hand than
    // there are threads: once the workers keep up, every chunk it computed
    // instead delayed the hand-over of the ready ones. It never sleeps: once
    // it has waited twice as long as a chunk takes it, or the ring is full,
    // the next chunk's thread has fallen behind (on a virtual machine a
    // thread loses its processor to the host for milliseconds at a time),
    // and the caller computes that chunk itself in the spare slot. So the
    // caller alone keeps the reduction going at nearly one thread's speed
    // whatever the other threads get.
    void consumeAll() {
        const size_t spare = work_.slots;
        for (size_t chunk = 0; chunk < work_.chunks; ++chunk) {
            size_t slot = chunk % work_.slots;
            Clock::time_point waitingSince{};
            for (;;) {
                if (state_.marks[slot].chunkPlusOne.load() == chunk + 1) break;
                if (state_.failed.load()) return;
                size_t claim = state_.nextChunk.load();
                if (claim < work_.chunks && claim < chunk + threads_ && slotFree(claim)) {
                    if (state_.nextChunk.compare_exchange_strong(claim, claim + 1) &&
                        !produceTimed(claim, claim % work_.slots)) {
                        return;
                    }
                    continue;
                }
                const Clock::time_point now = Clock::now();
                if (waitingSince == Clock::time_point{}) waitingSince = now;
                if (claim >= chunk + work_.slots || now - waitingSince > 2 * chunkTime_) {
                    if (!produceTimed(chunk, spare)) return;
                    slot = spare;
                    break;
                }
                for (int i = 0; i < 64; ++i) relaxProcessor();
            }
            try {
                work_.consume(chunk, slot);
            } catch (...) {
                fail();
                return;
            }
            state_.consumed.store(chunk + 1);
            state_.roomEvent.fetch_add(1);
            state_.roomEvent.notify_all();
        }
    }

    void rethrowFailure() {
        if (state_.failure) std::rethrow_exception(state_.failure);
    }

private:
    // The chunk's slot is free once the chunk one turn earlier is consumed
    // and its thread has written it (if the caller took it from the spare
    // slot, its thread may still be writing).
    bool slotFree(size_t chunk) {
        const size_t previous = chunk >= work_.slots ? chunk - work_.slots + 1 : 0;
        return state_.consumed.load() + work_.slots > chunk &&
               state_.marks[chunk % work_.slots].chunkPlusOne.load() == previous;
    }

    // The caller's produce, timed: what a chunk takes, smoothed.
    bool produceTimed(size_t chunk, size_t slot) {
        const Clock::time_point start = Clock::now();
        if (!produce(0, chunk, slot)) return false;
        chunkTime_ = (3 * chunkTime_ + (Clock::now() - start)) / 4;
        return true;
    }

    bool waitForRoom(size_t chunk) {
        for (;;) {
            const uint32_t event = state_.roomEvent.load();
            if (state_.failed.load()) return false;
            if (slotFree(chunk)) return true;
            waitForEvent(state_.roomEvent, event);
        }
    }

    bool produce(int thread, size_t chunk, size_t slot) {
        try {
            if (work_.beforeChunk) work_.beforeChunk(thread, chunk);
            work_.produce(chunk, slot);
        } catch (...) {
            fail();
            return false;
        }
        if (slot == work_.slots) return true;  // the caller's spare
        state_.marks[slot].chunkPlusOne.store(chunk + 1);
        // Late, after the caller took the chunk itself: the slot's next user
        // may be waiting for this write to end.
        if (state_.consumed.load() > chunk) {
            state_.roomEvent.fetch_add(1);
            state_.roomEvent.notify_all();
        }
        return true;
    }

    // Keeps the first failure and wakes every waiting producer to see it.
    void fail() {
        {
            std::lock_guard<std::mutex> lock(state_.failureLock);
            if (!state_.failure) state_.failure = std::current_exception();
        }
        state_.failed.store(true);
        state_.roomEvent.fetch_add(1);
        state_.roomEvent.notify_all();
    }

    const OrderedChunks& work_;
    const size_t threads_;
    RingState state_;
    Clock::duration chunkTime_ = std::chrono::microseconds(50);  // the caller's only
};

}  // namespace

void runOrderedChunks(WorkerPool& pool, const OrderedChunks& work) {
    Ring ring(work, pool.threads());
    pool.run([&ring](int thread) {
        if (thread == 0) {
            ring.consumeAll();
        } else {
            ring.produceAll(thread);
        }
    });
    ring.rethrowFailure();
}

}  // namespace tesmar
