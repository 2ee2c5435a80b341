/*
 * Drives OperatorWakeSignal and PollRace on a RunLoop with a FakeClock, so waits of minutes finish
 * at once and elapsed() reads how far fake time moved. A signal with nobody waiting is kept as a
 * single pending bit for the next wait. A wait, or a callback armed with arm, ends with true on a
 * signal and with false when its time runs out or cancelWait ends it; arming a second waiter ends
 * the first with true. PollRace runs a poll task against the signal and a time limit, reports
 * which came first, and leaves the poll running when it loses. The tests also check that an ended
 * wait's timer and a race's own timer never decide a later wait.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "TarvoBase/RunLoop.h"
#include "TarvoBase/SleepFor.h"
#include "TarvoBase/Spawn.h"
#include "TarvoCore/Operator/Session/OperatorWakeSignal.h"
#include "TarvoCore/Operator/Session/PollRace.h"

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// Each test builds its own loop, clock and signal; elapsed() reads fake time since the clock's
// zero, which starts at 0 s in each test here.
struct LoopWithFakeClock {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    RunLoop loop{clock};
    std::shared_ptr<OperatorWakeSignal> wake = OperatorWakeSignal::make();

    Clock::Duration elapsed() const { return clock->now().time_since_epoch(); }
    // wait and race run the loop only until their own task finishes, so a timer set for later can
    // still fire during a later call; the tests check that it does not change that call's result.
    bool wait(OperatorWakeSignal::Seconds upTo) { return runUntilDone(loop, wake->wait(upTo)); }
    PollRace<int> race(Task<int> poll, OperatorWakeSignal::Seconds upTo) {
        return runUntilDone(loop, PollRace<int>::run(std::move(poll), wake, upTo));
    }
};

// A poll that answers after `delay`, noting when it did.
Task<int> poll(std::chrono::seconds delay, int answer, std::shared_ptr<bool> answered) {
    // answered is shared so the test can still see it turn true after the race has returned.
    co_await sleepFor(delay);
    *answered = true;
    co_return answer;
}

// Throws after one second of fake time, well before the 30 s limit, so the race meets a failed
// poll rather than its timer.
Task<int> failingPoll() {
    co_await sleepFor(1s);
    throw std::runtime_error("poll broke");
}

// Signals and answers in the same resumption, with no suspension between them, so the signal and
// the answer land together.
Task<int> pollThatSignalsAsItAnswers(std::shared_ptr<OperatorWakeSignal> wake) {
    co_await sleepFor(2s);
    wake->signal();
    co_return 5;
}

} // namespace

// Two signals with nobody waiting collapse into one. The first wait returns true at 0 s without
// waiting, and the second finds nothing pending and runs its full 60 s.
TEST(OperatorWakeSignal, APendingSignalIsOneBitForTheNextWait) {
    LoopWithFakeClock f;
    f.wake->signal();
    f.wake->signal();
    EXPECT_TRUE(f.wait(60s));
    EXPECT_EQ(f.elapsed(), 0s);
    EXPECT_FALSE(f.wait(60s));
    EXPECT_EQ(f.elapsed(), 60s);
}

// 0, -5 and NaN all count as no time: each wait returns false at once and the clock does not move.
// A pending signal still wins over a zero-length wait.
TEST(OperatorWakeSignal, ANoneOrNegativeTimeEndsTheWaitAtOnce) {
    LoopWithFakeClock f;
    for (const double seconds : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(f.wait(OperatorWakeSignal::Seconds(seconds))) << seconds;
    }
    EXPECT_EQ(f.elapsed(), 0s);
    f.wake->signal();
    EXPECT_TRUE(f.wait(0s));
}

// The signal at 1 s ends a 60 s wait. The second wait runs from 1 s to 101 s, so the first wait's
// timer at 60 s fired into nothing.
TEST(OperatorWakeSignal, ASignalEndsTheWaitAndItsTimerChangesNothingLater) {
    LoopWithFakeClock f;
    const auto wake = f.wake;
    f.loop.schedule(1s, [wake] { wake->signal(); });
    EXPECT_TRUE(f.wait(60s));
    EXPECT_EQ(f.elapsed(), 1s);
    EXPECT_FALSE(f.wait(100s));
    EXPECT_EQ(f.elapsed(), 101s) << "the first wait's timer at 60 s must not end the second wait";
}

// cancelWait with nobody armed does nothing, and arming waiter 2 ends waiter 1 at once with true.
// By 120 s waiter 2 has been called exactly once, with false, so the cancel ended it and its own
// 60 s timer added nothing. The second cancel is harmless.
TEST(OperatorWakeSignal, ANewWaiterWakesTheOldOneAndCancelEndsTheArmedOne) {
    LoopWithFakeClock f;
    std::vector<std::pair<int, bool>> calls;
    f.wake->cancelWait();
    f.wake->arm(60s, [&](bool signalled) { calls.emplace_back(1, signalled); });
    f.wake->arm(60s, [&](bool signalled) { calls.emplace_back(2, signalled); });
    EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{1, true}}));
    f.wake->cancelWait();
    f.wake->cancelWait();
    f.loop.advance(120s);
    EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{1, true}, {2, false}}));
    EXPECT_FALSE(f.wait(0s)) << "neither the displacement nor the cancel leaves a wake pending";
}

// Waiter 1's callback signals while it is being displaced. Waiter 2 is already armed by then, so
// it takes that signal and ends with true, and nothing is left pending.
TEST(OperatorWakeSignal, ASignalWhileTheDisplacedWaiterRunsReachesTheNewOne) {
    LoopWithFakeClock f;
    const auto wake = f.wake;
    std::vector<std::pair<int, bool>> calls;
    wake->arm(60s, [&](bool signalled) {
        calls.emplace_back(1, signalled);
        wake->signal();
    });
    wake->arm(60s, [&](bool signalled) { calls.emplace_back(2, signalled); });
    EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}}));
    EXPECT_FALSE(f.wait(0s));
}

// Uses a real RunLoop and a real thread. The thread is started from a posted task, so the signal
// arrives after the wait is armed. The returned id checks that the coroutine still resumes on the
// loop's own thread, and the final zero-length wait shows the signal was taken rather than left
// pending.
TEST(OperatorWakeSignal, ASignalFromAnotherThreadResumesTheWaitOnItsLoop) {
    RunLoop loop;
    const auto wake = OperatorWakeSignal::make();
    std::thread signaller;
    auto waitForSignal = [](std::shared_ptr<OperatorWakeSignal> wake, std::thread* signaller) -> Task<std::thread::id> {
        // The thread object is written through the pointer so the test can join it after the loop
        // has finished.
        auto startSignaller = [wake, signaller] { *signaller = std::thread([wake] { wake->signal(); }); };
        RunLoop::current().post(startSignaller);
        const bool signalled = co_await wake->wait(3600s);
        EXPECT_TRUE(signalled);
        co_return std::this_thread::get_id();
    };
    EXPECT_EQ(runUntilDone(loop, waitForSignal(wake, &signaller)), std::this_thread::get_id());
    signaller.join();
    EXPECT_FALSE(runUntilDone(loop, wake->wait(0s))) << "the armed waiter took the signal";
}

// The poll answers at 2 s, inside the 30 s limit. A signal at 3 s is then pending for the next
// wait. The wait after that runs its full 100 s to 103 s, even though the race's 30 s limit fell
// within it.
TEST(PollRace, AnAnswerWinsAndALaterSignalStaysPending) {
    LoopWithFakeClock f;
    auto answered = std::make_shared<bool>(false);
    auto outcome = f.race(poll(2s, 7, answered), 30s);
    ASSERT_EQ(outcome.kind(), PollRace<int>::Kind::answered);
    EXPECT_EQ(outcome.answer(), 7);
    EXPECT_EQ(f.elapsed(), 2s);

    f.loop.advance(1s);
    f.wake->signal();
    EXPECT_TRUE(f.wait(60s));
    EXPECT_EQ(f.elapsed(), 3s);
    EXPECT_FALSE(f.wait(100s));
    EXPECT_EQ(f.elapsed(), 103s) << "the race's own timer must not end a later wait";
}

// The poll would answer only at 100 s, so a signal at 1 s, a signal already pending, or the 30 s
// limit decides first. answered is still false at the decision and turns true once fake time moves
// 100 s on, so the losing poll is left to finish.
TEST(PollRace, ASignalOrTheLimitWinsAndThePollRunsOn) {
    struct Case {
        const char* name;
        bool pendingAtStart;
        std::optional<Clock::Duration> signalAt;
        PollRace<int>::Kind expected;
        Clock::Duration decidedAt;
    };
    const Case cases[] = {
        {"signal during the poll", false, 1s, PollRace<int>::Kind::changed, 1s},
        {"signal before the race", true, std::nullopt, PollRace<int>::Kind::changed, 0s},
        {"neither", false, std::nullopt, PollRace<int>::Kind::timedOut, 30s},
    };
    for (const auto& c : cases) {
        LoopWithFakeClock f;
        const auto wake = f.wake;
        if (c.pendingAtStart) wake->signal();
        if (c.signalAt) f.loop.schedule(*c.signalAt, [wake] { wake->signal(); });
        auto answered = std::make_shared<bool>(false);
        EXPECT_EQ(f.race(poll(100s, 7, answered), 30s).kind(), c.expected) << c.name;
        EXPECT_EQ(f.elapsed(), c.decidedAt) << c.name;
        EXPECT_FALSE(*answered) << c.name;
        f.loop.advance(100s);
        EXPECT_TRUE(*answered) << c.name << ": the poll is never cancelled";
    }
}

// A poll that throws counts as an answer at 1 s: error() is set and answer() rethrows the poll's
// own exception.
TEST(PollRace, APollThatThrowsAnswersWithItsError) {
    LoopWithFakeClock f;
    auto outcome = f.race(failingPoll(), 30s);
    ASSERT_EQ(outcome.kind(), PollRace<int>::Kind::answered);
    EXPECT_TRUE(outcome.error());
    EXPECT_THROW(outcome.answer(), std::runtime_error);
    EXPECT_EQ(f.elapsed(), 1s);
}

// The answer decides the race, yet the signal sent with it is not consumed: the next wait returns
// true at 2 s without any time passing.
TEST(PollRace, ASignalLandingAsThePollAnswersIsKeptForTheNextWait) {
    LoopWithFakeClock f;
    auto outcome = f.race(pollThatSignalsAsItAnswers(f.wake), 30s);
    ASSERT_EQ(outcome.kind(), PollRace<int>::Kind::answered);
    EXPECT_EQ(outcome.answer(), 5);
    EXPECT_TRUE(f.wait(60s));
    EXPECT_EQ(f.elapsed(), 2s);
}
