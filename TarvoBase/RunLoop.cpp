/*
 * Runs posted work and timers one at a time on the thread that owns the loop. post, add and stop
 * may come from any thread: they change the queue, the timer set or the stop flag under mutex_ and
 * wake the waiting loop through wake_. runReady, runOnce and run take one item at a time under the
 * lock and run it outside the lock, so the work may post or schedule more. A fake clock is never
 * waited on: time jumps to the next due timer. The destructor closes the loop, stops the workers,
 * drops what was queued and destroys unfinished detached coroutine frames.
 */
#include "TarvoBase/RunLoop.h"

#include <stdexcept>
#include <vector>

#include "TarvoBase/UncaughtError.h"

namespace tarvo {
namespace {
thread_local RunLoop* currentLoop = nullptr;
}

// The loop saves the thread's previous loop and becomes current; the destructor restores the saved
// one, so nested loops unwind as a stack.
RunLoop::RunLoop(std::shared_ptr<Clock> clock) : clock_(std::move(clock)), previous_(currentLoop) {
    currentLoop = this;
}

RunLoop::~RunLoop() {
    {
        std::lock_guard lock(mutex_);
        // closed_ is set first, so resumptions that workers post during shutdown are dropped by
        // post.
        closed_ = true;
    }
    // Running jobs may still post their resumptions; those are dropped because the loop is
    // closed, and the frames they would have resumed are destroyed below. Leavable work is not
    // waited for: it runs on, and never resumes its frame.
    workers_.shutdown();
    // The queue and timers are moved out under the lock and destroyed outside it. Destroying a
    // callable may call post, which takes mutex_ and then returns because the loop is closed.
    std::deque<std::function<void()>> posted;
    std::set<Scheduled> timers;
    {
        std::lock_guard lock(mutex_);
        posted.swap(posted_);
        timers.swap(timers_);
    }
    posted.clear();
    timers.clear();

    // Destroying a frame may call releaseDetached. The flag makes that call leave the set alone
    // while the frames are destroyed from a copy.
    destroyingDetached_ = true;
    std::vector<void*> frames(detached_.begin(), detached_.end());
    detached_.clear();
    for (void* frame : frames) std::coroutine_handle<>::from_address(frame).destroy();

    currentLoop = previous_;
}

RunLoop& RunLoop::current() {
    if (!currentLoop) throw std::logic_error("no run loop on this thread");
    return *currentLoop;
}

void RunLoop::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        posted_.push_back(std::move(work));
    }
    wake_.notify_one();
}

Timer RunLoop::schedule(Clock::Duration delay, std::function<void()> fire) {
    // A one-shot timer gets a zero interval, which is never read.
    return add(delay, {}, false, std::move(fire));
}

Timer RunLoop::scheduleRepeating(Clock::Duration interval, std::function<void()> fire) {
    return add(interval, interval, true, std::move(fire));
}

Timer RunLoop::add(Clock::Duration delay, Clock::Duration interval, bool repeats, std::function<void()> fire) {
    auto state = std::make_shared<Timer::State>();
    state->fire = std::move(fire);
    state->interval = interval;
    state->repeats = repeats;
    {
        std::lock_guard lock(mutex_);
        // The sequence breaks ties, so two timers due at the same instant fire in the order they
        // were scheduled. On a closed loop nothing is inserted, and the returned Timer never
        // fires.
        if (!closed_) timers_.insert({clock_->now() + delay, nextSequence_++, state});
    }
    wake_.notify_one();
    return Timer(state);
}

bool RunLoop::runOnePosted() {
    std::function<void()> work;
    {
        std::lock_guard lock(mutex_);
        if (posted_.empty()) return false;
        work = std::move(posted_.front());
        posted_.pop_front();
    }
    // Runs outside the lock, so the work may post or schedule without deadlocking.
    try {
        work();
    } catch (...) {
        logUncaught("posted work", std::current_exception());
    }
    return true;
}

bool RunLoop::runOneDueTimer() {
    std::shared_ptr<Timer::State> timer;
    {
        std::lock_guard lock(mutex_);
        const auto now = clock_->now();
        while (!timers_.empty()) {
            auto first = timers_.begin();
            if (first->due > now) return false;
            Scheduled due = *first;
            timers_.erase(first);
            // An entry whose state is no longer valid is discarded here, when it comes up.
            if (!due.timer->valid) continue;
            if (due.timer->repeats) {
                // A loop that fell behind skips the turns it missed rather than firing a burst.
                auto next = due.due + due.timer->interval;
                if (next <= now) next = now + due.timer->interval;
                timers_.insert({next, nextSequence_++, due.timer});
            } else {
                // A one-shot timer is marked invalid before it fires, so it cannot fire twice.
                due.timer->valid = false;
            }
            timer = due.timer;
            break;
        }
    }
    if (!timer) return false;
    try {
        timer->fire();
    } catch (...) {
        logUncaught("a timer", std::current_exception());
    }
    return true;
}

std::optional<Clock::Instant> RunLoop::nextDue() {
    std::lock_guard lock(mutex_);
    while (!timers_.empty() && !timers_.begin()->timer->valid) timers_.erase(timers_.begin());
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->due;
}

std::size_t RunLoop::runReady() {
    std::size_t ran = 0;
    for (;;) {
        // Each turn tries posted work first, so work a timer posts runs before the next due timer.
        if (runOnePosted() || runOneDueTimer()) {
            ++ran;
            continue;
        }
        return ran;
    }
}

bool RunLoop::runOnce() {
    if (runReady() > 0) return true;
    return waitForWork();
}

bool RunLoop::waitForWork() {
    const auto due = nextDue();
    // A clock moved by hand is never waited on; advance jumps it to the next due timer.
    if (clock_->movesByHand()) {
        if (due) {
            advance(*due - clock_->now());
            return true;
        }
        std::unique_lock lock(mutex_);
        // With no worker job outstanding, no hold and nothing posted, no post can ever come, so
        // the loop reports that it is finished.
        if (workers_.outstanding() == 0 && holds_ == 0 && posted_.empty()) return false;
        wake_.wait(lock, [this] { return !posted_.empty() || stopRequested_; });
        return true;
    }
    std::unique_lock lock(mutex_);
    auto ready = [this] { return !posted_.empty() || stopRequested_; };
    if (due) {
        // Wakes at the due time or on a post or stop; either way the caller goes round again.
        wake_.wait_until(lock, *due, ready);
    } else {
        if (workers_.outstanding() == 0 && holds_ == 0 && posted_.empty() && timers_.empty()) return false;
        wake_.wait(lock, ready);
    }
    return true;
}

void RunLoop::advance(Clock::Duration by) {
    auto* fake = dynamic_cast<FakeClock*>(clock_.get());
    if (!fake) throw std::logic_error("only a fake clock can be advanced by hand");
    const auto target = fake->now() + by;
    runReady();
    // Each timer fires at its own time. For a target of now + 30 s with timers at +10 s and +20 s,
    // the clock moves to +10 s, runs, moves to +20 s, runs, then moves to +30 s.
    for (auto due = nextDue(); due && *due <= target; due = nextDue()) {
        // A due time already reached is not stepped to, so the clock never moves backwards.
        if (*due > fake->now()) fake->advance(*due - fake->now());
        runReady();
    }
    if (target > fake->now()) fake->advance(target - fake->now());
    runReady();
}

void RunLoop::run() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopRequested_) {
                // The request is consumed, so a later call to run starts afresh.
                stopRequested_ = false;
                return;
            }
        }
        // One piece of work at a time: what is ready behind the one that asked for the stop (an
        // answer come back from a worker) is not run.
        if (runOnePosted() || runOneDueTimer()) continue;
        if (!waitForWork()) return;
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
}

void RunLoop::adoptDetached(std::coroutine_handle<> frame) { detached_.insert(frame.address()); }

void RunLoop::releaseDetached(std::coroutine_handle<> frame) {
    // During destruction the destructor owns the set, so frames being destroyed do not erase from
    // it.
    if (!destroyingDetached_) detached_.erase(frame.address());
}

} // namespace tarvo
