// The ring's hand-over. A slot is written only by the thread that claimed its
// chunk, and only after the chunk one turn earlier in the same slot has been
// consumed and written; it is read only once its sequence mark names the
// chunk. Whichever thread holds the consumer's role takes the ready chunks in
// order, so that the sums never wait for one particular thread: on a virtual
// machine any thread may lose its processor to the host for milliseconds.
// Producers wait on an event counter (a short spin, then a futex wait); the
// caller never sleeps.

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

    alignas(64) std::atomic<size_t> nextChunk{0};    // the next chunk to claim
    alignas(64) std::atomic<bool> consuming{false};  // the consumer's role is taken
    std::atomic<size_t> consumed{0};                 // chunks taken so far
    std::atomic<uint32_t> roomEvent{0};              // bumped as consumed grows; producers sleep on it
    alignas(64) std::atomic<bool> failed{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    std::unique_ptr<SlotMark[]> marks;
};

class Ring {
public:
    Ring(const OrderedChunks& work, int threads) : work_(work), threads_(size_t(threads)), state_(work.slots) {}

    // A worker: claims chunks in turn until none is left or a thread failed,
    // and takes what is ready after each.
    void produceAll(int thread) {
        for (;;) {
            const size_t chunk = state_.nextChunk.fetch_add(1);
            if (chunk >= work_.chunks || !waitForRoom(chunk)) return;
            if (!produce(thread, chunk, chunk % work_.slots)) return;
            consumeReady();
        }
    }

    // The caller: returns once every chunk is taken. While the next one is
    // not ready it computes one ahead, but only while fewer chunks are in
    // hand than there are threads: once the workers keep up, a chunk it
    // computed instead delayed the hand-over of the ready ones. Once it has
    // waited twice as long as a chunk takes it, or the ring is full, the next
    // chunk's thread has fallen behind: the caller computes that chunk itself
    // in the spare slot. So the caller alone keeps the reduction going, at a
    // third of one thread's speed at worst, whatever the other threads get.
    void driveToEnd() {
        size_t waitingFor = work_.chunks;
        Clock::time_point waitingSince{};
        for (;;) {
            consumeReady();
            if (state_.failed.load()) return;
            const size_t next = state_.consumed.load();
            if (next >= work_.chunks) return;
            if (nextReady(next)) continue;
            size_t claim = state_.nextChunk.load();
            if (claim < work_.chunks && claim < next + threads_ && slotFree(claim)) {
                if (state_.nextChunk.compare_exchange_strong(claim, claim + 1) &&
                    !produceTimed(claim, claim % work_.slots)) {
                    return;
                }
                continue;
            }
            const Clock::time_point now = Clock::now();
            if (next != waitingFor) {
                waitingFor = next;
                waitingSince = now;
            }
            if (claim >= next + work_.slots || now - waitingSince > 2 * chunkTime_) {
                if (!takeOverLate(next)) return;
                continue;
            }
            for (int i = 0; i < 64; ++i) relaxProcessor();
        }
    }

    void rethrowFailure() {
        if (state_.failure) std::rethrow_exception(state_.failure);
    }

private:
    bool nextReady(size_t next) const {
        return next < work_.chunks && state_.marks[next % work_.slots].chunkPlusOne.load() == next + 1;
    }

    // Takes the role if free and the ready chunks with it. A chunk made ready
    // while another thread held the role is seen by that thread's check
    // after it lets go.
    void consumeReady() {
        while (!state_.consuming.exchange(true)) {
            for (size_t next = state_.consumed.load(); nextReady(next) && !state_.failed.load(); ++next) {
                if (!consume(next, next % work_.slots)) break;
            }
            state_.consuming.store(false);
            if (state_.failed.load() || !nextReady(state_.consumed.load())) return;
        }
    }

    // The caller, holding the role: the next chunk from the spare slot, if it
    // is still not ready.
    bool takeOverLate(size_t next) {
        if (state_.consuming.exchange(true)) return true;  // someone is taking chunks: look again
        bool going = true;
        if (state_.consumed.load() == next && !nextReady(next)) {
            going = produceTimed(next, work_.slots) && consume(next, work_.slots);
        }
        state_.consuming.store(false);
        return going;
    }

    bool consume(size_t chunk, size_t slot) {
        try {
            work_.consume(chunk, slot);
        } catch (...) {
            fail();
            return false;
        }
        state_.consumed.store(chunk + 1);
        state_.roomEvent.fetch_add(1);
        state_.roomEvent.notify_all();
        return true;
    }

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
            ring.driveToEnd();
        } else {
            ring.produceAll(thread);
        }
    });
    ring.rethrowFailure();
}

}  // namespace tesmar
