/*
 * Runs queued functions on a fixed set of threads that all loop in Run. One mutex guards the
 * queue, the running count and the stop flag. Submit wakes one sleeper through wake_, and the
 * worker that leaves the queue empty with nothing running wakes WaitIdle through idle_. The
 * destructor raises the flag, and since a worker leaves only on an empty queue, queued tasks still
 * run before the joins.
 */
#include "engine/core/worker_pool.h"

#include <algorithm>
#include <exception>

#include "engine/core/debug.h"

namespace engine {

WorkerPool::WorkerPool(std::size_t threads) {
    // A request for 0 threads becomes 1, since without a thread a submitted task would never run.
    threads = std::max<std::size_t>(threads, 1);
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void WorkerPool::Submit(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

// Must not be called from a task of this pool: that task itself counts in running_, so the wait
// would never end.
void WorkerPool::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

bool WorkerPool::IsWorkerThread() const {
    const auto self = std::this_thread::get_id();
    return std::any_of(threads_.begin(), threads_.end(), [&](const std::thread& t) { return t.get_id() == self; });
}

void WorkerPool::Run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, nothing left
            task = std::move(queue_.front());
            queue_.pop_front();
            // Counted under the same lock as the pop, so WaitIdle cannot see an empty queue and a
            // zero count while a task is about to start.
            ++running_;
        }
        try {
            task();
        } catch (const std::exception& e) {
            Debug::LogError(std::string("worker task failed: ") + e.what());
        } catch (...) {
            Debug::LogError("worker task failed");
        }
        {
            std::lock_guard lock(mutex_);
            --running_;
            if (queue_.empty() && running_ == 0) idle_.notify_all();
        }
    }
}

WorkerPool& WorkerPool::Shared() {
    static WorkerPool pool(2);
    return pool;
}

}  // namespace engine
