/*
 * Runs queued jobs on up to `threadCount` threads, started as jobs arrive. The queue, counters and
 * flags sit in a `State` shared with every thread, so a detached thread can keep using it after
 * the pool is gone. A worker runs `work` outside the mutex, then runs `then` under `finishing`
 * unless `shutDown` is set. `shutdown` sets that flag first, then stops the queue and joins or
 * detaches each thread.
 */
#include "TarvoBase/WorkerPool.h"

#include <atomic>

namespace tarvo {
namespace {

// Counts leavable work across every pool in the process.
std::atomic<std::size_t> leavableWorkRunning{0};

} // namespace

// A count of 0 is raised to 1, so queued jobs always have a thread.
WorkerPool::WorkerPool(std::size_t threadCount)
    : threadCount_(threadCount == 0 ? 1 : threadCount), state_(std::make_shared<State>(threadCount_)) {}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::submit(std::function<void()> job) { add(Job{std::move(job), {}, false}); }

void WorkerPool::submitLeavable(std::function<void()> work, std::function<void()> then) {
    add(Job{std::move(work), std::move(then), true});
}

void WorkerPool::add(Job job) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->queue.push_back(std::move(job));
        // A thread starts only while there are fewer threads than queued and running jobs. With 4
        // allowed, the first job starts one thread; a second job arriving while the first runs (1
        // < 1 + 1) starts another. The thread's index is its slot in `runsLeavable`.
        if (threads_.size() < threadCount_ && threads_.size() < state_->queue.size() + state_->running) {
            threads_.emplace_back([state = state_, index = threads_.size()] { work(state, index); });
        }
    }
    // Notified after the lock is released, so the woken worker does not block on it at once.
    state_->wake.notify_one();
}

std::size_t WorkerPool::outstanding() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size() + state_->running;
}

void WorkerPool::shutdown() {
    {
        // Taking `finishing` waits out any `then` that is running, and no `then` starts after the
        // flag is set.
        std::lock_guard finishing(state_->finishing);
        state_->shutDown = true;
    }
    std::deque<Job> dropped;
    std::vector<std::thread> threads;
    std::vector<bool> left;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        dropped.swap(state_->queue);
        threads.swap(threads_);
        // Snapshotted in the same locked section that sets `stopping`, so no thread takes new work
        // after the snapshot.
        left = state_->runsLeavable;
    }
    state_->wake.notify_all();
    for (std::size_t index = 0; index < threads.size(); ++index) {
        if (left[index]) {
            threads[index].detach();
        } else {
            threads[index].join();
        }
    }
}

std::size_t WorkerPool::leavableRunning() { return leavableWorkRunning.load(); }

void WorkerPool::work(const std::shared_ptr<State>& state, std::size_t index) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        // The predicate guards against spurious wakeups. `stopping` ends a worker even when jobs
        // remain queued.
        state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
        if (state->stopping) return;
        Job job = std::move(state->queue.front());
        state->queue.pop_front();
        ++state->running;
        // Set under the mutex so that the snapshot in `shutdown` sees which threads must be
        // detached.
        state->runsLeavable[index] = job.leavable;
        if (job.leavable) ++leavableWorkRunning;
        lock.unlock();
        job.work();
        if (job.then) {
            // `then` runs under `finishing` but not under `mutex`, so it may call `outstanding`.
            std::lock_guard finishing(state->finishing);
            if (!state->shutDown) job.then();
        }
        const bool leavable = job.leavable;
        // The job, with everything it captured, is destroyed before the leavable count drops. A
        // zero from `leavableRunning` therefore means that captured state is gone too.
        job = Job{};
        if (leavable) --leavableWorkRunning;
        lock.lock();
        --state->running;
        state->runsLeavable[index] = false;
    }
}

} // namespace tarvo
