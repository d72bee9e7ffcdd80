// Hands out tasks through a generation counter and waits on the kernel's
// futex (atomic wait and notify), so an idle worker takes no processor time.

#include "parallel/worker_pool.h"

#include <system_error>

namespace tesmar {

WorkerPool::WorkerPool(int threads) {
    workers_.reserve(size_t(threads > 1 ? threads - 1 : 0));
    for (int k = 1; k < threads; ++k) {
        try {
            workers_.emplace_back(&WorkerPool::work, this, k);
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
    busy_.store(uint32_t(workers_.size()));
    generation_.fetch_add(1);
    generation_.notify_all();
    task(0);
    for (uint32_t busy; (busy = busy_.load()) != 0;) busy_.wait(busy);
}

void WorkerPool::work(int index) {
    uint32_t seen = 0;
    for (;;) {
        generation_.wait(seen);
        seen = generation_.load();
        if (stopping_) return;
        (*task_)(index);
        if (busy_.fetch_sub(1) == 1) busy_.notify_one();
    }
}

}  // namespace tesmar
