// Hands out tasks through a generation counter and waits on the kernel's
// futex (atomic wait and notify), so an idle worker takes no processor time.
// The caller never waits for a worker that has not started on the task: on a
// loaded machine a woken thread may get a processor only milliseconds later,
// longer than a whole task.

#include "parallel/worker_pool.h"

#include <system_error>

#include "parallel/quiet_thread.h"

namespace tesmar {

namespace {

constexpr uint64_t insideMask = 0xFFFFFFFFu;

}  // namespace

WorkerPool::WorkerPool(int threads) {
    workers_.reserve(size_t(threads > 1 ? threads - 1 : 0));
    for (int k = 1; k < threads; ++k) {
        try {
            workers_.push_back(startQuietThread(&WorkerPool::work, this, k));
        } catch (const std::system_error&) {
            break;  // out of threads: the ones started do the work
        }
    }
}

WorkerPool::~WorkerPool() {
    stopping_ = true;
    generation_.fetch_add(1);
    generation_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::run(const std::function<void(int)>& task) {
    if (workers_.empty()) {
        task(0);
        return;
    }
    task_ = &task;
    uint32_t generation = generation_.load() + 1;
    if (generation == 0) generation = 1;  // 0 marks a closed task
    entry_.store(uint64_t(generation) << 32);
    generation_.store(generation);
    generation_.notify_all();
    task(0);
    entry_.fetch_and(insideMask);  // closed: late workers skip it
    for (;;) {
        const uint32_t left = leftEvent_.load();
        if ((entry_.load() & insideMask) == 0) break;
        leftEvent_.wait(left);
    }
}

bool WorkerPool::enter(uint32_t generation) {
    uint64_t entry = entry_.load();
    while ((entry >> 32) == generation) {
        if (entry_.compare_exchange_weak(entry, entry + 1)) return true;
    }
    return false;
}

void WorkerPool::work(int index) {
    uint32_t seen = 0;
    for (;;) {
        generation_.wait(seen);
        seen = generation_.load();
        if (stopping_) return;
        if (!enter(seen)) continue;
        (*task_)(index);
        entry_.fetch_sub(1);
        leftEvent_.fetch_add(1);
        leftEvent_.notify_one();
    }
}

}  // namespace tesmar
