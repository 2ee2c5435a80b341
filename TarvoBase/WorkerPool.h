#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvo {

// A fixed number of threads for blocking work (SQLite, child processes, files).
// Threads start with the first job.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t threadCount);
    ~WorkerPool();

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> job);

    // Work whose answer is of no use once the pool shuts down, and that touches only what it holds
    // (its own copies, tables that are never freed while the process runs): `work` runs on a
    // worker, then `then` on the same thread, but only if the pool has not begun shutting down,
    // and wholly before the shutdown goes on. A shutdown does not wait for such work: it leaves
    // the work running, its `then` dropped. So `then` may touch what the pool's owner frees after
    // the shutdown; `work` may not.
    void submitLeavable(std::function<void()> work, std::function<void()> then);

    // Jobs queued or running.
    std::size_t outstanding() const;

    // Lets running jobs finish, drops queued ones and joins every thread but those running
    // leavable work, which are left to end on their own. Later submissions are dropped.
    void shutdown();

    // Leavable work running in any pool. Once every pool has shut down, the work they left
    // running, which a process must not end under by freeing what that work reads.
    static std::size_t leavableRunning();

private:
    struct Job {
        std::function<void()> work;
        std::function<void()> then;
        bool leavable = false;
    };
    // Shared with the threads, which a shutdown may leave running after the pool is gone.
    struct State {
        explicit State(std::size_t threadCount) : runsLeavable(threadCount, false) {}

        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Job> queue;
        std::size_t running = 0;
        bool stopping = false;
        // Whether the thread of each index runs leavable work now.
        std::vector<bool> runsLeavable;
        // Held while a `then` runs and while a shutdown begins, apart from `mutex`: a `then` may
        // take its owner's locks, and an owner may ask `outstanding` under them.
        std::mutex finishing;
        bool shutDown = false;
    };

    void add(Job job);
    static void work(const std::shared_ptr<State>& state, std::size_t index);

    const std::size_t threadCount_;
    std::shared_ptr<State> state_;
    std::vector<std::thread> threads_;
};

} // namespace tarvo
