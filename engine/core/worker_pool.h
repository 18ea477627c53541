#pragma once
// A small pool of worker threads for work that must leave the main thread
// (unpacking an archive, later encoding media frames). Tasks run in the
// order they were submitted, each on one of the pool's threads; a task may
// not touch the scene graph (hand results back with `Player::Post`).
//
// `WorkerPool::Shared()` is the process's one pool, made on first use with
// two threads; it lives to the end of the process, when it finishes the
// tasks already queued and joins its threads. Any thread may submit.
// An exception escaping a task is logged as an error; the worker goes on.
//
// Media work that needs more (priorities, per-task completion handles)
// extends this class rather than adding a second pool.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();  // runs what is queued, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Submit(std::function<void()> task);
    // Blocks until every task submitted so far has finished (tests, shutdown).
    void WaitIdle();
    std::size_t threadCount() const noexcept { return threads_.size(); }
    // True on one of this pool's threads.
    bool IsWorkerThread() const;

    static WorkerPool& Shared();

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> queue_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace engine
