// The ring's hand-over. A slot's mark names the chunk it is being written
// for or holds; a thread writes a slot only once the chunk one turn earlier
// is taken and nobody is writing the slot any more (a worker whose chunk the
// caller took may still be). The caller reads a slot only once its mark says
// it holds the chunk due. Workers that find no room sleep on an event counter
// (the kernel's futex wait); nothing spins, so the threads never take
// processor time from other work on a busy machine.

#include "parallel/ordered_chunks.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

namespace tesmar {
namespace {

// A slot's mark: 0 (never used), 2 (c + 1) while chunk c is being written,
// 2 (c + 1) + 1 once it holds c's results.
constexpr size_t writingMark(size_t chunk) { return 2 * (chunk + 1); }
constexpr size_t readyMark(size_t chunk) { return 2 * (chunk + 1) + 1; }
constexpr bool isWriting(size_t mark) { return mark != 0 && mark % 2 == 0; }

struct alignas(64) SlotMark {
    std::atomic<size_t> mark{0};
};

class Ring {
public:
    Ring(const OrderedChunks& work) : work_(work), marks_(new SlotMark[work.slots]) {}

    // A worker: claims chunks in turn until none is left or a thread failed.
    void produceAll(int thread) {
        for (;;) {
            const size_t chunk = nextChunk_.fetch_add(1);
            if (chunk >= work_.chunks) return;
            const Room room = waitForSlot(chunk);
            if (room == Room::failed) return;
            if (room == Room::taken) continue;
            if (!produce(thread, chunk)) return;
        }
    }

    // The caller: takes every chunk in order. A chunk not ready yet is still
    // being computed (or waits for room): the caller then computes the next
    // unclaimed chunk into its slot, while it can, and else takes the late
    // chunk itself.
    void driveToEnd() {
        for (size_t chunk = 0; chunk < work_.chunks && !failed_.load();) {
            const size_t slot = chunk % work_.slots;
            if (marks_[slot].mark.load(std::memory_order_acquire) == readyMark(chunk)) {
                if (!guarded([&] { work_.consume(chunk, slot); })) return;
                taken(++chunk);
                continue;
            }
            size_t claim = nextChunk_.load();
            if (claim == chunk) {
                if (!nextChunk_.compare_exchange_strong(claim, claim + 1)) continue;
            } else if (claim < work_.chunks && claim < chunk + work_.slots) {
                // (A claimed chunk whose slot is still busy is taken directly in its turn.)
                if (nextChunk_.compare_exchange_strong(claim, claim + 1) && tryAcquire(claim) && !produce(0, claim))
                    return;
                continue;
            }
            if (!guarded([&] {
                    if (work_.beforeChunk) work_.beforeChunk(0, chunk);
                    work_.direct(chunk);
                })) {
                return;
            }
            taken(++chunk);
        }
    }

    void rethrowFailure() {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    enum class Room { acquired, taken, failed };

    // The slot for the chunk, once the chunk one turn earlier is taken and
    // nobody writes the slot; a chunk the caller has taken meanwhile needs none.
    Room waitForSlot(size_t chunk) {
        for (;;) {
            const uint32_t event = roomEvent_.load();
            if (failed_.load()) return Room::failed;
            if (consumed_.load() > chunk) return Room::taken;
            if (tryAcquire(chunk)) return Room::acquired;
            sleepers_.fetch_add(1);
            // Looked at again after counting as a sleeper: room made before
            // then is seen here, room made after it wakes this thread.
            const bool wait = !failed_.load() && consumed_.load() <= chunk && !mayAcquire(chunk);
            if (wait) roomEvent_.wait(event);
            sleepers_.fetch_sub(1);
        }
    }

    bool mayAcquire(size_t chunk) const {
        const size_t mark = marks_[chunk % work_.slots].mark.load();
        return consumed_.load() + work_.slots > chunk && !isWriting(mark) && mark < writingMark(chunk);
    }

    // Marks the slot as written for the chunk, if it is free for it. (A mark
    // of a later chunk means this one was taken by the caller.)
    bool tryAcquire(size_t chunk) {
        std::atomic<size_t>& mark = marks_[chunk % work_.slots].mark;
        size_t seen = mark.load();
        if (consumed_.load() + work_.slots <= chunk || isWriting(seen) || seen >= writingMark(chunk)) return false;
        return mark.compare_exchange_strong(seen, writingMark(chunk));
    }

    // Wakes the workers waiting for room, if any.
    void roomMade() {
        roomEvent_.fetch_add(1);
        if (sleepers_.load() > 0) roomEvent_.notify_all();
    }

    void taken(size_t chunks) {
        consumed_.store(chunks);
        roomMade();
    }

    // Fills the acquired slot.
    bool produce(int thread, size_t chunk) {
        SlotMark& slot = marks_[chunk % work_.slots];
        const bool produced = guarded([&] {
            if (work_.beforeChunk) work_.beforeChunk(thread, chunk);
            work_.produce(chunk, chunk % work_.slots);
        });
        slot.mark.store(readyMark(chunk), std::memory_order_release);
        // A late write, after the caller took the chunk itself: the slot's
        // next user may be waiting for it to end.
        if (consumed_.load() > chunk) roomMade();
        return produced;
    }

    template <class Step>
    bool guarded(const Step& step) {
        try {
            step();
            return true;
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(failureLock_);
                if (!failure_) failure_ = std::current_exception();
            }
            failed_.store(true);
            roomEvent_.fetch_add(1);
            roomEvent_.notify_all();
            return false;
        }
    }

    const OrderedChunks& work_;
    std::unique_ptr<SlotMark[]> marks_;
    // Each group of fields written by one side has a cache line of its own,
    // so that no thread's writes slow down another's reads.
    alignas(64) std::atomic<size_t> nextChunk_{0};  // the next chunk to claim
    alignas(64) std::atomic<size_t> consumed_{0};   // chunks the caller has taken
    std::atomic<uint32_t> roomEvent_{0};            // bumped as room is made; workers sleep on it
    alignas(64) std::atomic<int> sleepers_{0};
    alignas(64) std::atomic<bool> failed_{false};
    std::mutex failureLock_;
    std::exception_ptr failure_;
};

}  // namespace

void runOrderedChunks(WorkerPool& pool, const OrderedChunks& work) {
    Ring ring(work);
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
