#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Support/CapturedPlainLog.h"
#include "Support/ProcessEnded.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"
#include "TarvoCompanion/Operator/AXReader.h"
#include "TarvoCompanion/Operator/AccessibilityProcess.h"
#include "TarvoCompanion/Operator/AccessibilityWire.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

// A stand-in for the accessibility process: a shell script run with the process's argument.
AccessibilityProcess standIn(const std::string& script) { return AccessibilityProcess("/bin/sh", {"-c", script, "sh"}); }

// The line a stand-in writes for a press that ended at `step`.
std::string pressAnswer(AXUISource::Pressing::Step step, const std::string& why = "") {
    return Json{{"press", AccessibilityWire::pressing(AXUISource::Pressing{step, why})}}.dump();
}

bool said(const testing::CapturedPlainLog& log, const std::string& words) {
    const auto lines = log.lines();
    return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(words) != std::string::npos; });
}

TEST(AccessibilityProcess, AProcessThatTakesTooLongOrAnswersNonsenseIsEndedAndTheNextQuestionStartsAnother) {
    struct Case {
        const char* first;
        const char* said;
    };
    const std::vector<Case> cases{
        {"read question; exec sleep 60", "did not answer in time"},
        {"read question; echo '[1]'; exec sleep 60", "answered what is not an answer"},
        {"read question; echo '{\"snapshot\": {\"app\": 5}}'; exec sleep 60", "answered what is not an answer"},
        {"read question; head -c 9000000 /dev/zero | tr '\\0' x; exec sleep 60", "answered more than"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.first);
        const testing::TemporaryFolder folder;
        const std::string started = (folder / "started").string();
        // The first process misbehaves; any later one answers every press.
        const std::string script = "if [ -e " + started + " ]; then while read question; do echo '" +
                                   pressAnswer(AXUISource::Pressing::Step::pressed) + "'; done; exit; fi; touch " +
                                   started + "; " + each.first;
        testing::CapturedPlainLog log;
        AccessibilityProcess process = standIn(script);
        RunningApp app;
        app.name = "Operated";
        app.pid = 42;
        EXPECT_THROW(process.snapshot(app, 1, AXSnapshot::budget, 0s), AccessibilityProcess::Unanswered);
        EXPECT_TRUE(said(log, each.said));
        EXPECT_EQ(process.processId(), std::nullopt);
        EXPECT_EQ(process.press("1.1", 42), AccessibilityProcess::Press::pressed);
    }
}

// Each way a read can fail names its own cause: a reader that ended is not a window missing, and
// a bus that does not answer is not Accessibility turned off.
TEST(AXReader, AFailedReadSaysWhatHappened) {
    struct Case {
        const char* why;
        std::optional<bool> trusted;
        const char* script;
        std::string sentence;
    };
    const std::vector<Case> cases{
        {"the reader killed part way", true, "read question; kill -9 $$", AXReader::readerEndedSentence("Operated")},
        {"the reader ending part way", true, "read question; exit 3", AXReader::readerEndedSentence("Operated")},
        {"the reader answering nonsense", true, "read question; echo '[1]'; exec sleep 60",
         AXReader::readerEndedSentence("Operated")},
        {"the reader taking too long", true, "read question; exec sleep 60", AXReader::readerEndedSentence("Operated")},
        {"no window", true, "read question; echo '{\"window\": false}'; exec sleep 60",
         "Operated" + std::string(AXReader::noWindowSentence)},
        {"no accessibility bus", false, "exec sleep 60", std::string(AXReader::notTrustedSentence)},
        {"a bus that does not answer", std::nullopt, "exec sleep 60", std::string(AXReader::busSilentSentence)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const testing::CapturedPlainLog log;
        RunLoop loop;
        auto process = std::make_shared<AccessibilityProcess>("/bin/sh", std::vector<std::string>{"-c", c.script, "sh"});
        AXReader reader(process, [trusted = c.trusted] { return trusted; }, 0s);
        RunningApp app;
        app.name = "Operated";
        app.pid = 42;
        std::string sentence = "no failure";
        try {
            runUntilDone(loop, reader.snapshot(app, 1, AXSnapshot::budget));
        } catch (const OperatorPortFailure& failure) {
            sentence = failure.sentence;
        }
        EXPECT_EQ(sentence, c.sentence);
    }
}

// A window shows before its app's tree on the bus holds it. An app with a window on the screen
// is read again until the tree has the window, and is said to have none only once the wait is
// over; an app with no window on the screen is said to have none at once.
TEST(AXReader, AnAppWithAWindowOnTheScreenIsReadAgainUntilTheBusHasIt) {
    const std::string window =
        R"({"snapshot": {"app": "", "generation": 1, "text": "AXWindow Operated", "truncated": false, )"
        R"("elementCount": 0, "elements": [], "refs": {}}})";
    struct Case {
        const char* why;
        std::vector<std::string> windowsOnScreen;
        int answersWithoutWindow;
        std::chrono::milliseconds wait;
        std::string read;
        int questions;
    };
    const std::vector<Case> cases{
        {"on the screen, on the bus at the third read", {"Operated"}, 2, 60s, "AXWindow Operated", 3},
        {"nothing on the screen", {}, 2, 60s, "Operated" + std::string(AXReader::noWindowSentence), 1},
        {"on the screen, never on the bus", {"Operated"}, 1000, 600ms,
         "Operated" + std::string(AXReader::noWindowSentence), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const testing::TemporaryFolder folder;
        const std::string asked = (folder / "asked").string();
        const std::string script = "n=0; while read question; do n=$((n+1)); echo $n > " + asked + "; if [ $n -le " +
                                   std::to_string(c.answersWithoutWindow) + " ]; then echo '{\"window\": false}'; " +
                                   "else echo '" + window + "'; fi; done";
        RunLoop loop;
        auto process = std::make_shared<AccessibilityProcess>("/bin/sh", std::vector<std::string>{"-c", script, "sh"});
        AXReader reader(process, [] { return true; }, 1s, c.wait);
        RunningApp app;
        app.name = "Operated";
        app.pid = 42;
        app.windowTitles = c.windowsOnScreen;
        std::string read;
        try {
            read = runUntilDone(loop, reader.snapshot(app, 1, AXSnapshot::budget)).text;
        } catch (const OperatorPortFailure& failure) {
            read = failure.sentence;
        }
        EXPECT_EQ(read, c.read);
        std::ifstream count(asked);
        int questions = 0;
        count >> questions;
        if (c.questions > 0) EXPECT_EQ(questions, c.questions);
        else EXPECT_GE(questions, 2) << "asked again before it gave up";
    }
}

TEST(AccessibilityProcess, AProcessThatEndedBetweenTwoQuestionsIsStartedAgain) {
    testing::CapturedPlainLog log;
    AccessibilityProcess process =
        standIn("read question; echo '" + pressAnswer(AXUISource::Pressing::Step::pressed) + "'; exit 3");
    EXPECT_EQ(process.press("1.1", 42), AccessibilityProcess::Press::pressed);
    const auto first = process.processId();
    ASSERT_TRUE(first);
    ASSERT_TRUE(testing::endedWithin(*first, 10s));
    // The next question finds it ended: a process started afresh is asked, and it answers.
    EXPECT_EQ(process.press("1.1", 42), AccessibilityProcess::Press::pressed);
    EXPECT_NE(process.processId(), first);
    EXPECT_TRUE(said(log, "the accessibility reader ended with status 3 between two reads"));
}

// A press that reached no app is told from one that may have: only a step before the action, or
// a process that was never asked, pressed nothing. Each that did not end pressed is logged once,
// with its step and the call's own error.
TEST(AccessibilityProcess, APressSaysWhetherItMayHaveReachedTheAppAndLogsItsStepOnce) {
    using Step = AXUISource::Pressing::Step;
    using Press = AccessibilityProcess::Press;
    struct Case {
        std::string script;
        Press press;
        const char* logged;
    };
    const auto answering = [](Step step, const std::string& why = "") {
        return "read question; echo '" + pressAnswer(step, why) + "'; exec sleep 60";
    };
    const std::vector<Case> cases{
        {answering(Step::pressed), Press::pressed, nullptr},
        {"read question; echo '{\"missing\": true}'; exec sleep 60", Press::missing, nullptr},
        {answering(Step::stale), Press::missing, "found the control from an earlier connection to the bus"},
        {answering(Step::noAction), Press::refused, "found no action on the control, so nothing was pressed"},
        {answering(Step::noActions, "no reply"), Press::refused, "could not count the control's actions, or it has none, so nothing was pressed: no reply"},
        {answering(Step::stateUnread), Press::refused, "could not read whether the control is enabled"},
        {answering(Step::disabled), Press::disabled, "found the control disabled, so nothing was pressed"},
        {answering(Step::declined), Press::refused, "was declined by the app"},
        {answering(Step::unanswered, "Did not receive a reply"), Press::unknown,
         "got no answer from the app to the action, which it may have done: Did not receive a reply"},
        // Asked, and gone before it answered: it may have asked the app.
        {"read question; kill -9 $$", Press::unknown, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const testing::CapturedPlainLog log;
        AccessibilityProcess process = standIn(c.script);
        EXPECT_EQ(process.press("1.1", 42), c.press);
        const auto lines = log.lines();
        const auto logged = std::ranges::count_if(
            lines, [](const std::string& line) { return line.starts_with("tarvo: a press in process 42 "); });
        EXPECT_EQ(logged, c.logged ? 1 : 0);
        EXPECT_TRUE(!c.logged || said(log, c.logged)) << c.logged;
    }
    const testing::CapturedPlainLog log;
    AccessibilityProcess unstarted("/nonexistent/tarvo");
    EXPECT_EQ(unstarted.press("1.1", 42), Press::refused);
}

TEST(AccessibilityProcess, AProcessThatCannotBeStartedIsNotAsked) {
    testing::CapturedPlainLog log;
    AccessibilityProcess process("/nonexistent/tarvo");
    EXPECT_EQ(process.describe("1.1", 42), std::nullopt);
    EXPECT_EQ(process.focusForTyping(std::nullopt, 42), std::nullopt);
    EXPECT_TRUE(said(log, "could not start the accessibility reader"));
}

// Every fact of an element the press gate binds crosses to the companion as it was read, and an
// absent one stays absent.
TEST(AccessibilityWire, AnElementsDescriptionAndAReadCrossWhole) {
    const ActTarget full{.role = "AXButton",
                         .subrole = "AXDialog",
                         .title = "Delete",
                         .label = "Delete the draft",
                         .windowTitle = "Confirm",
                         .dialogText = "Delete the draft? It cannot be brought back.",
                         .shownText = "Send $500",
                         .enabled = false,
                         .dialogOwner = "Operated (0x400003)"};
    EXPECT_EQ(AccessibilityWire::target(AccessibilityWire::target(full)), full);
    EXPECT_EQ(AccessibilityWire::target(AccessibilityWire::target(ActTarget{})), ActTarget{});

    AXSnapshot read{.app = "Operated",
                    .generation = 7,
                    .text = "[7.1] AXWindow Operated\n  [7.2] AXButton Send",
                    .truncated = true,
                    .elementCount = 2,
                    .elements = {{"7.2", "AXButton", "Send", true}, {"7.3", "AXCell", "Row 1", std::nullopt}},
                    .elementRefs = {{"7.2", 0}, {"7.3", 1}, {"7.4", 2}}};
    EXPECT_EQ(AccessibilityWire::snapshot(AccessibilityWire::snapshot(read)), read);
}

} // namespace
} // namespace tarvo
