/*
 * Checks what one capture pass of the hosted WhatsApp session writes to settings and to the log.
 * It uses an in-memory page whose answer hook returns `probeAnswer` to probes and the canned JSON
 * `report` to capture scripts. Each test seeds the store with row prints, a sweep version, a
 * capture cursor or a peek schedule, runs `readNew` through the event loop and reads the store
 * back. Every capture script sent is kept in `captures`, so a test can look for literal text the
 * session put into it, such as the cursor or the known prints. `reopenNextPass` runs after posting
 * and decides which chats lose their print and so are read again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SessionTest.h"
#include "TarvoCore/WhatsApp/RowPrints.h"

namespace tarvo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ReadResult = WhatsAppWeb::ReadResult;
using IngestPass = WhatsAppWeb::IngestPass;
using Key = HostedWhatsAppSession;

// The capture pass over a linked page in memory whose capture script answers `report`.
class CapturePass : public SessionTest {
protected:
    // The probe answers linked, so `readNew` gets past its linked check at once. Tests that need
    // another state change `probeAnswer` before reading.
    CapturePass() {
        switchOn();
        probeAnswer = linkedAnswer;
        // Probes are matched before captures. Any other script gets no answer at all, so a test
        // sees only the two kinds of script it controls.
        page->answer = [this](const std::string& script, const Json&) -> std::optional<std::string> {
            if (isProbe(script)) return probeAnswer;
            if (!isCapture(script)) return std::nullopt;
            captures.push_back(script);
            return report;
        };
    }

    // A script counts as a capture when it calls `tarvoPeekPass(` anywhere in its text.
    static bool isCapture(const std::string& script) { return script.find("tarvoPeekPass(") != std::string::npos; }

    // The in-memory page answers without time passing, so draining the ready queue is enough to
    // finish the read. If the read does not finish, the expectation fails and an empty ReadResult
    // comes back so the test can go on.
    ReadResult readNew(const std::shared_ptr<HostedWhatsAppSession>& on) {
        const auto read = start(on->readNew());
        loop.runReady();
        EXPECT_TRUE(read->has_value());
        return read->value_or(ReadResult{});
    }
    ReadResult readNew() { return readNew(session); }

    // A report of the capture script at stage `stage`, with these prints and messages.
    static std::string reportOf(const std::string& stage, const std::vector<std::string>& prints, int changed = 0,
                                int deferred = 0, const Json& messages = Json::array()) {
        // All six fields are always present, and `fingerprints` keeps the order of `prints`. For
        // example, reportOf("read", {"a|2"}, 1) gives stage "read", changed 1, deferred 0, no
        // messages and fingerprints ["a|2"].
        Json answer = {{"ok", true},       {"stage", stage},         {"messages", messages},
                       {"changed", changed}, {"deferred", deferred}, {"fingerprints", Json::array()}};
        for (const auto& print : prints) answer["fingerprints"].push_back(print);
        return answer.dump();
    }
    static Json messageIn(const std::string& id, const std::string& chat) {
        return {{"id", id}, {"conv", "4915550" + chat + "@c.us"}, {"fromMe", false}, {"t", 1767000000},
                {"text", "text of " + id}, {"chat", chat}};
    }

    // Returns the raw JSON under the key, or nothing when the key was never set.
    std::optional<Json> stored(std::string_view key) const { return defaults->object(key); }
    std::vector<std::string> storedPrints() const {
        std::vector<std::string> prints;
        // A missing key, or a value that is not an array, reads as no prints.
        if (const auto value = stored(Key::rowPrintsKey); value && value->is_array()) {
            for (const auto& print : *value) prints.push_back(print.get<std::string>());
        }
        return prints;
    }
    // An empty list is still written, as an empty array, so the key is present rather than absent.
    void storePrints(const std::vector<std::string>& prints) {
        Json array = Json::array();
        for (const auto& print : prints) array.push_back(print);
        defaults->set(array, Key::rowPrintsKey);
    }
    // Whether the last capture script holds `piece`.
    bool lastScriptHas(const std::string& piece) const {
        // Returns false when no capture script has been sent yet.
        return !captures.empty() && captures.back().find(piece) != std::string::npos;
    }

    // The default report is a quiet pass over two chats.
    std::string report = reportOf("nothingChanged", {"a|1", "b|1"});
    // Holds every capture script in the order it was sent.
    std::vector<std::string> captures;
};

TEST_F(CapturePass, KeepsItsBookkeepingPassByPass) {
    struct Case {
        const char* name;
        std::optional<Json> sweepBefore;
        std::vector<std::string> printsBefore;
        std::string report;
        std::optional<std::int64_t> sweepAfter;
        std::vector<std::string> printsAfter;
        std::size_t sweepStartLines;
        std::size_t sweepDoneLines;
    };
    // The columns are: the sweep version stored before (nothing means unset), the prints before,
    // the report, the sweep version expected after (-1 for a running sweep, 1 for a done one), the
    // prints after, and how many start and done lines the pass adds. Tracing the first row: no
    // sweep and the print old|1, with a firstLook report of one change, gives sweep -1, prints
    // [a|1], one start line and no done line.
    const std::vector<Case> cases{
        {"first pass ever, rows changed", std::nullopt, {"old|1"}, reportOf("firstLook", {"a|1"}, 1), -1, {"a|1"}, 1, 0},
        {"first pass ever, nothing changed", std::nullopt, {}, reportOf("nothingChanged", {"a|1"}), 1, {"a|1"}, 1, 1},
        {"sweep done on a quiet pass", Json(-1), {"a|1"}, reportOf("nothingChanged", {"a|2"}), 1, {"a|2"}, 0, 1},
        {"a changed chat keeps the sweep running", Json(-1), {"a|1"}, reportOf("read", {"a|2"}, 1), -1, {"a|2"}, 0, 0},
        {"a deferred chat keeps the sweep running", Json(-1), {"a|1"}, reportOf("read", {"a|2"}, 0, 1), -1, {"a|2"},
         0, 0},
        {"no prints keep the stored ones and cannot finish the sweep", Json(-1), {"a|1"},
         reportOf("chatListMissing", {}), -1, {"a|1"}, 0, 0},
        {"a done sweep is never started again", Json(1), {"a|1"}, reportOf("nothingChanged", {}), 1, {"a|1"}, 0, 0},
        {"a sweep of the wrong type reads as not started", Json("done"), {"a|1"}, reportOf("read", {"b|1"}, 1), -1,
         {"b|1"}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new store and session, so no sweep, prints, cursor or settled state
        // leaks between rows. switchOn must run again because it writes to the store.
        defaults = std::make_shared<MemorySettingsStore>();
        switchOn();
        if (c.sweepBefore) defaults->set(*c.sweepBefore, Key::sweepVersionKey);
        storePrints(c.printsBefore);
        auto fresh = makeSession();
        report = c.report;
        const std::string started = "tarvo: whatsapp: reading every conversation once, as agreed";
        const std::string done = "tarvo: whatsapp: every conversation has been read once";
        // The log outlives the cases, so only the lines added by this pass are counted.
        const std::size_t startedBefore = linesWith(started).size();
        const std::size_t doneBefore = linesWith(done).size();

        readNew(fresh);

        EXPECT_EQ(stored(Key::sweepVersionKey), c.sweepAfter ? std::optional<Json>(*c.sweepAfter) : std::nullopt);
        EXPECT_EQ(storedPrints(), c.printsAfter);
        EXPECT_EQ(linesWith(started).size() - startedBefore, c.sweepStartLines);
        EXPECT_EQ(linesWith(done).size() - doneBefore, c.sweepDoneLines);
        // That exact text appears only when the stored sweep is unset, not an integer, or not
        // above zero. The rows with nothing, -1 and "done" expect it; the rows with 1 do not.
        EXPECT_EQ(lastScriptHas("const firstLook = known.size === 0 && !true;"),
                  !c.sweepBefore || !c.sweepBefore->is_number_integer() || c.sweepBefore->get<int>() <= 0);
        // A peek schedule is written on every row, whatever the report said.
        EXPECT_TRUE(stored(Key::peekScheduleKey).has_value());
    }
}

TEST_F(CapturePass, TheCursorMovesOnEveryPassThatGetsPastTheLinkedCheck) {
    // With nothing stored, the script gets cursor 0 and the store then holds 1.
    readNew();
    EXPECT_TRUE(lastScriptHas("const cursor = 0;"));
    EXPECT_EQ(stored(Key::captureCursorKey), Json(1));

    // A cursor that is not an integer reads as 0. A stored 41 is sent as 41 and stored afterwards
    // as 42.
    defaults->set(Json("seven"), Key::captureCursorKey);
    readNew();
    EXPECT_TRUE(lastScriptHas("const cursor = 0;"));
    defaults->set(Json(41), Key::captureCursorKey);
    readNew();
    EXPECT_TRUE(lastScriptHas("const cursor = 41;"));
    EXPECT_EQ(stored(Key::captureCursorKey), Json(42));
}

TEST_F(CapturePass, ANotLinkedPageIsNotReadAndNothingIsWritten) {
    // With a code page, the pass must stop before sending any capture script or writing anything.
    probeAnswer = codeAnswer;
    const auto read = start(session->readNew());
    // Sixty seconds of test time let the linked check run its course.
    advance(60);
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ((*read)->note, "nothing was read: WhatsApp Web is needsLink (waiting for a phone to scan the code) on "
                             "this Mac");
    EXPECT_THAT(captures, IsEmpty());
    EXPECT_EQ(stored(Key::captureCursorKey), std::nullopt);
    EXPECT_EQ(stored(Key::sweepVersionKey), std::nullopt);
    EXPECT_EQ(stored(Key::peekScheduleKey), std::nullopt);
}

TEST_F(CapturePass, AScriptPastItsDeadlineLeavesAllButTheCursorAndTheSweepStart) {
    // Sets up a running sweep and one stored print, then a read with a message in chat a.
    defaults->set(Json(-1), Key::sweepVersionKey);
    storePrints({"a|1"});
    report = reportOf("read", {"a|2"}, 1, 0, Json::array({messageIn("m1", "a")}));
    readNew();
    // Taken after the first, complete pass so the failed pass can be compared against it.
    const std::string schedule = stored(Key::peekScheduleKey)->get<std::string>();
    const std::string line = session->peekLine();

    // From here on, capture scripts are held and never answered, so the second pass can only end
    // at its deadline.
    page->holds = [](const std::string& script, const Json&) { return isCapture(script); };
    const auto read = start(session->readNew());
    // One past the capture deadline, the first moment at which the pass gives up.
    advance(WhatsAppWeb::captureDeadline.count() + 1);
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ((*read)->note, "nothing was read: the page did not answer in time — see the line above");
    EXPECT_FALSE((*read)->answered);
    EXPECT_THAT((*read)->messages, IsEmpty());
    // The cursor moved on both passes, 0 to 1 to 2, even though the second pass got no answer.
    EXPECT_EQ(stored(Key::captureCursorKey), Json(2));
    EXPECT_EQ(stored(Key::peekScheduleKey), Json(schedule));
    EXPECT_EQ(session->peekLine(), line);
    // The first pass's message was never posted, so its chat keeps its old print.
    EXPECT_THAT(storedPrints(), ElementsAre("a|1"));
}

TEST_F(CapturePass, AnAnswerThatIsNotJsonIsBookedAsAnEmptyReading) {
    storePrints({"a|1"});
    // A done sweep, so this pass is not a first look.
    defaults->set(Json(1), Key::sweepVersionKey);
    report = "this is not a report";
    const ReadResult read = readNew();
    // With no report there is no stage, but a note explains the empty reading. The stored prints
    // stay and the schedule is still written.
    EXPECT_EQ(read.stage, std::nullopt);
    EXPECT_TRUE(read.note.has_value());
    EXPECT_THAT(storedPrints(), ElementsAre("a|1"));
    EXPECT_TRUE(stored(Key::peekScheduleKey).has_value());
}

TEST_F(CapturePass, ReopeningCountsAChatOnceAndWritesTheScheduleEveryTime) {
    storePrints({"a|1", "b|1"});
    defaults->set(Json(1), Key::sweepVersionKey);
    defaults->set(Json("stale"), Key::peekScheduleKey);
    // An empty pass reopens no chat and keeps every print, yet it replaces the schedule.
    EXPECT_THAT(session->reopenNextPass(IngestPass{}), IsEmpty());
    EXPECT_THAT(storedPrints(), ElementsAre("a|1", "b|1"));
    EXPECT_NE(stored(Key::peekScheduleKey), Json("stale"));

    WhatsAppWeb::Message opened;
    opened.externalId = "m1";
    opened.chatKey = "a";
    WhatsAppWeb::Message peeked = opened;
    peeked.externalId = "m2";
    peeked.peeked = true;
    IngestPass pass;
    // Two untried messages in the same chat, one opened and one only peeked: the chat comes back
    // once, and only its print is removed.
    pass.notTried = {opened, peeked};
    EXPECT_EQ(session->reopenNextPass(pass), std::set<std::string>{"a"});
    EXPECT_THAT(storedPrints(), ElementsAre("b|1"));
}

// Prints say a chat was read; they may say so only once its messages reached the service.
TEST_F(CapturePass, AProgramEndedBetweenTheReadAndThePostReadsThoseChatsAgain) {
    defaults->set(Json(1), Key::sweepVersionKey);
    storePrints({"a|1", "b|1", "c|1"});
    // Chats a and d carry messages; b and c only have changed prints.
    report = reportOf("read", {"a|2", "b|2", "c|2", "d|1"}, 3, 0,
                      Json::array({messageIn("m1", "a"), messageIn("m2", "d")}));
    const ReadResult read = readNew();
    ASSERT_EQ(read.messages.size(), 2u);
    // b and c take their new prints at once. a keeps a|1 and d gets no print, because their
    // messages have not been posted yet.
    EXPECT_THAT(storedPrints(), ElementsAre("a|1", "b|2", "c|2"));

    // A new process over the same settings, without the posts or `reopenNextPass`.
    auto restarted = makeSession();
    // The restarted session sends the stored list, so a and d are read again rather than skipped.
    report = reportOf("read", {"a|2", "b|2", "c|2", "d|1"}, 2, 0,
                      Json::array({messageIn("m1", "a"), messageIn("m2", "d")}));
    EXPECT_EQ(readNew(restarted).messages.size(), 2u);
    EXPECT_TRUE(lastScriptHas(R"(const knownList = ["a|1","b|2","c|2"];)"));

    // m1 in chat a is posted and m2 in chat d is refused. a takes its new print a|2, while d gets
    // none and is the one chat reopened.
    IngestPass pass;
    pass.posted = read.messages;
    pass.failed = {{read.messages[1], std::make_exception_ptr(std::runtime_error("refused"))}};
    pass.posted.pop_back();
    const std::set<std::string> reopened = restarted->reopenNextPass(pass);
    EXPECT_EQ(reopened, std::set<std::string>{"d"});
    EXPECT_THAT(storedPrints(), ElementsAre("a|2", "b|2", "c|2"));
}

TEST_F(CapturePass, APageThatLostItsChatListIsAskedAgainOnTheNextPass) {
    // A report saying the chat list is missing.
    report = reportOf("chatListMissing", {});
    readNew();
    // The next pass probes again instead of trusting the earlier linked answer, and so it sees the
    // code page.
    probeAnswer = codeAnswer;
    const auto read = start(session->readNew());
    advance(60);
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ((*read)->note, "nothing was read: WhatsApp Web is needsLink (waiting for a phone to scan the code) on "
                             "this Mac");
}

} // namespace
} // namespace tarvo::testing
