#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Logind/LogindIdleInhibitor.h"
#include "Support/CapturedPlainLog.h"
#include "Support/StandInInhibitor.h"
#include "Support/TemporaryFolder.h"

using namespace tarvo;
namespace fs = std::filesystem;

using tarvo::testing::StandInInhibitor;

TEST(LogindIdleInhibitor, AHoldRunsTheInhibitorUntilItEnds) {
    StandInInhibitor standIn;
    // The first argument tells it logind runs here; the second is the program it starts.
    LogindIdleInhibitor inhibitor(true, standIn.program.string());
    const auto assertion = inhibitor.begin("Tarvo keeps this Mac awake while it works for you");
    ASSERT_TRUE(assertion.has_value());
    inhibitor.end(*assertion);

    const auto pids = standIn.pids();
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_TRUE(StandInInhibitor::isGone(pids[0])) << "ending a hold ends and reaps its inhibitor";
    EXPECT_EQ(standIn.arguments(pids[0]), (std::vector<std::string>{"--what=idle", "--who=Tarvo",
                                                                     "--why=Tarvo keeps this Mac awake while it works for you",
                                                                     "--mode=block", "cat"}));
    // The same hold is ended a second time after its process is already gone.
    inhibitor.end(*assertion);
}

TEST(LogindIdleInhibitor, HoldsStillTakenEndWithTheInhibitor) {
    StandInInhibitor standIn;
    {
        LogindIdleInhibitor inhibitor(true, standIn.program.string());
        const auto first = inhibitor.begin("one");
        const auto second = inhibitor.begin("two");
        ASSERT_TRUE(first && second);
        // Each hold is its own process and has its own value.
        EXPECT_NE(*first, *second);
    }
    const auto pids = standIn.pids();
    ASSERT_EQ(pids.size(), 2u);
    // Both processes are gone once the inhibitor is, though neither hold was ended.
    for (const pid_t pid : pids) EXPECT_TRUE(StandInInhibitor::isGone(pid));
}

TEST(LogindIdleInhibitor, WithoutLogindAHoldHoldsNothingAndSaysSo) {
    tarvo::testing::CapturedPlainLog log;
    LogindIdleInhibitor withoutLogind(false, "/nonexistent/systemd-inhibit");
    const auto assertion = withoutLogind.begin("name");
    // Without logind a hold is still given, so callers go on as usual.
    EXPECT_TRUE(assertion.has_value());
    withoutLogind.end(*assertion);

    LogindIdleInhibitor missingProgram(true, "/nonexistent/systemd-inhibit");
    // With logind but no program, the start failure gives no hold, and the system error text is
    // logged.
    EXPECT_EQ(missingProgram.begin("name"), std::nullopt);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "tarvo: keep awake: logind does not run here, so nothing holds this computer awake",
                               "tarvo: keep awake: /nonexistent/systemd-inhibit did not start (No such file or directory)",
                           }));
}

TEST(LogindIdleInhibitor, LogindRunsWhereSystemdManagesTheSystem) {
    tarvo::testing::TemporaryFolder run;
    // The check looks for systemd/system under the run folder it is given.
    EXPECT_FALSE(LogindIdleInhibitor::logindRunsHere(run.path()));
    fs::create_directories(run / "systemd/system");
    EXPECT_TRUE(LogindIdleInhibitor::logindRunsHere(run.path()));
}
