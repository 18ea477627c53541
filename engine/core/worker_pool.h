#pragma once
// WorkerPool: a few threads running queued tasks in order of submission
// (file writes off the main thread). Shared() lives for the process; a pool
// of one's own runs what is queued, then joins, when destroyed. Tasks must
// not throw (an escaping exception is logged and dropped). Any thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class WorkerPool {
public:
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    static WorkerPool& Shared();
    void Run(std::function<void()> task);
    int threadCount() const noexcept { return static_cast<int>(threads_.size()); }

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace engine
