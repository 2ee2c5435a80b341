#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "Support/ProcessEnded.h"
#include "TarvoBase/Text.h"
#include "TarvoCompanion/Operator/OperatedAppTest.h"
#include "Platform/AtSpi/AXUISource.h"
#include "Platform/AtSpi/AtSpiWorker.h"
#include "TarvoCompanion/Operator/AXUIReads.h"
#include "TarvoCore/Operator/Accessibility/AXWalk.h"

namespace tarvo {
namespace {

using testing::OperatedAppTest;

std::string sentenceOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const OperatorPortFailure& failure) {
        return failure.sentence;
    }
    return "no failure";
}

using testing::endedWithin;
using AXReaderDesktopTests = OperatedAppTest;

TEST_F(AXReaderDesktopTests, ReadsTheFrontWindowWithIdsOfItsControlsAndNoWordOfThePasswordEntry) {
    const AXSnapshot snapshot = firstRead(4);
    EXPECT_EQ(snapshot.app, "Operated");
    EXPECT_NE(snapshot.text.find("AXWindow Operated"), std::string::npos) << snapshot.text;
    const std::string send = idOf(snapshot, "AXButton", "Send");
    const std::string message = idOf(snapshot, "AXTextField", "Message");
    const std::string notes = idOf(snapshot, "AXTextArea", "Notes");
    EXPECT_EQ(send.rfind("4.", 0), 0u) << send;
    for (const std::string& id : {send, message, notes}) EXPECT_TRUE(known(id)) << id;
    // The password entry is kept for its id alone, so that a step naming it is refused as one.
    EXPECT_EQ(snapshot.elementRefs.size(), snapshot.elements.size() + 1);
    // The password entry is there as its role alone: no name, no value, nothing offered to press.
    EXPECT_NE(snapshot.text.find("] AXSecureTextField\n"), std::string::npos) << snapshot.text;
    EXPECT_EQ(snapshot.text.find("Secret"), std::string::npos) << snapshot.text;
    for (const MacElementInfo& element : snapshot.elements) EXPECT_NE(element.role, "AXSecureTextField");

    // The app's name is the desktop's, whatever its bytes.
    operated.name = "Operated \xff";
    EXPECT_EQ(read(5).app, operated.name);
}

TEST_F(AXReaderDesktopTests, ANewReadReplacesTheIdsOfTheEarlierOneAndAFailedReadKeepsThem) {
    const std::string first = idOf(firstRead(1), "AXButton", "Send");
    const std::string second = idOf(read(2), "AXButton", "Send");
    EXPECT_FALSE(known(first));
    ASSERT_TRUE(known(second));

    // The app goes: its window can no longer be read, and the ids of its last read stay.
    app().signal(SIGKILL);
    EXPECT_EQ(app().exitStatus(), -1);
    EXPECT_EQ(sentenceOf([&] { read(3); }), "Operated has no window Tarvo can read.");
    EXPECT_TRUE(known(second));
}

TEST_F(AXReaderDesktopTests, AProcessWithNoAppOnTheBusHasNoWindowToRead) {
    firstRead();
    RunningApp absent;
    absent.name = "Absent";
    absent.pid = ::getpid();
    EXPECT_EQ(sentenceOf([&] { runUntilDone(loop, reader->snapshot(absent, 1, AXSnapshot::budget)); }),
              "Absent has no window Tarvo can read.");
}

TEST_F(AXReaderDesktopTests, WithoutAccessibilityNothingIsReadAndTheEarlierIdsStay) {
    const std::string send = idOf(firstRead(1), "AXButton", "Send");
    trusted = false;
    EXPECT_EQ(sentenceOf([&] { read(2); }), "Accessibility is off for Tarvo, so it cannot read the screen.");
    EXPECT_TRUE(known(send));
}

// A reader that crashed, or was ended for taking too long, takes the ids of its reads with it:
// an act on one presses nothing, and the next read starts a reader again.
TEST_F(AXReaderDesktopTests, AfterTheReaderEndsItsIdsPressNothingAndTheNextReadStartsItAgain) {
    const std::string send = idOf(firstRead(1), "AXButton", "Send");
    const auto first = accessibility->processId();
    ASSERT_TRUE(first);
    ASSERT_NE(*first, ::getpid());
    ::kill(*first, SIGKILL);
    ASSERT_TRUE(endedWithin(*first, std::chrono::seconds(10)));
    EXPECT_EQ(outcome([&] { return actor->press(send, operated); }),
              "That control is from an older read of Operated, so nothing was pressed. Read it again first.");
    EXPECT_EQ(app().output().find("pressed Send"), std::string::npos) << app().output();

    const std::string again = idOf(read(2), "AXButton", "Send");
    EXPECT_NE(accessibility->processId(), first);
    EXPECT_EQ(outcome([&] { return actor->press(again, operated); }), "done");
    EXPECT_TRUE(app().waitFor("pressed Send\n")) << app().output();
}

// The app's window shows seconds before the app is on the accessibility bus, as a busy
// toolkit's can.
class AXReaderOfAnAppLateOnTheBusTests : public OperatedAppTest {
protected:
    std::vector<std::string> appArguments() const override { return {"--on-the-bus-after", "5000"}; }
};

TEST_F(AXReaderOfAnAppLateOnTheBusTests, AWindowOnTheScreenIsReadOnceTheBusHasIt) {
    operated.windowTitles = {"Operated"};
    const AXSnapshot snapshot = read(1);
    EXPECT_NE(snapshot.text.find("AXWindow Operated"), std::string::npos) << snapshot.text;
    EXPECT_TRUE(known(idOf(snapshot, "AXButton", "Send")));
}

// The companion's own window open and its loop running, as the user has them: the reader still
// has the accessibility library to itself, so a window of 500 nodes is read whole.
class AXReaderBesideTheCompanionsWindowTests : public OperatedAppTest {
protected:
    std::vector<std::string> appArguments() const override { return {"--rows", "245"}; }
    bool companionWindowOpen() const override { return true; }
};

TEST_F(AXReaderBesideTheCompanionsWindowTests, ReadsEveryElementOfTheWindow) {
    firstRead(1);
    // Budget enough for every line, so the whole window is serialised.
    constexpr std::size_t wholeWindow = 1'000'000;
    for (int round = 2; round < 6; ++round) {
        const AXSnapshot snapshot = runUntilDone(loop, reader->snapshot(operated, round, wholeWindow));
        EXPECT_FALSE(snapshot.truncated) << "read " << round;
        EXPECT_NE(snapshot.text.find("Row 245"), std::string::npos) << "read " << round;
        EXPECT_TRUE(known(idOf(snapshot, "AXButton", "Send"))) << "read " << round;
    }
}

// Buttons whose names and descriptions are 1 MiB each, 24 MiB in all.
class AXReaderHugeNamesTests : public OperatedAppTest {
protected:
    static constexpr int hugeButtons = 12;
    std::vector<std::string> appArguments() const override { return {"--huge-names", std::to_string(hugeButtons)}; }

    using Sizes = std::pair<std::size_t, std::size_t>;

    // The words a walk as the reader's keeps: all of them, and the longest.
    // Walked in this process, on a worker of its own: no window of the companion's is open here.
    void SetUp() override {
        OperatedAppTest::SetUp();
        worker = std::make_shared<AtSpiWorker>(AtSpiWorker::Buses::of(UserEnvironment::read()));
    }
    void TearDown() override {
        worker.reset();
        OperatedAppTest::TearDown();
    }

    Sizes keptWords(std::size_t walkBytes) { return runUntilDone(loop, walked(worker, operated.pid, walkBytes)); }

    static Task<Sizes> walked(std::shared_ptr<AtSpiWorker> worker, std::int32_t pid, std::size_t walkBytes) {
        auto walk = [pid, walkBytes] {
            AXUISource source(AXSnapshot::budget + 1, walkBytes);
            const auto application = source.application(pid);
            const auto window = application ? AXUIReads::frontWindow(source, *application) : std::nullopt;
            std::pair<std::size_t, std::size_t> sizes{0, 0};
            if (!window) return sizes;
            const AXNode tree = AXWalk::build<AtSpiElement>(source, *window, AXReader::maxDepth, AXReader::maxNodes);
            std::vector<const AXNode*> left{&tree};
            while (!left.empty()) {
                const AXNode* node = left.back();
                left.pop_back();
                for (const auto* words : {&node->title, &node->label, &node->value}) {
                    if (!*words) continue;
                    sizes.first += (*words)->size();
                    sizes.second = std::max(sizes.second, (*words)->size());
                }
                for (const AXNode& child : node->children) left.push_back(&child);
            }
            return sizes;
        };
        co_return co_await worker->run(walk);
    }

    std::shared_ptr<AtSpiWorker> worker;
};

TEST_F(AXReaderHugeNamesTests, KeepsEachWordWithinTheBudgetAndTheWholeWalkWithinItsBytes) {
    const AXSnapshot snapshot = firstRead(1);
    EXPECT_TRUE(snapshot.truncated);
    EXPECT_NE(snapshot.text.find("AXButton Send"), std::string::npos) << snapshot.text.substr(0, 400);
    const auto [all, longest] = keptWords(AXReader::walkBytes);
    EXPECT_GT(all, 2u * hugeButtons * (AXSnapshot::budget + 1));
    EXPECT_LE(all, AXReader::walkBytes);
    EXPECT_EQ(longest, AXSnapshot::budget + 1);
    // A walk whose bytes run out reads the rest as wordless.
    const std::size_t few = 5 * (AXSnapshot::budget + 1);
    EXPECT_LE(keptWords(few).first, few);
}

// One control whose name and description are 1 MiB each, before the list's rows.
class AXReaderOneHugeNameTests : public OperatedAppTest {
protected:
    std::vector<std::string> appArguments() const override { return {"--huge-names", "1"}; }
};

TEST_F(AXReaderOneHugeNameTests, CutsTheNameAndReadsTheControlsAfterIt) {
    const AXSnapshot snapshot = firstRead(1);
    EXPECT_FALSE(snapshot.truncated) << snapshot.text.substr(0, 400);
    EXPECT_NE(snapshot.text.find("Row 60"), std::string::npos) << snapshot.text.substr(0, 400);
    std::string huge;
    for (const MacElementInfo& element : snapshot.elements) {
        if (element.label.starts_with("huge words")) huge = element.id;
    }
    ASSERT_FALSE(huge.empty()) << snapshot.text.substr(0, 400);
    const std::size_t line = snapshot.text.find("[" + huge + "] AXButton huge words");
    ASSERT_NE(line, std::string::npos);
    const std::string words = snapshot.text.substr(line, snapshot.text.find('\n', line) - line);
    // The name and the description, each cut and marked, joined on one line.
    EXPECT_LE(Text::utf16Length(words), 2 * AXReader::nameUnits + 40) << words.size();
    EXPECT_EQ(words.substr(words.size() - AXUISource::cutMark.size()), AXUISource::cutMark);
    EXPECT_TRUE(known(huge));
}

class AXReaderHugeListTests : public OperatedAppTest {
protected:
    std::vector<std::string> appArguments() const override { return {"--rows", "100000"}; }
    bool companionWindowOpen() const override { return true; }
};

// A window far larger than a walk may take is read as far as the walk's bounds go, and says it
// is not all there; the companion, its own window open, goes on reading.
TEST_F(AXReaderHugeListTests, AReadOfAHundredThousandRowsAnswersCutShortAndTheNextReadToo) {
    const AXSnapshot first = firstRead(1);
    EXPECT_TRUE(first.truncated);
    EXPECT_NE(first.text.find("AXWindow Operated"), std::string::npos) << first.text.substr(0, 400);
    EXPECT_TRUE(known(idOf(first, "AXButton", "Send")));
    // A walk whose time runs out answers what it read by then.
    AXReader hurried(accessibility, [] { return true; }, std::chrono::milliseconds(300));
    const AXSnapshot cut = runUntilDone(loop, hurried.snapshot(operated, 2, AXSnapshot::budget));
    EXPECT_TRUE(cut.truncated);
    EXPECT_NE(cut.text.find("AXWindow Operated"), std::string::npos) << cut.text.substr(0, 400);
    EXPECT_TRUE(read(3).truncated);
}

} // namespace
} // namespace tarvo
