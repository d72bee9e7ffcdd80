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

    // Runs task(k) on every thread, k = 0 on the caller, 1 .. threads() - 1 on
    // the workers, and returns once every one has returned. task must not throw.
    void run(const std::function<void(int)>& task);

private:
    void work(int index);

    std::vector<std::thread> workers_;
    const std::function<void(int)>* task_ = nullptr;
    bool stopping_ = false;
    // Bumped to hand out a task (or the stop); workers sleep on it.
    alignas(64) std::atomic<uint32_t> generation_{0};
    // Workers still inside the current task; the caller sleeps on it.
    alignas(64) std::atomic<uint32_t> busy_{0};
};

}  // namespace tesmar
