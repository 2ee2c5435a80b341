/*
 * Tests the WhatsApp send against a linked page held in memory, with a fake clock. SendTest
 * installs a page answer that sorts each script into a kind by a marker it contains, records that
 * kind in `ran` and its time in `at`, and answers from queues and flags the test sets before
 * sending. Its send() starts the session's coroutine and moves the clock on a second at a time
 * until an outcome arrives. The tests then check the outcome's reason, the order and timing of
 * script kinds, the log lines, and the keystrokes sent to the desktop. Holding a script or ending
 * the page stands in for a script cut off or a browser gone mid-send.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SessionTest.h"
#include "TarvoBase/BundleIdentifier.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using SendOutcome = WhatsAppWeb::SendOutcome;
using OutgoingFile = WhatsAppWeb::OutgoingFile;
using Failure = PageHost::Failure;

// The length is given so the constructor takes exactly these eight bytes, followed by the text;
// this is the data of the picture file below.
const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "picture bytes";
const std::string person = "4915550000001@c.us";
// A group ref; the group case below expects a single open and no deep link for it.
const std::string group = "120363000000000001@g.us";

// The default answer to every open. Its openedRef matches `person`, so the confirming open of a
// person passes.
constexpr const char* opened = R"({"ok":true,"openedRef":"4915550000001@c.us","alreadyOpen":true})";
// A failed open whose walked count of 66 is expected in the log line and in the sentence "(looked
// at 66 conversations)".
constexpr const char* notInList =
    R"({"ok":false,"reason":"not_in_list","walked":66,"sameNumber":false,"anyFiber":true,"how":{"chat":66,"none":0}})";
constexpr const char* fileSent = R"({"ok":true,"stage":"sent"})";
// An attach that ends at the confirm stage with the file still waiting. The session then presses
// one Return and asks the "gone" script whether the file left.
constexpr const char* fileWaiting = R"({"ok":false,"stage":"confirm","reason":"Tarvo attached the file and pressed send, and WhatsApp Web still has it waiting."})";
constexpr const char* wordsSent = R"({"ok":true})";

// The reason expected when a waiting file is not seen gone after its Return; the editor test
// appends the file's position to it.
const std::string editorHeldIt =
    "WhatsApp Web would not send the file. Tarvo attached it and WhatsApp's editor opened holding the picture, but "
    "WhatsApp only uploads a file its own chooser produced, and a window parked off screen cannot open one. Send "
    "this one by hand in WhatsApp — the words were held back too, so nothing has gone twice.";

// The send over a linked page in memory. Each script of the send answers by its kind; `ran`
// holds the kinds in the order they ran, and `at` the clock when each did.
class SendTest : public SessionTest {
protected:
    SendTest() {
        // Answering probes as linked lets every send go past its first check unless a test changes
        // probeAnswer.
        switchOn();
        probeAnswer = linkedAnswer;
        page->answer = [this](const std::string& script, const Json& arguments) -> std::optional<std::string> {
            // Probes are answered before anything is recorded, so `ran` and `at` hold only the
            // send's own scripts.
            if (isProbe(script)) {
                // Throwing with the chosen kind lets a test reach the deadline and paused branches
                // of the probe.
                if (probeFails) throw Failure(*probeFails, "the probe failed");
                return probeAnswer;
            }
            const std::string kind = kindOf(script);
            ran.push_back(kind);
            // Times are kept relative to `began`, so tests compare them, e.g. at[3] - at[0] == 3 s
            // for three deep-link rounds.
            at.push_back(clocked.clock->now() - began);
            // With no queued answers every open gets `opened`; otherwise next() serves the queue.
            if (kind == "open") return openAnswers.empty() ? std::optional<std::string>(opened) : next(openAnswers);
            if (kind == "attach") {
                attachments.push_back(arguments);
                return attachAnswers.empty() ? std::optional<std::string>(fileSent) : next(attachAnswers);
            }
            // Fixed reports for the composer and after scripts. The session logs them, and the
            // expected log line shows the newline replaced by "; ".
            if (kind == "composer") return "FOOTER controls(1): button\nCLIP: paperclip";
            if (kind == "after") return "BUTTONS(1 shown 1): footer:Send/send/";
            // By default the waiting file is known and not gone, so a file stuck in the editor is
            // not counted as sent.
            if (kind == "gone") return goneAnswer;
            if (kind == "look") {
                looks.push_back(arguments);
                // "seen" is true only when the look asked about words or a file. The look taken
                // before a press passes null words and file false, so it always reports unseen.
                // The "own" list it returns is expected back as "known" in the later look.
                const bool asked = !arguments.at("words").is_null() || arguments.at("file").get<bool>();
                return Json{{"seen", asked && conversationShowsIt}, {"own", Json::array({"before"})}}.dump();
            }
            if (kind == "text") {
                // Simulates a text script that throws, for the "could not tell" reason.
                if (textThrows) throw Failure(Failure::Kind::script, "box.focus is not a function");
                return textAnswer;
            }
            // Stop scripts and unknown kinds answer nothing.
            return std::nullopt;
        };
    }

    // Serves answers in order but never removes the last one, which then answers every later call.
    // {notInList} answers all 41 opens of the forty-round test; {notInList ×3, opened} gives three
    // failures and then `opened` to every open after.
    static std::optional<std::string> next(std::deque<std::optional<std::string>>& answers) {
        std::optional<std::string> answer = answers.front();
        if (answers.size() > 1) answers.pop_front();
        return answer;
    }

    // The first marker found decides the kind, so a script carrying two markers is classified by
    // the earlier check.
    static std::string kindOf(const std::string& script) {
        const auto has = [&script](const char* piece) { return script.find(piece) != std::string::npos; };
        if (has("const want = \"")) return "open";
        if (has("const CLIP = [")) return "attach";
        if (has("FOOTER controls(")) return "composer";
        if (has("BUTTONS(")) return "after";
        if (has("const gone = window.tarvoMediaGone;")) return "gone";
        if (has("const BOX_TRIES")) return "text";
        if (has("const LOOK_MS")) return "look";
        if (has("window.tarvoStop = true;")) return "stop";
        return "other";
    }

    // Runs the send to its end, moving the clock on a second at a time for at most `seconds`.
    SendOutcome send(std::string ref, std::string body, std::vector<OutgoingFile> files = {},
                     std::optional<std::string> name = std::nullopt, int seconds = 600) {
        // start() gives a shared optional that the coroutine fills; `seconds` caps how long the
        // clock may run before the test gives up. A send that never ends fails the EXPECT and
        // returns a default outcome.
        const auto result = start(session->send(std::move(ref), std::move(body), std::move(files), std::move(name)));
        for (int second = 0; !result->has_value() && second < seconds; ++second) advance(1);
        EXPECT_TRUE(result->has_value());
        return result->value_or(SendOutcome{});
    }

    // Counts keystroke batches whose first event is a carriage return; the paste batch starts with
    // "v" and is not counted.
    int returnsPressed() const {
        int presses = 0;
        for (const auto& keys : desktop->sent) presses += keys.events.front().characters == "\r" ? 1 : 0;
        return presses;
    }

    // The folder where outgoing files are staged before they are handed over.
    fs::path staging() const { return folder / "run" / std::string(bundleIdentifier) / "TarvoOutgoing"; }

    // `ran` and `at` run in parallel: the same index names a script's kind and the time it ran.
    std::vector<std::string> ran;
    std::vector<Clock::Duration> at;
    std::vector<Json> attachments;
    // Queues for next(); an empty queue means the default answer.
    std::deque<std::optional<std::string>> openAnswers;
    std::deque<std::optional<std::string>> attachAnswers;
    std::optional<std::string> goneAnswer = R"({"gone":false,"known":true})";
    // Whether the conversation shows what the send pressed send for, when a look asks.
    bool conversationShowsIt = false;
    std::vector<Json> looks;
    std::optional<std::string> textAnswer = wordsSent;
    bool textThrows = false;
    // Unset means probes answer with probeAnswer; set means they throw with that kind.
    std::optional<Failure::Kind> probeFails;
};

const OutgoingFile picture{"f1", "beach.png", "image/png", png};
const OutgoingFile document{"f2", "notes.pdf", "application/pdf; charset=binary", "%PDF-1.7"};

TEST_F(SendTest, APageNotLinkedSendsNothingAndRunsNoScript) {
    // A page showing its code makes the send stop before any send script runs.
    probeAnswer = codeAnswer;
    EXPECT_EQ(send(person, "Hello"),
              (SendOutcome{false, "WhatsApp Web is not linked on this Mac. Open Tarvo and scan the code."}));
    EXPECT_THAT(ran, IsEmpty());
}

// Only a page that loaded and shows its code asks for a scan; one that never became WhatsApp
// (refused, an error page, something else) was not reached; one that did not answer in time (its
// process stopped) or whose browser could not start says so, not that this computer is offline.
TEST_F(SendTest, APageThatWasNotReachedSaysSoAndOnlyACodePageAsksForAScan) {
    const struct {
        std::string probe;
        std::string reason;
        std::optional<Failure::Kind> fails{};
    } cases[] = {
        {codeAnswer, "WhatsApp Web is not linked on this Mac. Open Tarvo and scan the code."},
        {R"({"state":"unrecognised","title":"127.0.0.1","sample":"This site can’t be reached"})",
         "WhatsApp Web could not be reached from this Mac, so Tarvo sent nothing. Check that this Mac is online, then "
         "try again."},
        {"", "WhatsApp Web could not be reached from this Mac, so Tarvo sent nothing. Check that this Mac is online, "
             "then try again."},
        {R"({"state":"evicted","title":"WhatsApp","sample":"Use here"})", std::string(WhatsAppWeb::openElsewhere)},
        {"", "WhatsApp Web on this Mac did not answer in time, so Tarvo sent nothing. Try again in a moment.",
         Failure::Kind::deadline},
        {"", "WhatsApp Web's browser could not start on this Mac, so Tarvo sent nothing. Tarvo's log says why.",
         Failure::Kind::paused},
    };
    for (const auto& c : cases) {
        // The trace names the probe answer and whether it throws, because several cases share an
        // empty probe.
        SCOPED_TRACE(c.probe + (c.fails ? " failing" : ""));
        probeAnswer = c.probe;
        probeFails = c.fails;
        // A fresh session per case, so no earlier probe answer is reused.
        session = makeSession();
        EXPECT_EQ(send(person, "Hello"), (SendOutcome{false, c.reason}));
    }
    // Checked over all cases together: none of them ran a send script.
    EXPECT_THAT(ran, IsEmpty());
}

// A page unlinked since its last probe is found out before the send holds it, once that probe is
// older than what the send may spend reaching its conversation.
TEST_F(SendTest, ALinkedAnswerOlderThanTheSendsBudgetIsAskedAgainFirst) {
    // Counts probes from the page's own script list, since probes never reach `ran`.
    const auto probes = [this] { return std::count_if(page->scripts.begin(), page->scripts.end(), isProbe); };
    ASSERT_TRUE(send(person, "Hello").ok);
    const auto probesAfterFirst = probes();
    // From here the page would answer with its code, but only a new probe would find that out.
    probeAnswer = codeAnswer;
    // After 30 s the cached linked answer still counts, so the send goes ahead without a probe.
    advance(30);
    EXPECT_TRUE(send(person, "Still linked, as far as anyone knows").ok);
    EXPECT_EQ(probes(), probesAfterFirst) << "an answer within the budget is not asked again";

    // Eleven seconds more take the cached answer past the send's budget, so the next send probes
    // first, sees the code and stops.
    advance(11);
    const std::size_t ranBefore = ran.size();
    EXPECT_EQ(send(person, "Hello again"),
              (SendOutcome{false, "WhatsApp Web is not linked on this Mac. Open Tarvo and scan the code."}));
    EXPECT_EQ(ran.size(), ranBefore) << "nothing of the send ran";
    EXPECT_EQ(probes(), probesAfterFirst + 1);
    // The failed probe also changes the session's settled state.
    EXPECT_NE(session->settledStateIfKnown(), SessionState::linked());
}

TEST_F(SendTest, AConversationThatDoesNotOpenSaysWhyAndLogsWhatTheWalkSaw) {
    struct Case {
        std::string ref;
        std::optional<std::string> answer;
        std::string line;
        std::string sentence;
    };
    const std::vector<Case> cases{
        {group, notInList,
         "tarvo: whatsapp: could not open " + group + " — not_in_list walked=66 anyFiber=true how=[\"chat\": 66, \"none\": 0]",
         "That WhatsApp conversation is not in the chat list on this Mac, so Tarvo sent nothing. Open it once in "
         "WhatsApp and try again. (looked at 66 conversations)"},
        {group, std::nullopt, "tarvo: whatsapp: could not open " + group + " — unknown walked=? anyFiber=? how=?",
         "Tarvo could not open that WhatsApp conversation on this Mac, so it sent nothing. Open it in WhatsApp and try "
         "again."},
        {group, R"({"ok":false,"reason":"no_chat_list","rows":0})",
         "tarvo: whatsapp: could not open " + group + " — no_chat_list walked=? anyFiber=? how=?",
         "Tarvo could not read the WhatsApp chat list on this Mac, so it sent nothing. Check WhatsApp is still linked "
         "in Settings."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ran.clear();
        // A one-answer queue, so every open in the case gets that answer.
        openAnswers = {c.answer};
        EXPECT_EQ(send(c.ref, "Hello"), (SendOutcome{false, c.sentence}));
        // A group has no number to link to: one open, no deep link.
        EXPECT_THAT(ran, ElementsAre("open"));
        // Each case's log line differs, so finding each exactly once shows the failure is logged
        // once per send.
        EXPECT_EQ(linesWith(c.line).size(), 1u);
    }
    // Checked across all cases: the groups never tried the deep link.
    EXPECT_THAT(linesWith("using the deep link"), IsEmpty());
    // The navigation count stays at one across all three cases, so none of them navigated to a
    // deep link.
    EXPECT_EQ(page->navigations.size(), 1u);
}

TEST_F(SendTest, APersonNotInTheListIsReachedByTheDeepLinkRoundBySecond) {
    // First open, then two failing rounds, then `opened` for the third round and again for the
    // confirming open.
    openAnswers = {notInList, notInList, notInList, opened};
    EXPECT_EQ(send(person, "Hello", {}, "Anna"), (SendOutcome{true, std::nullopt}));
    EXPECT_THAT(linesWith("is not in the list"),
                ElementsAre("tarvo: whatsapp: " + person + " is not in the list — using the deep link"));
    // The deep link is the send URL with the number part of the ref.
    EXPECT_EQ(page->navigations.back(), "https://web.whatsapp.com/send?phone=4915550000001");
    // The first open, two rounds that fail, the third that opens, the confirming open, the words
    // (with a look at the conversation before them).
    EXPECT_THAT(ran, ElementsAre("open", "open", "open", "open", "open", "look", "text"));
    using std::chrono::seconds;
    // Rounds are a second apart, counting from the first open: index 3 is the third round, three
    // seconds after index 0.
    EXPECT_EQ(at[3] - at[0], seconds(3));
    // The confirming open follows the open that succeeded with no wait.
    EXPECT_EQ(at[4], at[3]);
    // Only the first open is given the name to search for.
    EXPECT_NE(page->scripts[1].find("const searchName = \"Anna\";"), std::string::npos);
}

TEST_F(SendTest, ADeepLinkThatNeverOpensGivesUpAfterFortyRounds) {
    // `notInList` answers every open: the first open plus forty rounds.
    openAnswers = {notInList};
    EXPECT_EQ(send(person, "Hello").ok, false);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "open"), 41);
    // Forty rounds a second apart span forty seconds from the first open to the last.
    EXPECT_EQ(at.back() - at.front(), std::chrono::seconds(40));
    // The give-up is logged once, with the walk details of the last answer.
    EXPECT_EQ(linesWith("tarvo: whatsapp: could not open " + person + " — not_in_list walked=66").size(), 1u);
}

// The deep link brought an error page, not WhatsApp: no chat list was there to read, and the
// sentence says the page was not reached rather than asking to check the link.
TEST_F(SendTest, ADeepLinkThatBringsAnErrorPageSaysThePageWasNotReached) {
    openAnswers = {notInList};
    // The send starts while the probe still answers linked, so the opens run.
    const auto result = start(session->send(person, "Hello", {}, std::nullopt));
    // Swapped after the start, so only the probe made after the deep link sees the error page.
    probeAnswer = R"({"state":"unrecognised","title":"127.0.0.1","sample":"500 Internal Server Error"})";
    for (int second = 0; !result->has_value() && second < 600; ++second) advance(1);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, (SendOutcome{false, "WhatsApp Web could not be reached from this Mac, so Tarvo sent nothing. "
                                            "Check that this Mac is online, then try again."}));
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "open"), 41);
    // The failure is logged as an unrecognised page rather than as a conversation that would not
    // open.
    EXPECT_THAT(linesWith("tarvo: whatsapp: could not open"), IsEmpty());
    EXPECT_EQ(linesWith("tarvo: whatsapp: nothing sent — after the deep link the page is unrecognised").size(), 1u);
}

TEST_F(SendTest, AnOpenThatIsNotConfirmedSendsNothing) {
    // The first open succeeds and the confirming open reports the wrong chat, so no file is
    // attached.
    openAnswers = {opened, R"({"ok":false,"reason":"opened_the_wrong_chat","openedRef":null})"};
    EXPECT_EQ(send(person, "Hello", {picture}),
              (SendOutcome{false, "Tarvo could not confirm that the right WhatsApp conversation was open, so it sent "
                                  "nothing. Open the conversation in WhatsApp and try again."}));
    EXPECT_THAT(ran, ElementsAre("open", "open"));
}

TEST_F(SendTest, FilesGoInOrderThenTheWordsWithEveryLine) {
    EXPECT_EQ(send(person, "Look at these", {picture, document}), (SendOutcome{true, std::nullopt}));
    // Each file takes composer, look, attach and after in that order; the words come last with
    // their own look.
    EXPECT_THAT(ran, ElementsAre("open", "open", "composer", "look", "attach", "after", "composer", "look", "attach",
                                 "after", "look", "text"));
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0], WhatsAppWeb::attachmentArguments(picture));
    // The mime type's parameters are dropped: "application/pdf; charset=binary" becomes
    // "application/pdf".
    EXPECT_EQ(attachments[1].at("fileType"), "application/pdf");
    EXPECT_THAT(linesWith("tarvo: whatsapp: file "),
                ElementsAre("tarvo: whatsapp: file 1 of 2 (image/png) — stage sent, sent=true",
                            "tarvo: whatsapp: file 2 of 2 (application/pdf) — stage sent, sent=true"));
    EXPECT_THAT(linesWith("tarvo: whatsapp composer report:"),
                ElementsAre("tarvo: whatsapp composer report: FOOTER controls(1): button; CLIP: paperclip",
                            "tarvo: whatsapp composer report: FOOTER controls(1): button; CLIP: paperclip"));
    // One after-attempt line per file.
    EXPECT_EQ(linesWith("tarvo: whatsapp after attempt (ok=true): BUTTONS(").size(), 2u);
}

TEST_F(SendTest, OnlyAPictureIsPastedAndOnlyADeliveredPasteIsWaitedFor) {
    // A document is not pasted: no keystrokes. at[1] and at[2] are the confirming open and the
    // composer, so no time passes between them.
    send(person, "", {document});
    EXPECT_THAT(desktop->sent, IsEmpty());
    EXPECT_EQ(at[2], at[1]);

    // Cleared so indices in the picture run start from the first open again.
    ran.clear();
    at.clear();
    send(person, "", {picture});
    ASSERT_EQ(desktop->sent.size(), 1u);
    EXPECT_EQ(desktop->sent[0].events.front().characters, "v");
    // A picture is pasted with "v" and then waited on for 1.5 s between the confirming open and
    // the composer.
    EXPECT_EQ(at[2] - at[1], std::chrono::milliseconds(1500));
    // The staged copy is gone once the file was handed over.
    EXPECT_TRUE(!fs::exists(staging() / "beach.png"));
}

TEST_F(SendTest, AFileThatStopsEndsTheSendWithWhereItStopped) {
    struct Case {
        const char* name;
        std::optional<std::string> second;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"a stage and a reason", R"({"ok":false,"stage":"notAccepted","reason":"WhatsApp Web will not take a video/mp4 from this Mac, so nothing was sent."})",
         "WhatsApp Web will not take a video/mp4 from this Mac, so nothing was sent. File 2 of 3 — the 1 before it "
         "were sent, and the message itself was not."},
        {"no reason", R"({"ok":false,"stage":"preview"})",
         "WhatsApp Web did not say why. File 2 of 3 — the 1 before it were sent, and the message itself was not."},
        {"an answer that cannot be read", "{", std::string(WhatsAppWeb::couldNotTellWhetherTaken) +
                                                   " File 2 of 3 — the 1 before it were sent, and the message itself was "
                                                   "not."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ran.clear();
        // The first file is sent and the second answer repeats, so the third file is never
        // attached and the words never go.
        attachAnswers = {fileSent, c.second};
        EXPECT_EQ(send(person, "Hello", {document, document, document}), (SendOutcome{false, c.reason}));
        EXPECT_EQ(std::count(ran.begin(), ran.end(), "attach"), 2);
        EXPECT_EQ(std::count(ran.begin(), ran.end(), "text"), 0);
    }
    // "preview" is logged from the no-reason case, and the unreadable "{" gives "none reported".
    EXPECT_EQ(linesWith("tarvo: whatsapp: file 2 of 3 (application/pdf) — stage preview, sent=false").size(), 1u);
    EXPECT_EQ(linesWith("tarvo: whatsapp: file 2 of 3 (application/pdf) — stage none reported, sent=false").size(), 1u);
    // One after-attempt line per case, from the file that stopped.
    EXPECT_EQ(linesWith("tarvo: whatsapp after attempt (ok=false):").size(), 3u);
}

TEST_F(SendTest, AFileWaitingInTheEditorIsSentByOneReturnAndCountsOnlyWhenSeenGone) {
    // The second file waits in the editor; by default it is not seen gone after its Return.
    attachAnswers = {fileSent, fileWaiting};
    EXPECT_EQ(send(person, "Hello", {picture, document}),
              (SendOutcome{false, editorHeldIt + " File 2 of 2 — the 1 before it were sent, and the message itself was "
                                                 "not."}));
    // Exactly one Return is pressed for the waiting file, and the words are held back.
    EXPECT_EQ(returnsPressed(), 1);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "text"), 0);
    EXPECT_THAT(linesWith("could not be confirmed"),
                ElementsAre("tarvo: whatsapp: media send could not be confirmed — reporting failure"));
    EXPECT_EQ(linesWith("tarvo: whatsapp: file 2 of 2 (application/pdf) — stage confirm, sent=false").size(), 1u);

    ran.clear();
    desktop->sent.clear();
    attachAnswers = {fileSent, fileWaiting};
    // This time the gone check reports the file left, so it counts as sent and the words follow.
    goneAnswer = R"({"gone":true,"known":true})";
    EXPECT_EQ(send(person, "Hello", {picture, document}), (SendOutcome{true, std::nullopt}));
    EXPECT_EQ(returnsPressed(), 1);
    // For the waiting file a look comes before the gone check, and the after report comes after
    // it.
    EXPECT_THAT(ran, ElementsAre("open", "open", "composer", "look", "attach", "after", "composer", "look", "attach",
                                 "look", "gone", "after", "look", "text"));
    EXPECT_EQ(linesWith("tarvo: whatsapp: file 2 of 2 (application/pdf) — stage confirm, sent=true").size(), 1u);
}

TEST_F(SendTest, AConversationThatChangedUnderTheFileIsNeverPressedInto) {
    const std::string switched =
        "WhatsApp Web changed conversation while Tarvo was attaching the file, so nothing was sent. The file is still "
        "attached to the conversation it was meant for, waiting to be sent by hand.";
    // The same confirm stage as fileWaiting but with the changed-conversation reason; the
    // expectation is no Return and no gone check.
    attachAnswers = {Json{{"ok", false}, {"stage", "confirm"}, {"reason", switched}}.dump()};
    EXPECT_EQ(send(person, "Hello", {picture}), (SendOutcome{false, switched}));
    EXPECT_EQ(returnsPressed(), 0);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "gone"), 0);
}

TEST_F(SendTest, WordsThatFailAfterFilesSayTheFilesWent) {
    // The text script fails without a reason. The sentence then says so and that the one file
    // went.
    textAnswer = R"({"ok":false})";
    EXPECT_EQ(send(person, "Hello", {document}),
              (SendOutcome{false, "WhatsApp Web did not say why. The file had already been sent; only the message "
                                  "itself did not go."}));
    textAnswer = R"({"ok":false,"reason":"WhatsApp Web has changed and Tarvo could not find the message box."})";
    // With three files the suffix counts them in the plural.
    EXPECT_EQ(send(person, "Hello", {document, document, document}),
              (SendOutcome{false, "WhatsApp Web has changed and Tarvo could not find the message box. The 3 files had "
                                  "already been sent; only the message itself did not go."}));
    // With no files only the reason is given.
    EXPECT_EQ(send(person, "Hello"),
              (SendOutcome{false, "WhatsApp Web has changed and Tarvo could not find the message box."}));
    // A throwing text script may have pressed send, so the outcome claims neither.
    textThrows = true;
    EXPECT_EQ(send(person, "Hello"), (SendOutcome{false, "Tarvo could not tell whether WhatsApp Web sent that. Nothing is "
                                                         "assumed."}));
}

TEST_F(SendTest, ABlankReplyNeedsAFile) {
    // Whitespace-only words with a file count as no words: the file goes and no text script runs.
    EXPECT_EQ(send(person, " \n\t", {document}), (SendOutcome{true, std::nullopt}));
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "text"), 0);
    // The carriage return counts as blank too; with no file the send fails before any text script.
    EXPECT_EQ(send(person, " \r\n"),
              (SendOutcome{false, "This reply had no words and no files, so nothing was sent."}));
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "text"), 0);
    // The words go as given, spaces and all.
    send(person, "  Hi  ");
    // The body is put into the script untrimmed.
    EXPECT_NE(page->scripts.back().find("const body = \"  Hi  \";"), std::string::npos);
}

// A script cut off may have pressed send before it went: unless the conversation shows what it
// sent, the sentence claims nothing about what it was doing, and nothing more is pressed.
TEST_F(SendTest, AScriptCutOffIsNeitherSentNorNotSent) {
    struct Case {
        const char* name;
        const char* held;
        // Which run of that script is held, from 0.
        int heldAt;
        bool endTheBrowser;
        std::vector<OutgoingFile> files;
        std::string reason;
    };
    // The base sentence every cut-off file case starts with.
    const std::string couldNotTell(WhatsAppWeb::couldNotTellWhetherTaken);
    const std::vector<Case> cases{
        {"the only file, past its limit", "attach", 0, false, {document}, couldNotTell},
        {"the first of three, the browser gone", "attach", 0, true, {document, document, document},
         couldNotTell + " It was the first of 3 files; nothing after it was sent."},
        {"the second of two, the browser gone", "attach", 1, true, {document, document},
         couldNotTell + " It was file 2 of 2 — the 1 before it were sent, and nothing after it was."},
        {"the words after a file, the browser gone", "text", 0, true, {document},
         "Tarvo could not tell whether WhatsApp Web sent that. Nothing is assumed. The file had already been sent."},
        {"the words alone, past their limit", "text", 0, false, {},
         "Tarvo could not tell whether WhatsApp Web sent that. Nothing is assumed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ran.clear();
        const std::string held = c.held;
        const std::size_t scriptsBefore = page->scripts.size();
        int seen = 0;
        // Holds only the heldAt-th run of the held kind. `seen` counts only scripts of that kind
        // because the && skips the increment for others, and it is shared by reference so the
        // count survives between calls.
        page->holds = [held, heldAt = c.heldAt, &seen](const std::string& script, const Json&) {
            return kindOf(script) == held && seen++ == heldAt;
        };
        const auto result = start(session->send(person, "Hello", c.files, std::nullopt));
        // Runs ready work so the send reaches the held script before the page is ended.
        loop.runReady();
        if (c.endTheBrowser) {
            // Exactly one script, the held one, is waiting when the page ends.
            ASSERT_EQ(page->waiting(), 1u);
            page->endPage();
        }
        for (int second = 0; !result->has_value() && second < 600; ++second) advance(1);
        ASSERT_TRUE(result->has_value());
        EXPECT_EQ(**result, (SendOutcome{false, c.reason}));
        // A held script never reaches the answers, so the page's own list says what ran.
        std::vector<std::string> kinds;
        for (std::size_t i = scriptsBefore; i < page->scripts.size(); ++i) {
            kinds.push_back(isProbe(page->scripts[i]) ? "probe" : kindOf(page->scripts[i]));
        }
        // After the held script only the conversation is looked at: in the next page, once it shows
        // the conversation again, when the browser went.
        const auto heldAt = std::find(kinds.rbegin(), kinds.rend(), held);
        ASSERT_NE(heldAt, kinds.rend());
        std::vector<std::string> after(heldAt.base(), kinds.end());
        // Stops, probes, opens and looks only inspect or halt; anything left in `after` would be a
        // press after the cut-off.
        std::erase(after, "stop");
        std::erase(after, "probe");
        std::erase(after, "open");
        std::erase(after, "look");
        EXPECT_THAT(after, IsEmpty());
        // Words run only in the cases where the held script was the words themselves.
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "text"), held == "text" ? 1 : 0);
        page->holds = nullptr;
        // The next send waits until the page is known to be quiet, then runs.
        advance(200);
        // A new session per case, so the next case starts from a fresh session.
        session = makeSession();
    }
}

// What the page could not tell, the conversation can: words whose box stayed full, a file that
// lingers in the editor after it went. It is asked about a message that was not there before.
TEST_F(SendTest, WhatTheConversationShowsAsSentIsReportedSent) {
    // The text script says it could not tell, but the look after the press sees the words, so the
    // send is reported sent.
    conversationShowsIt = true;
    textAnswer = R"({"ok":false,"reason":"Tarvo could not tell whether WhatsApp Web sent that. Nothing is assumed."})";
    EXPECT_EQ(send(person, "Hello"), (SendOutcome{true, std::nullopt}));
    ASSERT_EQ(looks.size(), 2u);
    // The first look is taken before the press and records what is already there.
    EXPECT_EQ(looks[0].at("words"), nullptr) << "before the press: what is there already";
    EXPECT_EQ(looks[1].at("words"), "Hello");
    EXPECT_EQ(looks[1].at("known"), Json::array({"before"}));
    EXPECT_EQ(looks[1].at("ref"), person);

    // A file waiting in the editor that the look finds in the conversation counts as sent without
    // a Return.
    attachAnswers = {fileWaiting};
    EXPECT_EQ(send(person, "", {document}), (SendOutcome{true, std::nullopt}));
    EXPECT_EQ(looks.back().at("file"), true);
    EXPECT_EQ(returnsPressed(), 0) << "the file had gone: a Return would have gone into the conversation";
}

// The browser went after the press: the next page, once linked and showing the conversation, is
// looked at before the report is final.
TEST_F(SendTest, WhatWentBeforeTheBrowserEndedIsToldByTheConversationInTheNextPage) {
    conversationShowsIt = true;
    for (const std::string held : {"text", "attach"}) {
        SCOPED_TRACE(held);
        // Holds the first script of this kind only; `done` lives in the mutable lambda, so later
        // scripts run normally.
        page->holds = [held, done = false](const std::string& script, const Json&) mutable {
            if (done || kindOf(script) != held) return false;
            done = true;
            return true;
        };
        // The attach case sends an empty body with one document, so the held attach is the only
        // press.
        const auto result = start(session->send(person, held == "text" ? "Hello" : "",
                                                held == "text" ? std::vector<OutgoingFile>{} : std::vector{document},
                                                std::nullopt));
        ASSERT_EQ(page->waiting(), 1u);
        // Ending the page leaves the held script unanswered; the outcome comes from the look made
        // in the next page.
        page->endPage();
        for (int second = 0; !result->has_value() && second < 600; ++second) advance(1);
        ASSERT_TRUE(result->has_value());
        EXPECT_EQ(**result, (SendOutcome{true, std::nullopt}));
        page->holds = nullptr;
        advance(200);
        session = makeSession();
    }
    // One "looking once it is back" line per case.
    EXPECT_EQ(linesWith("looking at the conversation once it is back").size(), 2u);
}

TEST_F(SendTest, AScriptThatThrowsKeepsItsReason) {
    // Wraps the usual answers so that every attach throws, keeping all other kinds as before.
    page->answer = [inner = page->answer](const std::string& script, const Json& arguments) -> std::optional<std::string> {
        if (kindOf(script) == "attach") throw Failure(Failure::Kind::script, "atob is not defined");
        return inner(script, arguments);
    };
    // The thrown message is kept in the reason, followed by which file it was.
    EXPECT_EQ(send(person, "Hello", {document, document}),
              (SendOutcome{false, "Tarvo could not run the WhatsApp send: atob is not defined Nothing was sent — this was "
                                  "the first of 2 files."}));
}

TEST_F(SendTest, APageLoadedAgainAfterTheConfirmingOpenGetsNothingMore) {
    page->answer = [this, inner = page->answer](const std::string& script,
                                                const Json& arguments) -> std::optional<std::string> {
        std::optional<std::string> answer = inner(script, arguments);
        // The page ends right after the first file's after report, so the second file is never
        // attached.
        if (kindOf(script) == "after") page->endPage();
        return answer;
    };
    EXPECT_EQ(send(person, "Hello", {document, document}),
              (SendOutcome{false, "The WhatsApp page was loaded again during the send, so Tarvo stopped rather than put "
                                  "anything into a conversation it had not confirmed. File 2 of 2 — the 1 before it "
                                  "were sent, and the message itself was not."}));
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "attach"), 1);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "text"), 0);
}

} // namespace
} // namespace tarvo::testing
