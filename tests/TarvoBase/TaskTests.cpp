/*
 * Tests Task coroutines on a RunLoop: nested awaits carrying values and exceptions, and sleeping
 * on the loop's clock. Also tested: work sent to worker threads with onWorker and
 * onLeavableWorker, detached tasks started with spawn, tasks cut off when the loop ends, and race,
 * which resumes with the first child to finish. runUntilDone drives a loop until the given task
 * ends, then returns its value or rethrows its exception.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "Support/CapturedPlainLog.h"
#include "Support/LoopWithFakeClock.h"
#include "TarvoBase/OnWorker.h"
#include "TarvoBase/Race.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/SleepFor.h"
#include "TarvoBase/Spawn.h"
#include "TarvoBase/Task.h"
#include "TarvoBase/WorkerPool.h"

using namespace std::chrono_literals;
using tarvo::onWorker;
using tarvo::RunLoop;
using tarvo::sleepFor;
using tarvo::spawn;
using tarvo::Task;
using tarvo::testing::LoopWithFakeClock;

namespace {

Task<int> answerAfter(std::chrono::seconds delay, int value) {
    co_await sleepFor(delay);
    co_return value;
}

// True when onWorker accepts an argument of type F, so the static_asserts below can check at
// compile time which kinds of work it takes.
template <class F>
concept TakenByOnWorker = requires(F&& work) { onWorker(std::forward<F>(work)); };

Task<int> failing(std::string why) {
    co_await sleepFor(1s);
    throw std::runtime_error(why);
}

} // namespace

TEST(Task, AwaitsNestedTasksAndCarriesValues) {
    LoopWithFakeClock f;
    auto outer = []() -> Task<std::string> {
        int a = co_await answerAfter(1s, 20);
        int b = co_await answerAfter(2s, 22);
        co_return std::to_string(a + b);
    };
    // Sleeps of 1 s and then 2 s move the fake clock from its epoch to 3 s, and 20 + 22 gives
    // "42".
    EXPECT_EQ(tarvo::runUntilDone(f.loop, outer()), "42");
    EXPECT_EQ(f.clock->now().time_since_epoch(), 3s);
}

TEST(Task, ExceptionsReachTheAwaiter) {
    LoopWithFakeClock f;
    auto outer = []() -> Task<std::string> {
        try {
            co_await failing("boom");
        } catch (const std::runtime_error& error) {
            co_return std::string("caught ") + error.what();
        }
        co_return "not caught";
    };
    EXPECT_EQ(tarvo::runUntilDone(f.loop, outer()), "caught boom");
    // With no awaiter to catch it, runUntilDone rethrows the task's exception.
    EXPECT_THROW(tarvo::runUntilDone(f.loop, failing("again")), std::runtime_error);
}

TEST(Task, OtherWorkRunsWhileATaskSleeps) {
    LoopWithFakeClock f;
    std::string order;
    auto sleeper = [](std::string* order) -> Task<void> {
        *order += "[sleep";
        co_await sleepFor(10s);
        *order += " woke]";
    };
    spawn(sleeper(&order));
    // The sleeper runs to its first suspension, writing "[sleep".
    f.loop.runReady();
    f.loop.post([&] { order += " posted"; });
    f.loop.schedule(5s, [&] { order += " timer"; });
    // The post runs first, the 5 s timer next, and the sleeper wakes at 10 s.
    f.loop.advance(10s);
    EXPECT_EQ(order, "[sleep posted timer woke]");
}

TEST(Task, OtherWorkRunsWhileATaskWaitsForAWorker) {
    RunLoop loop;
    std::atomic<bool> release{false};
    std::string order;
    auto waiter = [](std::atomic<bool>* release, std::string* order) -> Task<void> {
        auto work = [release] {
            while (!*release) std::this_thread::yield();
            return 7;
        };
        int value = co_await onWorker(work);
        *order += " worker gave " + std::to_string(value);
    };
    spawn(waiter(&release, &order));
    // Runs the waiter until it hands its work to a worker, which then spins until release is set.
    loop.runReady();
    // This post runs on the loop while the worker still spins. Setting release lets the worker
    // return 7, which resumes the waiter on the loop.
    loop.post([&] {
        order += "posted";
        release = true;
    });
    while (order.find("worker") == std::string::npos) loop.runOnce();
    EXPECT_EQ(order, "posted worker gave 7");
}

TEST(Task, NamedWorkIsTheOnlyWorkOnWorkerTakes) {
    using Work = decltype([text = std::make_shared<std::string>()] { return text->size(); });
    // onWorker takes only named work through an lvalue reference, const or not; a temporary or
    // moved work does not meet the requirement.
    static_assert(TakenByOnWorker<Work&>);
    static_assert(TakenByOnWorker<const Work&>);
    static_assert(!TakenByOnWorker<Work>, "a temporary is refused");
    static_assert(!TakenByOnWorker<Work&&>, "moved work is refused");

    RunLoop loop;
    auto shared = std::make_shared<std::string>("12345");
    auto task = [](std::shared_ptr<std::string> text) -> Task<std::size_t> {
        auto work = [text] { return text->size(); };
        co_return co_await onWorker(work);
    };
    EXPECT_EQ(tarvo::runUntilDone(loop, task(shared)), 5u);
    // Only shared itself remains once runUntilDone returns: the task and the work each dropped
    // their copy.
    EXPECT_EQ(shared.use_count(), 1) << "every copy of the captured pointer was released once";
}

TEST(Task, WorkerExceptionsReachTheAwaiterOnTheLoopThread) {
    RunLoop loop;
    const auto loopThread = std::this_thread::get_id();
    auto task = [](std::thread::id loopThread) -> Task<std::string> {
        std::thread::id workerThread;
        try {
            auto work = [&workerThread] {
                workerThread = std::this_thread::get_id();
                throw std::invalid_argument("disk on fire");
            };
            co_await onWorker(work);
        } catch (const std::invalid_argument& error) {
            // The work threw on another thread, but the catch runs back on the loop thread.
            EXPECT_NE(workerThread, loopThread);
            EXPECT_EQ(std::this_thread::get_id(), loopThread);
            co_return error.what();
        }
        co_return "";
    };
    EXPECT_EQ(tarvo::runUntilDone(loop, task(loopThread)), "disk on fire");
}

TEST(Task, DetachedTaskFailureIsLoggedOnceAndTheLoopGoesOn) {
    tarvo::testing::CapturedPlainLog log;
    LoopWithFakeClock f;
    // Nobody awaits this task, so its failure at 1 s is logged once and the loop still reaches the
    // 5 s timer.
    spawn(failing("lost connection"));
    bool later = false;
    f.loop.schedule(5s, [&] { later = true; });
    f.loop.advance(5s);
    EXPECT_TRUE(later);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"tarvo: a background task ended with an error: lost connection"});
}

TEST(Task, DetachedTaskHoldingItsOwnerWeaklyEndsQuietlyOnceTheOwnerIsGone) {
    struct Owner {
        int passes = 0;
    };
    LoopWithFakeClock f;
    auto owner = std::make_shared<Owner>();
    auto poll = [](std::weak_ptr<Owner> weakOwner) -> Task<void> {
        for (;;) {
            co_await sleepFor(1s);
            auto self = weakOwner.lock();
            // Once the owner is gone, the next wake finds nothing to lock and ends the task.
            if (!self) co_return;
            ++self->passes;
        }
    };
    spawn(poll(owner));
    // Passes run at 1, 2 and 3 s.
    f.loop.advance(3s);
    EXPECT_EQ(owner->passes, 3);
    std::weak_ptr<Owner> watch = owner;
    owner.reset();
    f.loop.advance(3s);
    EXPECT_TRUE(watch.expired());
    // No task, timer or post remains, so runOnce returns false.
    EXPECT_FALSE(f.loop.runOnce()) << "the task should have ended, leaving nothing to wait for";
}

TEST(Task, LoopShutdownDestroysTasksThatNeverFinished) {
    // Under AddressSanitizer this shows no leak and no use after free: the suspended frames,
    // including one whose worker is still busy when the loop goes, are destroyed once.
    std::atomic<bool> workerStarted{false};
    {
        LoopWithFakeClock f;
        spawn(answerAfter(100s, 1));
        auto busy = [](std::atomic<bool>* started) -> Task<void> {
            auto work = [started] {
                *started = true;
                std::this_thread::sleep_for(20ms);
            };
            co_await onWorker(work);
            ADD_FAILURE() << "resumed after the loop went away";
        };
        spawn(busy(&workerStarted));
        // The busy task hands its work to a worker, and the block ends only after that worker has
        // started, so the loop is destroyed while the work runs.
        f.loop.runReady();
        while (!workerStarted) std::this_thread::yield();
    }
    SUCCEED();
}

// A loop that ends while work it may leave is under way ends at once: the work runs on, on what
// it holds, and what awaited it is never resumed. Work awaited at the end is still waited for.
TEST(Task, ALoopEndsWithoutWaitingForLeavableWorkAndNeverResumesWhatAwaitsIt) {
    struct Flags {
        std::atomic<bool> started{false};
        std::atomic<bool> release{false};
        std::atomic<bool> awaitedStarted{false};
        std::atomic<bool> awaitedDone{false};
        std::atomic<bool> resumed{false};
    };
    const auto flags = std::make_shared<Flags>();
    const auto held = std::make_shared<std::string>("held by the work");
    const std::weak_ptr<std::string> watch = held;
    {
        RunLoop loop;
        auto judging = [](std::shared_ptr<Flags> flags, std::shared_ptr<std::string> held) -> Task<void> {
            auto work = [flags, held] {
                flags->started = true;
                while (!flags->release) std::this_thread::sleep_for(1ms);
                return held->size();
            };
            co_await tarvo::onLeavableWorker(work);
            flags->resumed = true;
        };
        auto awaited = [](std::shared_ptr<Flags> flags) -> Task<void> {
            auto work = [flags] {
                flags->awaitedStarted = true;
                std::this_thread::sleep_for(50ms);
                flags->awaitedDone = true;
            };
            co_await onWorker(work);
        };
        spawn(judging(flags, held));
        spawn(awaited(flags));
        loop.runReady();
        while (!flags->started || !flags->awaitedStarted) std::this_thread::yield();
        // Only the judging work counts as leavable; the awaited work was sent with plain onWorker.
        EXPECT_EQ(tarvo::WorkerPool::leavableRunning(), 1U);
    }
    // Ending the loop waited for the plain work to finish but not for the leavable work, which
    // still holds held.
    EXPECT_TRUE(flags->awaitedDone) << "awaited work is waited for";
    EXPECT_FALSE(watch.expired()) << "the work left running keeps what it holds";
    EXPECT_EQ(tarvo::WorkerPool::leavableRunning(), 1U);

    flags->release = true;
    // Waits up to about 10 s for the released work to end.
    for (int wait = 0; wait < 10000 && tarvo::WorkerPool::leavableRunning() > 0; ++wait) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(tarvo::WorkerPool::leavableRunning(), 0U);
    // The leavable work finished after its loop was gone, and its awaiter was never resumed.
    EXPECT_FALSE(flags->resumed);
}

TEST(Race, FirstToFinishWinsAndTheOthersRunOnUnobserved) {
    LoopWithFakeClock f;
    auto lateFinished = std::make_shared<bool>(false);
    auto late = [](std::shared_ptr<bool> finished) -> Task<void> {
        co_await sleepFor(10s);
        *finished = true;
    };
    // The result's index follows the argument order; the 3 s answer wins at index 1.
    auto won = tarvo::runUntilDone(f.loop, tarvo::race(late(lateFinished), answerAfter(3s, 5), answerAfter(4s, 6)));
    ASSERT_EQ(won.index(), 1u);
    EXPECT_EQ(std::get<1>(won), 5);
    EXPECT_EQ(f.clock->now().time_since_epoch(), 3s);
    // The losing sleeper is not cancelled; it still finishes at 10 s once the clock moves on.
    EXPECT_FALSE(*lateFinished);
    f.loop.advance(7s);
    EXPECT_TRUE(*lateFinished);
}

TEST(Race, AVoidTaskCanWinAndAFailureWinsLikeAValue) {
    tarvo::testing::CapturedPlainLog log;
    LoopWithFakeClock f;
    auto signal = []() -> Task<void> { co_await sleepFor(1s); };
    // A void child can win: the signal at 1 s beats the 2 s answer.
    auto won = tarvo::runUntilDone(f.loop, tarvo::race(answerAfter(2s, 1), signal()));
    EXPECT_EQ(won.index(), 1u);

    // failing throws at 1 s, before the 2 s answer, so the race ends with its exception.
    EXPECT_THROW(tarvo::runUntilDone(f.loop, tarvo::race(answerAfter(2s, 1), failing("poll broke"))),
                 std::runtime_error);
    // A loser that fails later is not reported anywhere.
    auto afterWin = tarvo::runUntilDone(f.loop, tarvo::race(answerAfter(0s, 9), failing("too late")));
    EXPECT_EQ(std::get<0>(afterWin), 9);
    f.loop.advance(5s);
    // Unlike a spawned task, a race loser that fails later leaves no log line.
    EXPECT_TRUE(log.lines().empty());
}
