#include "engine/core/worker_pool.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/core/debug.h"

namespace engine {

WorkerPool::WorkerPool(int threads) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
}

WorkerPool& WorkerPool::Shared() {
    // Never destroyed: tasks queued at exit must not meet a dead pool.
    static WorkerPool* pool = new WorkerPool(static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u)));
    return *pool;
}

void WorkerPool::Run(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void WorkerPool::Work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;  // stopping, and everything queued has run
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        try {
            task();
        } catch (const std::exception& e) {
            Debug::LogError(std::string("WorkerPool: a task failed: ") + e.what());
        } catch (...) {
            Debug::LogError("WorkerPool: a task failed");
        }
    }
}

}  // namespace engine
