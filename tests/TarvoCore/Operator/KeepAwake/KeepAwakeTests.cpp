/*
 * Checks the keep-awake chain. KeepAwakeSetting reads the stored preference with a default that
 * depends on the kind of Mac, and KeepAwakePolicy turns the setting and current state into a
 * reason or none. IdleSleepHold turns successive reasons into at most one system assertion through
 * injected begin and end callbacks. DisplayWakePolicy decides whether to wake the display, and
 * TarvoLog writes the log line for a reason change. SystemHolds stands in for the system calls and
 * records every assertion begun and ended.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Support/CapturedTarvoLog.h"
#include "TarvoBase/MemorySettingsStore.h"
#include "TarvoCore/Operator/Readiness/DisplayWakePolicy.h"
#include "TarvoCore/Operator/KeepAwake/IdleSleepHold.h"
#include "TarvoCore/Operator/KeepAwake/KeepAwakePolicy.h"
#include "TarvoCore/Operator/KeepAwake/KeepAwakeSetting.h"
#include "TarvoCore/Operator/Readiness/MacHardware.h"

using namespace tarvo;
using tarvo::testing::CapturedTarvoLog;

// When nothing is stored, the setting is on only when isLaptop() is false. The Mac mini and the
// record built with a false last field come out on; the MacBook Air and a default MacHardware come
// out off. Only a stored JSON bool overrides this default: the string "true" on the Air and the
// numbers 1 and 0 on the mini fall back to it.
TEST(KeepAwakeSetting, UnsetFollowsTheKindOfComputerAndOnlyABoolCounts) {
    const MacHardware mini{{}, "Mac mini", MacKind::macMini, false};
    const MacHardware air{{}, "MacBook Air", MacKind::macBookAir, true};
    const MacHardware unknown{};
    struct Case {
        std::optional<Json> stored;
        MacHardware hardware;
        bool expected;
    };
    const Case cases[] = {
        {{}, mini, true},
        {{}, air, false},
        {{}, unknown, false},
        {{}, MacHardware{{}, {}, {}, false}, true},
        {Json(false), mini, false},
        {Json(true), air, true},
        {Json("true"), air, false},
        {Json(1), mini, true},
        {Json(0), mini, true},
    };
    for (const auto& c : cases) {
        MemorySettingsStore store;
        store.set(c.stored, KeepAwakeSetting::key);
        EXPECT_EQ(KeepAwakeSetting::isOn(store, c.hardware.isLaptop()), c.expected) << (c.stored ? c.stored->dump() : "unset");
    }
    MemorySettingsStore store;
    KeepAwakeSetting::set(false, store);
    // Pins the storage key, so a stored preference is found under the same name.
    EXPECT_EQ(store.object("TarvoKeepAwakeWhileWorking"), Json(false));
}

// A reason is returned only when the setting, the operate switch and sign-in are all true and
// external power is known to be on; unknown power counts as off. runLive picks the runLive reason,
// otherwise the reason is reachable.
TEST(KeepAwakePolicy, WantedOnlyWithEverythingOnAndKnownExternalPower) {
    struct Case {
        bool setting, operateSwitch, signedIn;
        std::optional<bool> acPower;
        bool runLive;
        std::optional<KeepAwakeReason> expected;
    };
    const Case cases[] = {
        {true, true, true, true, false, KeepAwakeReason::reachable},
        {true, true, true, true, true, KeepAwakeReason::runLive},
        {true, true, true, false, true, std::nullopt},
        {true, true, true, std::nullopt, true, std::nullopt},
        {false, true, true, true, true, std::nullopt},
        {true, false, true, true, true, std::nullopt},
        {true, true, false, true, true, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeepAwakePolicy::wanted(c.setting, c.operateSwitch, c.signedIn, c.acPower, c.runLive), c.expected);
    }
}

namespace {

// The begin callback records the assertion name and returns 100 plus the count of begin calls, so
// the first call yields 101 and the second 102, counting refused calls too. Setting refuse makes
// begin return nullopt. The lambdas capture this, so a SystemHolds must outlive every hold it
// makes.
struct SystemHolds {
    std::vector<std::string> begun;
    std::vector<IdleSleepHold::Assertion> ended;
    bool refuse = false;

    IdleSleepHold makeHold() {
        return IdleSleepHold(
            [this](const std::string& name) -> std::optional<IdleSleepHold::Assertion> {
                begun.push_back(name);
                if (refuse) return std::nullopt;
                return static_cast<IdleSleepHold::Assertion>(100 + begun.size());
            },
            [this](IdleSleepHold::Assertion assertion) { ended.push_back(assertion); });
    }
};

} // namespace

// A second reason while one hold is taken only updates reason() and begins no new assertion.
// Releasing twice ends 101 once. The hold taken again as 102 is ended when the IdleSleepHold is
// destroyed at the end of the block.
TEST(IdleSleepHold, TakesOneHoldAcrossReasonsAndEndsItOnce) {
    SystemHolds system;
    {
        IdleSleepHold hold = system.makeHold();
        hold.hold(KeepAwakeReason::reachable);
        hold.hold(KeepAwakeReason::runLive);
        EXPECT_TRUE(hold.isHeld());
        EXPECT_EQ(hold.reason(), KeepAwakeReason::runLive);
        EXPECT_EQ(system.begun, std::vector<std::string>{"Tarvo keeps this Mac awake while it works for you"});

        hold.hold(std::nullopt);
        hold.hold(std::nullopt);
        EXPECT_FALSE(hold.isHeld());
        EXPECT_EQ(hold.reason(), std::nullopt);
        EXPECT_EQ(system.ended, std::vector<IdleSleepHold::Assertion>{101});

        hold.hold(KeepAwakeReason::reachable);
    }
    EXPECT_EQ(system.ended, (std::vector<IdleSleepHold::Assertion>{101, 102})) << "a hold still taken ends with its holder";
}

// A refused begin leaves nothing held but keeps the reason, so the next hold() call with the same
// reason tries again. Here the retry is the second begin call and returns 102, which is the only
// assertion ended, since the refused attempt never produced one.
TEST(IdleSleepHold, ARefusedHoldIsTriedAgainAndKeepsTheReason) {
    SystemHolds system;
    system.refuse = true;
    {
        IdleSleepHold hold = system.makeHold();
        hold.hold(KeepAwakeReason::reachable);
        EXPECT_FALSE(hold.isHeld());
        EXPECT_EQ(hold.reason(), KeepAwakeReason::reachable);
        system.refuse = false;
        hold.hold(KeepAwakeReason::reachable);
        EXPECT_TRUE(hold.isHeld());
        EXPECT_EQ(system.begun.size(), 2u);
    }
    EXPECT_EQ(system.ended, std::vector<IdleSleepHold::Assertion>{102});
}

// Waking needs the screen, act or consequential class (not files), a display known to be asleep,
// an unlocked session at the screen, and keep-awake on; an unknown sleep state counts as not
// asleep.
TEST(DisplayWakePolicy, WakesOnlyAKnownSleepingDisplayAtAnUnlockedScreenForAScreenStep) {
    struct Case {
        MacCapabilityClass klass;
        std::optional<bool> asleep;
        bool unlockedAtScreen, keepAwake, expected;
    };
    const Case cases[] = {
        {MacCapabilityClass::screen, true, true, true, true},
        {MacCapabilityClass::act, true, true, true, true},
        {MacCapabilityClass::consequential, true, true, true, true},
        {MacCapabilityClass::files, true, true, true, false},
        {MacCapabilityClass::screen, std::nullopt, true, true, false},
        {MacCapabilityClass::screen, false, true, true, false},
        {MacCapabilityClass::screen, true, false, true, false},
        {MacCapabilityClass::screen, true, true, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayWakePolicy::shouldWake(c.klass, c.asleep, c.unlockedAtScreen, c.keepAwake), c.expected);
    }
}

// The category and the %{public}s format are pinned. The reason prints in its raw form
// ("run_live"), and nullopt prints as "released".
TEST(KeepAwakeReason, LogLineNamesTheReasonOrTheRelease) {
    CapturedTarvoLog log;
    TarvoLog::operatorKeepAwake(KeepAwakeReason::runLive);
    TarvoLog::operatorKeepAwake(KeepAwakeReason::reachable);
    TarvoLog::operatorKeepAwake(std::nullopt);
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].category, "operator");
    EXPECT_EQ(entries[0].format, "operator keep awake %{public}s");
    EXPECT_EQ(entries[0].text(), "operator keep awake run_live");
    EXPECT_EQ(entries[1].text(), "operator keep awake reachable");
    EXPECT_EQ(entries[2].text(), "operator keep awake released");
}
