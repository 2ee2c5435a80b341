/*
 * Checks onOwnThreadWithin from a coroutine on a loop driven by a fake clock. The waiting task
 * gets one of three results: the work's value, the work's exception rethrown, or TimeLimitPassed
 * once the loop's clock reaches the limit. waitFor records whichever came into an Outcome the test
 * owns. runUntil runs posted callbacks until that Outcome is filled.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "Support/LoopWithFakeClock.h"
#include "TarvoBase/OnOwnThread.h"
#include "TarvoBase/Spawn.h"
#include "TarvoBase/Task.h"

using namespace std::chrono_literals;
using tarvo::onOwnThreadWithin;
using tarvo::spawn;
using tarvo::Task;
using tarvo::TimeLimitPassed;
using tarvo::testing::LoopWithFakeClock;

namespace {

// What the wait came to: the value, or the text of what it threw.
struct Outcome {
    std::optional<int> value;
    std::optional<std::string> thrown;
};

// The TimeLimitPassed handler comes first, so a missed limit is marked with "late: ", and any
// other exception of the work is kept as its bare text.
template <class F>
Task<void> waitFor(F work, Outcome* outcome) {
    try {
        outcome->value = co_await onOwnThreadWithin(10s, work, "the work was not done within 10 s");
    } catch (const TimeLimitPassed& late) {
        outcome->thrown = std::string("late: ") + late.what();
    } catch (const std::exception& failure) {
        outcome->thrown = failure.what();
    }
}

// Runs what the thread posts back, without moving the clock.
void runUntil(tarvo::RunLoop& loop, const Outcome& outcome) {
    // The loop yields when a pass ran nothing, giving the work's thread room to post its answer.
    // The fake clock stays still, so the 10 s limit cannot pass while this waits.
    while (!outcome.value && !outcome.thrown) {
        if (loop.runReady() == 0) std::this_thread::yield();
    }
}

} // namespace

TEST(OnOwnThreadWithin, GivesTheValueOrTheExceptionOfTheWork) {
    LoopWithFakeClock f;
    Outcome given;
    Outcome thrown;
    spawn(waitFor([] { return 42; }, &given));
    spawn(waitFor([]() -> int { throw std::runtime_error("unreadable"); }, &thrown));
    // Each call spins until its own Outcome is filled, so it does not matter which of the two
    // answers arrives first.
    runUntil(f.loop, given);
    runUntil(f.loop, thrown);
    EXPECT_EQ(given.value, 42);
    EXPECT_EQ(thrown.thrown, "unreadable");
}

TEST(OnOwnThreadWithin, EndsTheWaitAtTheLimitAndWorkEndingAfterTheLoopTouchesNothing) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> ended = false;
    {
        LoopWithFakeClock f;
        Outcome outcome;
        spawn(waitFor(
            [released, &ended] {
                released.wait();
                ended = true;
                return 1;
            },
            &outcome));
        // 9 s is under the 10 s limit, so neither field may be set yet; the next 1 s reaches it
        // exactly.
        f.loop.advance(9s);
        EXPECT_FALSE(outcome.value || outcome.thrown);
        f.loop.advance(1s);
        EXPECT_EQ(outcome.thrown, "late: the work was not done within 10 s");
    }
    // The loop and the Outcome are already gone when the work is released, and the spin below ends
    // only once the work's thread has returned.
    release.set_value();
    while (!ended) std::this_thread::yield();
}
