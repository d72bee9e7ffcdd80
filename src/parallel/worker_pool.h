// A fixed set of threads that run one task at a time beside the calling
// thread, kept for many short tasks so that no task pays for starting threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace tesmar {

class WorkerPool {
public:
    // threads >= 1 in all, the caller counted: starts threads - 1 workers, or
    // fewer if the system refuses more (the results never depend on how many).
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return int(workers_.size()) + 1; }

    // Runs task(0) on the caller and task(k) on each worker k (1 ..
    // threads() - 1) that wakes up before the caller's own task(0) returns;
    // returns once all of them have returned. A worker that wakes later skips
    // the task, so a task must not count on any worker, and must not throw.
    void run(const std::function<void(int)>& task);

private:
    void work(int index);
    bool enter(uint32_t generation);

    std::vector<std::thread> workers_;
    const std::function<void(int)>* task_ = nullptr;
    std::atomic<bool> stopping_{false};  // a late worker may read it while it is set
    // Bumped to hand out a task (or the stop); workers sleep on it.
    alignas(64) std::atomic<uint32_t> generation_{0};
    // The task's generation while it admits workers (0 once closed) in the
    // high half, the workers inside it in the low half.
    alignas(64) std::atomic<uint64_t> entry_{0};
    // Bumped as a worker leaves a task; the caller sleeps on it.
    std::atomic<uint32_t> leftEvent_{0};
};

}  // namespace tesmar
