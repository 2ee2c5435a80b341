/*
 * Checks that `LinuxStopSignals` turns SIGTERM and SIGINT, sent to this process, into `onStop`
 * callbacks carrying the signal's name, run on the loop. It also checks that a second instance
 * throws `std::logic_error` while the first exists, and that the previous handlers return when it
 * is destroyed.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <unistd.h>

#include "Platform/Program/LinuxStopSignals.h"
#include "TarvoBase/RunLoop.h"

using namespace std::chrono_literals;
using tarvo::LinuxStopSignals;
using tarvo::RunLoop;

namespace {

// A null new action makes `sigaction` only report the current disposition; just the `sa_handler`
// member is compared.
void (*currentHandler(int number))(int) {
    struct sigaction action {};
    ::sigaction(number, nullptr, &action);
    return action.sa_handler;
}

} // namespace

TEST(LinuxStopSignals, EachRequestReachesTheLoopAndTheOldDispositionsReturnAfterward) {
    const auto interruptBefore = currentHandler(SIGINT);
    const auto terminateBefore = currentHandler(SIGTERM);
    {
        RunLoop loop;
        LinuxStopSignals signals(loop);
        std::vector<std::string> heard;
        signals.onStop([&](std::string_view name) {
            heard.emplace_back(name);
            // The loop stops once both requests are heard, so `run` returns without waiting for
            // the safety net.
            if (heard.size() == 2) loop.stop();
        });
        // Only a safety net: a request that never arrives ends the test instead of hanging it.
        const auto giveUp = loop.schedule(60s, [&] { loop.stop(); });

        ::kill(::getpid(), SIGTERM);
        ::kill(::getpid(), SIGINT);
        loop.run();

        EXPECT_EQ(heard.size(), 2u);
        EXPECT_NE(std::find(heard.begin(), heard.end(), "SIGTERM"), heard.end());
        EXPECT_NE(std::find(heard.begin(), heard.end(), "SIGINT"), heard.end());
        // A second instance while `signals` is still alive must be refused.
        EXPECT_THROW(LinuxStopSignals{loop}, std::logic_error);
    }
    // By now the instance is destroyed, and each disposition must equal what it was before the
    // block.
    EXPECT_EQ(currentHandler(SIGINT), interruptBefore);
    EXPECT_EQ(currentHandler(SIGTERM), terminateBefore);
}
