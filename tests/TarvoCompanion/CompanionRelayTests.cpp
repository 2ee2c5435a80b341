/*
 * Tests the companion's relay run end to end against a FakeService reached over real HTTP. A run
 * claims jobs, fetches their attachments and sends each job one of two ways. Messages jobs go
 * through a script that StandInRunner runs in place of osascript, and that script appends each
 * script text to a file. WhatsApp jobs go through the simulated session. Messages rows that the
 * test writes with messagesWrote decide how each Messages send is confirmed. The tests then check
 * the result reports, the request order, the log lines, the relaySends ledger and the report
 * outbox kept in the settings store, while runFor and runUntil advance the test clock.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CompanionTest.h"
#include "Platform/Curl/CurlHttpTransport.h"
#include "Platform/Process/LinuxProcessRunner.h"
#include "Support/CapturedPlainLog.h"
#include "Support/CapturedTarvoLog.h"
#include "Support/FakeService.h"
#include "Support/StandInProgram.h"
#include "TarvoBase/Base64.h"
#include "TarvoBase/BundleIdentifier.h"
#include "TarvoBase/FileSettingsStore.h"
#include "TarvoBase/Spawn.h"
#include "TarvoCore/Messages/MessagesSender/MessagesSender.h"
#include "TarvoCore/Relay/OutgoingFiles.h"
#include "TarvoCore/Relay/RelayFileFailure.h"
#include "TarvoCore/Relay/RelayReportOutbox.h"
#include "TarvoCore/Relay/RelaySendConfirmation.h"
#include "TarvoCore/WhatsApp/WhatsAppWeb.h"

using namespace std::chrono_literals;
using tarvo::BrainClient;
using tarvo::ClientIdentity;
using tarvo::Companion;
using tarvo::CompanionState;
using tarvo::CurlHttpTransport;
using tarvo::FileSettingsStore;
using tarvo::Json;
using tarvo::LinuxProcessRunner;
using tarvo::LogEntry;
using tarvo::MessagesSender;
using tarvo::ProcessRunner;
using tarvo::RelayFileFailure;
using tarvo::RelayReportOutbox;
using tarvo::RelaySendConfirmation;
using tarvo::SettingsStore;
using tarvo::SimulatedWhatsAppSession;
using tarvo::spawn;
using tarvo::Task;
using tarvo::testing::CapturedPlainLog;
using tarvo::testing::CapturedTarvoLog;
using tarvo::testing::CompanionTest;
using tarvo::testing::FakeService;
using tarvo::testing::MessagesDatabaseFixture;
using tarvo::testing::writeStandIn;
using Lines = std::vector<std::string>;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

namespace {

// Default conversation reference for job(); the expected scripts, session sends and ledger claims
// use it too.
const std::string ref = "+15550001";
// The fixture gives this path a standing empty job list. handOut queues one-shot answers, and
// those are used before the standing one.
const std::string claimPath = "/v1/relay/jobs/claim";
const std::string somethingWentWrong =
    "Something went wrong on this Mac. Check Messages to see whether it went before sending it again.";

// Signed in to the loopback service, Messages readable and the given channels on: what sign-in
// and the tick leave behind when all is well.
class RelayingCompanion final : public Companion {
public:
    // Sets the state directly, as signed in, with Messages readable and the given channels
    // enabled, so a run can claim at once without a sign-in or tick step.
    RelayingCompanion(Services services, std::shared_ptr<BrainClient> client, std::vector<std::string> channels)
        : Companion(std::move(services)), client_(std::move(client)) {
        CompanionState& state = mutableState();
        state.signIn = CompanionState::SignIn::signedIn("kim@example.com");
        state.canReadMessages = true;
        state.enabledChannels = std::move(channels);
    }

    // With Messages unreadable and no whatsapp channel, a run makes no claim at all (see the last
    // test). With whatsapp enabled, WhatsApp jobs still relay.
    void messagesUnreadable() { mutableState().canReadMessages = false; }

    // Every request the companion makes goes through this client, which relaying() points at the
    // FakeService's base URL.
    std::shared_ptr<BrainClient> client() override { return client_; }
    using Companion::relaySends;

private:
    std::shared_ptr<BrainClient> client_;
};

// Starts the test's stand-in wherever the companion starts the Messages scripting program.
class StandInRunner final : public ProcessRunner {
public:
    // Holds the path of the script that replaces osascript; every other executable runs unchanged.
    explicit StandInRunner(std::string standIn) : standIn_(std::move(standIn)) {}

    // Only run() redirects, and only on an exact match with MessagesSender::osascriptPath. The
    // arguments and timeout are passed through untouched, so the script sees exactly what
    // osascript would.
    Task<Result> run(std::string executable, std::vector<std::string> arguments,
                     std::chrono::nanoseconds timeout) override {
        // In ARealSendOnThisComputer… standIn is osascriptPath itself, so this swap changes
        // nothing and the real, absent path is run.
        if (executable == MessagesSender::osascriptPath) executable = standIn_;
        return runner_.run(std::move(executable), std::move(arguments), timeout);
    }
    // Detached and quiet launches are never redirected; they go straight to the Linux runner.
    void launchDetached(std::string executable, std::vector<std::string> arguments) override {
        runner_.launchDetached(std::move(executable), std::move(arguments));
    }
    void launchQuietly(std::string executable, std::vector<std::string> arguments, Ended ended) override {
        runner_.launchQuietly(std::move(executable), std::move(arguments), std::move(ended));
    }

private:
    std::string standIn_;
    LinuxProcessRunner runner_;
};

// Builds a claimed job in the shape the service hands out. The attachments key is added only when
// files is non-empty, so a job without files has no such key at all. For example, the id "j1"
// gives the thread id "thread-j1".
Json job(const std::string& id, const std::string& kind, const std::string& body, std::vector<Json> files = {},
         const std::string& conversationRef = ref) {
    Json job{{"id", id},
             {"channelKind", kind},
             {"threadId", "thread-" + id},
             {"conversationRef", conversationRef},
             {"conversationName", "Kim"},
             {"body", body},
             {"waitingSeconds", 4},
             {"attempts", 1}};
    if (!files.empty()) job["attachments"] = std::move(files);
    return job;
}

// Attachment descriptor as it appears inside a job. Its filename is not the staged name: the first
// test stages the filename from serveFile's answer instead. sizeBytes is what the WhatsApp size
// check reads before any fetch, so the test passes 20971520 to have a video refused.
Json file(const std::string& id, const std::string& mimeType, std::int64_t sizeBytes = 5) {
    return {{"id", id}, {"filename", "not-used.bin"}, {"mimeType", mimeType}, {"sizeBytes", sizeBytes}};
}

// Result bodies as the companion posts them to resultPath; reports() compares them with these as
// Json.
Json sent() { return {{"ok", true}}; }
Json failed(const std::string& reason) { return {{"ok", false}, {"failureReason", reason}}; }

// For example, interrupted("Messages") names Messages as the app to check; the WhatsApp test
// passes "WhatsApp".
std::string interrupted(const std::string& app) {
    return "Tarvo stopped on this Mac while it was sending this. Check " + app +
           " to see whether it went before sending it again.";
}

class CompanionRelayTest : public CompanionTest {
protected:
    // Without a handOut, every claim gets an empty job list, so a run does nothing past the claim.
    // readableDatabase() runs here, before any companion is built.
    CompanionRelayTest() {
        service.answerJson("POST", claimPath, 200, {{"jobs", Json::array()}});
        readableDatabase();
    }

    // outgoingFolder and standIn are read when this is called, so a test that reassigns them must
    // do so before calling relaying(). The store argument replaces the fixture's defaults, and
    // chatDb replaces the Messages fixture's path, so a restart can be shown by building a second
    // companion over a copied settings folder.
    std::shared_ptr<RelayingCompanion> relaying(std::vector<std::string> channels = {"imessage", "sms", "whatsapp"},
                                                std::optional<fs::path> chatDb = std::nullopt,
                                                std::shared_ptr<SettingsStore> store = nullptr) {
        const ClientIdentity identity{"linux", 1, "1.0.0", "Test Mac", std::nullopt};
        auto client = std::make_shared<BrainClient>(service.baseURL(), identity,
                                                    BrainClient::Credentials{"access-1", "refresh-1", "device-9"},
                                                    std::make_shared<CurlHttpTransport>());
        return std::make_shared<RelayingCompanion>(
            Companion::Services{
                .defaults = store ? store : defaults,
                .chatDatabasePath = chatDb.value_or(messages->path()).string(),
                .whatsapp = whatsapp,
                .operatorPermissions = permissions,
                .operatorLink = link,
                .processRunner = std::make_shared<StandInRunner>(standIn),
                .outgoingFolder = outgoingFolder,
            },
            std::move(client), std::move(channels));
    }

    // Queues exactly one claim answer. After the next claim uses it, claims fall back to the empty
    // list again.
    void handOut(std::vector<Json> jobs) { service.queue("POST", claimPath, 200, Json{{"jobs", jobs}}.dump()); }

    // The attachment id goes into the path as given, so the test registers "a%3A1" for the job
    // file "a:1", which the companion requests percent-encoded. sizeBytes is the length of the raw
    // data, and the bytes are sent base64-encoded.
    void serveFile(const std::string& jobId, const std::string& attachmentId, const std::string& filename,
                   const std::string& data) {
        service.answerJson("GET", "/v1/relay/jobs/" + jobId + "/attachments/" + attachmentId, 200,
                           {{"id", attachmentId},
                            {"filename", filename},
                            {"mimeType", "application/octet-stream"},
                            {"sizeBytes", data.size()},
                            {"dataBase64", tarvo::Base64::encode(data)}});
    }

    static std::string resultPath(const std::string& jobId) { return "/v1/relay/jobs/" + jobId + "/result"; }

    // Starts a run and lets the clock go on until it has ended.
    void relayOnce(const std::shared_ptr<RelayingCompanion>& companion, std::chrono::seconds span = 120s) {
        spawn(companion->runRelayJobs());
        runFor(span);
    }

    // Moves the clock on a second at a time until `done` holds.
    void runUntil(const std::function<bool()>& done) {
        settle();
        for (int second = 0; second < 300 && !done(); ++second) runFor(1s);
        ASSERT_TRUE(done());
    }

    // Parses every body posted for the job, in order, whatever status the service answered. In the
    // abandoned-report test, five refused posts plus one accepted post give six entries.
    std::vector<Json> reports(const std::string& jobId) const {
        std::vector<Json> bodies;
        for (const auto& request : service.requests("POST", resultPath(jobId))) {
            bodies.push_back(Json::parse(request.body));
        }
        return bodies;
    }

    // "METHOD path" of every request, in order.
    Lines requestLines() const {
        Lines lines;
        for (const auto& request : service.requests()) lines.push_back(request.method + " " + request.path);
        return lines;
    }

    // The scripts the stand-in was given, in order.
    Lines scriptsRun() const {
        std::ifstream in(scripts, std::ios::binary);
        const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        Lines run;
        for (std::size_t start = 0; start < all.size();) {
            const std::size_t end = all.find('\0', start);
            run.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return run;
    }

    // One row per part that Messages wrote for the conversation, dated now.
    void messagesWrote(const std::string& conversation, const std::vector<std::pair<std::int64_t, bool>>& rows) {
        // try_emplace inserts only when the conversation is new, and added says whether the chat
        // row must still be created.
        auto [known, added] = chats.try_emplace(conversation, 0);
        if (added) known->second = messages->addChat({.chatIdentifier = conversation});
        const std::int64_t chat = known->second;
        for (const auto& [error, isSent] : rows) {
            messages->addMessage({.guid = "row-" + std::to_string(++rowCount),
                                  .chat = chat,
                                  .date = MessagesDatabaseFixture::nanoseconds(clock->date()),
                                  .isFromMe = true,
                                  .error = error,
                                  .isSent = isSent});
        }
    }

    // Keeps only the relay and claim lines, so the other log output of a run cannot change what
    // the tests compare.
    static Lines relayLines(const CapturedPlainLog& log) {
        Lines kept;
        for (const auto& line : log.lines()) {
            if (line.starts_with("tarvo: relay:") || line.starts_with("tarvo: claiming")) kept.push_back(line);
        }
        return kept;
    }

    // Each file is staged in its own folder named from the job id and the file's index, counted
    // from 1 in job order. Two files of one name therefore do not collide, as plan.pdf shows in
    // the first test.
    fs::path stagedPath(const std::string& jobId, int fileIndex, const std::string& filename) const {
        return outgoingFolder / std::string(tarvo::bundleIdentifier) / "outgoing" /
               tarvo::OutgoingFiles::folderName(jobId, fileIndex) / filename;
    }

    static std::string contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    FakeService service;
    // Tests may reassign this before relaying(). An empty path is what makes staging fail in the
    // fetch-or-stage test.
    fs::path outgoingFolder = folder / "runtime";
    fs::path scripts = folder / "scripts";
    // The script osascript is swapped for. It appends its second argument, the script text, plus a
    // NUL to the scripts file; tests that need more replace it before building a companion.
    std::string standIn = writeStandIn(folder / "osascript", "printf '%s\\0' \"$2\" >> '" + scripts.string() + "'");
    int rowCount = 0;
    // Maps a conversation to its chat row id, so messagesWrote adds one chat per conversation.
    std::map<std::string, std::int64_t> chats;
};

} // namespace

// j1 goes to another conversation with no files. j2 is an sms job with two files, and they are
// staged and sent before its words.
TEST_F(CompanionRelayTest, MessagesJobsRunTheirScriptsOneJobAfterTheOtherAndAreRecordedAndReported) {
    const std::string other = "+15550002";
    handOut({job("j1", "imessage", "On my way", {}, other),
             job("j2", "sms", "Here they are", {file("a:1", "image/jpeg"), file("a_1", "application/pdf")})});
    // Two ids that clean to one name, and two files of one name.
    serveFile("j2", "a%3A1", "plan.pdf", "JPEG!");
    // The ../ in the served filename does not reach the staged path, which ends in plan.pdf inside
    // the second file's folder.
    serveFile("j2", "a_1", "notes/../plan.pdf", "%PDF-");
    service.answer("POST", resultPath("j1"), 200, "{}");
    service.answer("POST", resultPath("j2"), 200, "{}");
    auto companion = relaying();
    CapturedPlainLog log;

    spawn(companion->runRelayJobs());
    // Waits for j1's only script before writing its row, so that the row is dated after j1's
    // hand-over.
    runUntil([&] { return scriptsRun().size() == 1; });
    messagesWrote(other, {{0, true}});
    // Four scripts: one for j1, then two files and the words for j2.
    runUntil([&] { return scriptsRun().size() == 4; });
    messagesWrote(ref, {{0, true}, {0, true}, {0, true}});
    runFor(60s);

    // The index follows job order, so the first file (JPEG data, served as plan.pdf) is index 1
    // and the second is index 2.
    const std::string photo = stagedPath("j2", 1, "plan.pdf").string();
    const std::string plan = stagedPath("j2", 2, "plan.pdf").string();
    // The boolean argument is false for the imessage job and true for both of the sms job's file
    // scripts and its words.
    EXPECT_EQ(scriptsRun(), (Lines{MessagesSender::script(other, "On my way", false, std::nullopt),
                                   MessagesSender::fileScript(ref, photo, true, std::nullopt),
                                   MessagesSender::fileScript(ref, plan, true, std::nullopt),
                                   MessagesSender::script(ref, "Here they are", true, std::nullopt)}));
    // j1's result is posted before any of j2's files is fetched: one job is confirmed and reported
    // before the next one starts.
    EXPECT_EQ(requestLines(), (Lines{"POST " + claimPath, "POST " + resultPath("j1"),
                                     "GET /v1/relay/jobs/j2/attachments/a%3A1", "GET /v1/relay/jobs/j2/attachments/a_1",
                                     "POST " + resultPath("j2")}));
    EXPECT_EQ(reports("j1"), (std::vector<Json>{sent()}));
    EXPECT_EQ(reports("j2"), (std::vector<Json>{sent()}));
    EXPECT_EQ(contents(photo), "JPEG!");
    EXPECT_EQ(contents(plan), "%PDF-");
    // A delivered job logs nothing. The only relay line is the file count of the job that had
    // files.
    EXPECT_EQ(relayLines(log), (Lines{"tarvo: relay: sending 2 file(s) with job j2"}));

    auto& ledger = companion->relaySends();
    // Each part handed to Messages leaves one ledger entry: j1's words, two files with empty text,
    // and j2's words make four.
    EXPECT_EQ(ledger.pending(), 4u);
    const auto now = clock->date();
    // Each claim takes one pending entry matching the conversation and the text. Files match the
    // empty text.
    EXPECT_TRUE(ledger.claim(other, "On my way", now, "m1"));
    EXPECT_TRUE(ledger.claim(ref, "", now, "m2"));
    EXPECT_TRUE(ledger.claim(ref, "", now, "m3"));
    EXPECT_TRUE(ledger.claim(ref, "Here they are", now, "m4"));
    // Both reports were accepted, so nothing is kept in the outbox under its key.
    EXPECT_EQ(defaults->object(RelayReportOutbox::key), std::nullopt);
}

TEST_F(CompanionRelayTest, ABlankMessagesBodyBesideAFileIsNotRecordedAsSent) {
    // Words of only blanks beside a file: only the file script runs and the words are never sent.
    handOut({job("j1", "imessage", " \n\t", {file("a1", "image/png")})});
    serveFile("j1", "a1", "chart.png", "PNG");
    service.answer("POST", resultPath("j1"), 200, "{}");
    auto companion = relaying();

    spawn(companion->runRelayJobs());
    runUntil([&] { return scriptsRun().size() == 1; });
    messagesWrote(ref, {{0, true}});
    runFor(60s);

    EXPECT_EQ(reports("j1"), (std::vector<Json>{sent()}));
    auto& ledger = companion->relaySends();
    // Only the file is recorded, so a second empty-text claim in that conversation finds nothing
    // to take.
    EXPECT_EQ(ledger.pending(), 1u);
    EXPECT_TRUE(ledger.claim(ref, "", clock->date(), "the-file"));
    EXPECT_FALSE(ledger.claim(ref, "", clock->date(), "a-file-kim-sent-herself"));
}

TEST_F(CompanionRelayTest, TheFilesThatWentBeforeAFailedOneAreRecordedAsSent) {
    // The second script fails, as Messages refusing the second file would.
    const fs::path count = folder / "count";
    // The counter file counts runs. The second run prints an error and exits 1, and every other
    // run succeeds.
    standIn = writeStandIn(folder / "osascript",
                           "n=$(cat '" + count.string() + "' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '" +
                               count.string() + "'; [ $n -ne 2 ] || { echo 'refused (-1700)' >&2; exit 1; }");
    // Three files: the first is sent, the second fails, and the third and the words are never
    // tried.
    handOut({job("j1", "imessage", "All three", {file("a1", "image/png"), file("a2", "image/png"),
                                                 file("a3", "image/png")})});
    for (const char* id : {"a1", "a2", "a3"}) serveFile("j1", id, "chart.png", "PNG");
    service.answer("POST", resultPath("j1"), 200, "{}");
    auto companion = relaying();

    relayOnce(companion);

    ASSERT_EQ(reports("j1").size(), 1u);
    EXPECT_EQ(reports("j1")[0]["ok"], false);
    auto& ledger = companion->relaySends();
    // Only the file sent before the failure is recorded.
    EXPECT_EQ(ledger.pending(), 1u);
    EXPECT_TRUE(ledger.claim(ref, "", clock->date(), "the-first-file"));
    EXPECT_FALSE(ledger.claim(ref, "All three", clock->date(), "words-never-sent"));
}

// WhatsApp is relayed even though Messages is unreadable, and it is then the only channel
// advertised.
TEST_F(CompanionRelayTest, ALinkedWhatsAppRelaysWhereMessagesCannotBeRead) {
    handOut({job("w1", "whatsapp", "Hello")});
    service.answer("POST", resultPath("w1"), 200, "{}");
    // The session answers every send with success and nothing more.
    whatsapp->answerSends({true, std::nullopt});
    auto companion = relaying({"imessage", "sms", "whatsapp"});
    companion->messagesUnreadable();

    relayOnce(companion);

    EXPECT_EQ(companion->state().advertisableChannels(), Lines{"whatsapp"});
    EXPECT_EQ(whatsapp->sends().size(), 1u);
    EXPECT_EQ(reports("w1"), (std::vector<Json>{sent()}));
}

TEST_F(CompanionRelayTest, WhatsAppJobsGoThroughTheSessionWithTheirFilesInMemory) {
    // w1 has blank words and two files. w2's video is too large. w3's kind differs in case from
    // "whatsapp".
    handOut({job("w1", "whatsapp", "  \n", {file("a1", "image/jpeg"), file("a2", "video/mp4")}),
             job("w2", "whatsapp", "Too big",
                 {file("b1", "image/png"), file("b2", "video/mp4; codecs=avc1", 20971520)}),
             job("w3", "WhatsApp", "Hello")});
    serveFile("w1", "a1", "beach.jpg", "JPEG");
    serveFile("w1", "a2", "waves.mp4", "MP4");
    for (const std::string id : {"w1", "w2", "w3"}) service.answer("POST", resultPath(id), 200, "{}");
    whatsapp->answerSends({true, std::nullopt});
    auto companion = relaying();
    CapturedPlainLog log;

    spawn(companion->runRelayJobs());
    runUntil([&] { return scriptsRun().size() == 1; });
    messagesWrote(ref, {{0, true}});
    runFor(60s);

    using Send = SimulatedWhatsAppSession::Send;
    // One session send for w1, holding the served bytes in memory rather than staged paths. The
    // words are kept as given, including blanks, and the conversation name travels with them.
    EXPECT_EQ(whatsapp->sends(), (std::vector<Send>{{ref,
                                                      "  \n",
                                                      {{"a1", "beach.jpg", "image/jpeg", "JPEG"},
                                                       {"a2", "waves.mp4", "video/mp4", "MP4"}},
                                                      "Kim"}}));
    EXPECT_EQ(reports("w1"), (std::vector<Json>{sent()}));
    // The refusal is computed for plain video/mp4, so the codecs parameter in the job's type does
    // not change it.
    const std::string tooBig = *tarvo::WhatsAppWeb::outgoingMediaRefusal(20971520, "video/mp4");
    EXPECT_EQ(reports("w2"), (std::vector<Json>{failed(tooBig)}));
    // w2 is refused before any of its files is fetched, even the small one.
    EXPECT_EQ(service.requests("GET", "/v1/relay/jobs/w2/attachments/b1").size(), 0u);
    // A kind that differs in case is a Messages job.
    EXPECT_EQ(scriptsRun(), (Lines{MessagesSender::script(ref, "Hello", false, std::nullopt)}));
    EXPECT_EQ(reports("w3"), (std::vector<Json>{sent()}));
    EXPECT_EQ(relayLines(log), (Lines{"tarvo: relay: sending 2 file(s) to whatsapp with job w1"}));

    auto& ledger = companion->relaySends();
    // w1's two files, recorded with empty text, plus w3's words make three. w1's blank words are
    // not recorded.
    EXPECT_EQ(ledger.pending(), 3u);
    EXPECT_TRUE(ledger.claim(ref, "", clock->date(), "m1"));
    EXPECT_TRUE(ledger.claim(ref, "", clock->date(), "m2"));
    EXPECT_TRUE(ledger.claim(ref, "Hello", clock->date(), "m3"));

    handOut({job("w4", "whatsapp", "Again")});
    service.answer("POST", resultPath("w4"), 200, "{}");
    // The session now reports a failed send. The report gives the fixed reason and adds no ledger
    // entry.
    whatsapp->answerSends({false, std::nullopt});
    relayOnce(companion);
    EXPECT_EQ(reports("w4"), (std::vector<Json>{failed("WhatsApp Web did not send it.")}));
    EXPECT_EQ(companion->relaySends().pending(), 0u);
}

// The page stamps what it sends while the send goes on; a send that took a while must still own
// the message it left.
TEST_F(CompanionRelayTest, AWhatsAppSendThatTakesAWhileStillOwnsTheMessagesItsPageStamped) {
    handOut({job("w1", "whatsapp", "On my way", {file("a1", "image/jpeg")})});
    serveFile("w1", "a1", "beach.jpg", "JPEG");
    service.answer("POST", resultPath("w1"), 200, "{}");
    // Each send takes 8 seconds on the test clock, so the claims below are dated inside the send.
    whatsapp->answerSends({true, std::nullopt}, 8s);
    auto companion = relaying();

    const auto began = clock->date();
    relayOnce(companion);
    ASSERT_EQ(reports("w1"), (std::vector<Json>{sent()}));

    auto& ledger = companion->relaySends();
    EXPECT_TRUE(ledger.claim(ref, "", began + 3s, "the-file"));
    EXPECT_TRUE(ledger.claim(ref, "On my way", began + 6s, "the-words"));
}

TEST_F(CompanionRelayTest, AFileThatCannotBeFetchedOrStagedFailsTheJobBeforeAnythingIsSent) {
    struct Case {
        std::string kind;
        int files;
        std::string outgoing;
        std::string reason;
    };
    const std::string cannotReach = "Tarvo did not accept the request.";
    // Each case gives the job's kind, its file count, the outgoing folder (empty for none) and the
    // expected reason. The failure names which file failed out of how many, so (3, 3, …) is the
    // last of three.
    const Case cases[] = {
        {"imessage", 3, "runtime", RelayFileFailure(3, 3, cannotReach).description()},
        {"whatsapp", 3, "runtime", RelayFileFailure(3, 3, cannotReach).description()},
        {"sms", 1, "runtime", RelayFileFailure(1, 1, cannotReach).description()},
        {"imessage", 1, "", RelayFileFailure(1, 1, "Something went wrong on this Mac.").description()},
    };
    whatsapp->answerSends({true, std::nullopt});
    // Job ids f1 to f4 keep each case's paths and requests apart within one fixture.
    int n = 0;
    for (const Case& c : cases) {
        const std::string id = "f" + std::to_string(++n);
        SCOPED_TRACE(id);
        std::vector<Json> files;
        for (int i = 1; i <= c.files; ++i) files.push_back(file(id + "-" + std::to_string(i), "image/png"));
        // The last file of a job with several is missing at the service; the one of a job
        // with a single file arrives but cannot be staged.
        for (int i = 1; i < c.files; ++i) serveFile(id, id + "-" + std::to_string(i), "f.png", "PNG");
        // A lone file is served only in the case with no outgoing folder. Otherwise the fetch
        // itself fails and the service's refusal becomes the reason.
        if (c.files == 1 && c.outgoing.empty()) serveFile(id, id + "-1", "f.png", "PNG");
        handOut({job(id, c.kind, "Look", files)});
        service.answer("POST", resultPath(id), 200, "{}");
        // Set before relaying(), which reads it. An empty path cannot be staged into.
        outgoingFolder = c.outgoing.empty() ? fs::path() : folder / c.outgoing;
        auto companion = relaying();
        CapturedTarvoLog named;
        CapturedPlainLog log;

        relayOnce(companion);

        EXPECT_EQ(reports(id), (std::vector<Json>{failed(c.reason)}));
        // The failing file is requested exactly once: a failed fetch is not retried within the
        // run.
        EXPECT_EQ(service.requests("GET", "/v1/relay/jobs/" + id + "/attachments/" + id + "-" + std::to_string(c.files))
                      .size(),
                  1u);
        // Exactly one named entry states the failure, and no plain log line mentions the job.
        ASSERT_EQ(named.entries().size(), 1u);
        EXPECT_EQ(named.entries()[0].text(), "relay job " + id + " failed — " + c.reason);
        EXPECT_THAT(log.lines(), Each(Not(HasSubstr("job " + id)))) << "one line says why";
        EXPECT_EQ(companion->relaySends().pending(), 0u);
    }
    // Fetching or staging ends the job before any script runs or any session send starts, in every
    // case.
    EXPECT_EQ(scriptsRun(), Lines{});
    EXPECT_EQ(whatsapp->sends().size(), 0u);
}

TEST_F(CompanionRelayTest, WhatMessagesWroteAfterTheHandOverDecidesTheReportAndTheLogLine) {
    struct Case {
        std::string name;
        bool withFile;
        std::vector<std::pair<std::int64_t, bool>> rows;
        Json report;
        Lines log;
    };
    // Each case lists the rows Messages writes after the hand-over, the report they should produce
    // and the relay log lines.
    const Case cases[] = {
        {"delivered", false, {{0, true}}, sent(), {}},
        {"refused",
         false,
         {{22, false}, {4, false}},
         failed(RelaySendConfirmation::refusalSentence({4, 22}, 2, 2)),
         {"tarvo: relay: job refused was REFUSED by Messages — 2 of 2 part(s), error 4, 22"}},
        {"partial",
         true,
         {{0, true}},
         failed("Messages sent 1 of 2 parts of this message and never wrote the rest. Open the conversation in "
                "Messages to see what arrived, and send the missing part again."),
         {"tarvo: relay: sending 1 file(s) with job partial",
          "tarvo: relay: job partial DID NOT FULLY SEND — Messages wrote 1 of 2 expected row(s) within 44s"}},
        {"unconfirmed",
         false,
         {{0, false}},
         sent(),
         {"tarvo: relay: job unconfirmed reported sent WITHOUT CONFIRMATION — Messages had written 1 of 1 row(s) and "
          "marked none of them sent or failed within 44s"}},
        {"unwritten",
         false,
         {},
         failed("Messages did not record this message, so it was not sent. Open the conversation in Messages and try "
                "again."),
         {"tarvo: relay: job unwritten DID NOT SEND — Messages wrote none of 1 expected row(s); the conversation could "
          "not be addressed"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh conversation per case, so earlier cases' rows cannot count. For example, the
        // first case uses +15550002001.
        const std::string conversation = "+1555000200" + std::to_string(++n);
        std::vector<Json> files;
        if (c.withFile) {
            files.push_back(file("p1", "image/png"));
            serveFile(c.name, "p1", "p.png", "PNG");
        }
        handOut({job(c.name, "imessage", "Hi", files, conversation)});
        service.answer("POST", resultPath(c.name), 200, "{}");
        auto companion = relaying();
        // The scripts file accumulates across cases, so the wait counts from its current size.
        const std::size_t before = scriptsRun().size();
        CapturedPlainLog log;

        spawn(companion->runRelayJobs());
        runUntil([&] { return scriptsRun().size() == before + (c.withFile ? 2 : 1); });
        messagesWrote(conversation, c.rows);
        runFor(60s);

        EXPECT_EQ(reports(c.name), (std::vector<Json>{c.report}));
        EXPECT_EQ(relayLines(log), c.log);
    }

    handOut({job("unobservable", "imessage", "Hi")});
    service.answer("POST", resultPath("unobservable"), 200, "{}");
    // This path does not exist, so there is no database in which to confirm the send. The job is
    // reported sent and the log gives the reason.
    const fs::path missing = folder / "missing.db";
    auto companion = relaying({"imessage"}, missing);
    CapturedPlainLog log;
    relayOnce(companion);
    EXPECT_EQ(reports("unobservable"), (std::vector<Json>{sent()}));
    EXPECT_EQ(relayLines(log),
              (Lines{"tarvo: relay: job unobservable reported sent, delivery NOT observable here — " +
                     tarvo::ChatDatabase::Failure::notFound(missing.string()).description()}));
}

TEST_F(CompanionRelayTest, AnAbandonedReportIsKeptReportedFirstNextTimeAndAnsweredWhenTheJobComesBack) {
    handOut({job("j1", "imessage", "See you at 6")});
    // Five refusals answer the first run's five posts. The standing 200 answers the post in the
    // next run.
    for (int i = 0; i < 5; ++i) service.queue("POST", resultPath("j1"), 500, R"({"code":"down","message":"busy"})");
    service.answer("POST", resultPath("j1"), 200, "{}");
    auto companion = relaying({"imessage"}, folder / "missing.db");
    CapturedPlainLog log;

    relayOnce(companion);
    const RelayReportOutbox outbox(defaults);
    // The report that was not accepted is kept in the settings store, marked as still retrying.
    ASSERT_EQ(outbox.entries().size(), 1u);
    EXPECT_EQ(outbox.entries()[0].report, tarvo::RelayJobReport::sent());
    EXPECT_TRUE(outbox.entries()[0].retrying);

    // The same job is handed out again. It is answered from the outbox, and the third run only
    // claims.
    handOut({job("j1", "imessage", "See you at 6")});
    relayOnce(companion);
    relayOnce(companion);

    // One script in all: the job handed out again is not sent a second time.
    EXPECT_EQ(scriptsRun().size(), 1u);
    EXPECT_EQ(reports("j1"), std::vector<Json>(6, sent()));
    EXPECT_EQ(requestLines(), (Lines{"POST " + claimPath, "POST " + resultPath("j1"), "POST " + resultPath("j1"),
                                     "POST " + resultPath("j1"), "POST " + resultPath("j1"),  //
                                     "POST " + resultPath("j1"), "POST " + claimPath, "POST " + resultPath("j1"),
                                     "POST " + claimPath}));
    ASSERT_EQ(outbox.entries().size(), 1u);
    // Once the service accepts the kept report, it stays in the outbox but is no longer retried.
    EXPECT_FALSE(outbox.entries()[0].retrying);
    const Lines lines = relayLines(log);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "tarvo: relay: job j1 was handed out again — reporting its kept result (sent) instead of "
                         "sending it a second time"),
              1);
}

TEST_F(CompanionRelayTest, AKeptResultIsPostedAgainNextRunUnlessTheServiceRefusedItForGood) {
    struct Case {
        int status;
        std::string code;
        bool forGood;
    };
    // 400, 403, 404, 409 and 422 refuse the report for good. The others leave it to be posted
    // again on the next run.
    const Case cases[] = {
        {400, "bad_request", true}, {403, "forbidden", true},    {404, "not_found", true},
        {409, "conflict", true},    {422, "invalid", true},
        // A sign-in, a wait, a busy or broken service: it may take the report later.
        {401, "unauthorized", false}, {408, "timeout", false},    {429, "slow_down", false},
        {500, "internal", false},     {502, "bad_gateway", false}, {503, "unavailable", false},
    };
    // A refused token is renewed and the request sent once more, so a 401 answers both.
    const auto posts = [](const Case& c) -> std::size_t { return c.status == 401 ? 2 : 1; };
    const auto id = [](const Case& c) { return "j" + std::to_string(c.status); };
    // A 401 leads to this refresh, after which the post is sent once more with the new token.
    service.answerJson("POST", "/v1/auth/refresh", 200, {{"accessToken", "access-2"}, {"refreshToken", "refresh-2"}});
    Json kept = Json::object();
    for (const Case& c : cases) {
        // Writes an outbox entry straight into the settings store under each job's id, already
        // marked as retrying.
        kept[id(c)] = {{"ok", false}, {"failureReason", "No."}, {"keptAt", "2024-01-01T00:00:00.000Z"},
                       {"retrying", true}};
        // One refusal per post the first run will make: two for a 401, one otherwise. After that
        // the standing 200 accepts.
        for (std::size_t post = 0; post < posts(c); ++post) {
            service.queue("POST", resultPath(id(c)), c.status, Json{{"code", c.code}, {"message", "No"}}.dump());
        }
        service.answer("POST", resultPath(id(c)), 200, "{}");
    }
    defaults->set(kept, RelayReportOutbox::key);
    auto companion = relaying();
    CapturedPlainLog log;
    const RelayReportOutbox outbox(defaults);

    relayOnce(companion);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ASSERT_TRUE(outbox.find(id(c)));
        // After one run, only the reports refused for good have stopped retrying.
        EXPECT_EQ(outbox.find(id(c))->retrying, !c.forGood);
    }
    relayOnce(companion);

    const Lines lines = relayLines(log);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Reports refused for good are not posted again on the second run; the others are posted
        // once more and accepted.
        EXPECT_EQ(service.requests("POST", resultPath(id(c))).size(), posts(c) + (c.forGood ? 0u : 1u));
        ASSERT_TRUE(outbox.find(id(c)));
        EXPECT_FALSE(outbox.find(id(c))->retrying);
        const std::string line =
            c.forGood ? "tarvo: relay: job " + id(c) + " result (failed) refused by the brain — http " +
                            std::to_string(c.status) + " " + c.code +
                            ". Kept only to answer for the job if it is handed out again."
                      : "tarvo: relay: job " + id(c) + " result (failed) reported from the outbox";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << ::testing::PrintToString(lines);
    }
    // Exactly one relay line per case: a failed retry logs no relay line, only its final outcome
    // does.
    EXPECT_EQ(lines.size(), std::size(cases));
}

TEST_F(CompanionRelayTest, ACompanionLetGoDuringAJobStillReportsIt) {
    handOut({job("j1", "imessage", "Running late")});
    service.answer("POST", resultPath("j1"), 200, "{}");
    auto companion = relaying({"imessage"}, folder / "missing.db");
    // A weak pointer watches whether the running job alone keeps the companion alive.
    const std::weak_ptr<RelayingCompanion> weak = companion;

    spawn(companion->runRelayJobs());
    runUntil([&] { return scriptsRun().size() == 1; });
    // The test drops its own pointer after the hand-over. The run still holds the companion until
    // it has reported.
    companion.reset();
    EXPECT_FALSE(weak.expired());
    runFor(60s);

    EXPECT_EQ(reports("j1"), (std::vector<Json>{sent()}));
    EXPECT_TRUE(weak.expired());
}

TEST_F(CompanionRelayTest, AProgramThatEndsDuringTheHandOverLeavesAReportAndNeverSendsTheJobAgain) {
    const fs::path settings = folder / "settings";
    const fs::path atHandOver = folder / "at-hand-over";
    fs::create_directories(atHandOver);
    // The stand-in keeps the settings file as the program would have left it, had it ended now.
    standIn = writeStandIn(folder / "osascript-copying",
                           "cp '" + (settings / "settings.json").string() + "' '" + atHandOver.string() +
                               "/settings.json'\nprintf '%s\\0' \"$2\" >> '" + scripts.string() + "'");
    handOut({job("j1", "imessage", "Running late")});
    service.answer("POST", resultPath("j1"), 200, "{}");
    const fs::path missing = folder / "missing.db";
    relayOnce(relaying({"imessage"}, missing, std::make_shared<FileSettingsStore>(settings)));

    handOut({job("j1", "imessage", "Running late")});
    // Restarted from the hand-over copy, the companion reports the job as interrupted at once, and
    // again when the job is handed out.
    auto restarted = relaying({"imessage"}, missing, std::make_shared<FileSettingsStore>(atHandOver));
    relayOnce(restarted);

    EXPECT_EQ(scriptsRun().size(), 1u);
    const Json unknown = failed(interrupted("Messages"));
    EXPECT_EQ(reports("j1"), (std::vector<Json>{sent(), unknown, unknown}));
    // The post made before the second claim is the interrupted report from the copied settings.
    // The last post answers the job handed out again.
    EXPECT_EQ(requestLines(), (Lines{"POST " + claimPath, "POST " + resultPath("j1"), "POST " + resultPath("j1"),
                                     "POST " + claimPath, "POST " + resultPath("j1")}));
}

// The program ends while the page sends; at the next start the page cannot show the conversation
// (not linked, still loading, or the chat will not open: the session has nothing to say), so
// nobody can tell whether the words went.
TEST_F(CompanionRelayTest, AWhatsAppSendCutOffWhoseConversationTheNextStartCannotReadIsReportedInterrupted) {
    const fs::path settings = folder / "settings";
    const fs::path atHandOver = folder / "at-hand-over";
    fs::create_directories(atHandOver);
    handOut({job("w1", "whatsapp", "On my way")});
    service.answer("POST", resultPath("w1"), 200, "{}");
    // Each send takes 60 seconds, so at 5 seconds the send is still going when the settings are
    // copied.
    whatsapp->answerSends({true, std::nullopt}, 60s);
    const auto first = relaying({"whatsapp"}, std::nullopt, std::make_shared<FileSettingsStore>(settings));
    spawn(first->runRelayJobs());
    runFor(5s);
    ASSERT_EQ(whatsapp->sends().size(), 1u);
    // The settings file as the program left it, had it ended now.
    fs::copy_file(settings / "settings.json", atHandOver / "settings.json");
    runFor(120s);
    ASSERT_EQ(reports("w1"), (std::vector<Json>{sent()}));

    // From now on the session has nothing to say about any conversation, so the restart cannot
    // tell whether the words went.
    whatsapp->settle(std::nullopt);
    handOut({job("w1", "whatsapp", "On my way")});
    relayOnce(relaying({"whatsapp"}, std::nullopt, std::make_shared<FileSettingsStore>(atHandOver)));

    // Still one send: the restart reports the job as interrupted and does not send it again.
    EXPECT_EQ(whatsapp->sends().size(), 1u);
    const Json unknown = failed(interrupted("WhatsApp"));
    EXPECT_EQ(reports("w1"), (std::vector<Json>{sent(), unknown, unknown}));
}

TEST_F(CompanionRelayTest, JobsClaimedBehindTheOneBeingSentWhenTheProgramEndsAreReportedNotSent) {
    const fs::path settings = folder / "settings";
    const fs::path atHandOver = folder / "at-hand-over";
    fs::create_directories(atHandOver);
    // The settings file as the program left it when it ended at the first hand-over.
    standIn = writeStandIn(folder / "osascript-copying",
                           "[ -e '" + atHandOver.string() + "/settings.json' ] || cp '" +
                               (settings / "settings.json").string() + "' '" + atHandOver.string() +
                               "/settings.json'\nprintf '%s\\0' \"$2\" >> '" + scripts.string() + "'");
    handOut({job("j1", "imessage", "One"), job("j2", "imessage", "Two"), job("j3", "imessage", "Three")});
    for (const char* id : {"j1", "j2", "j3"}) service.answer("POST", resultPath(id), 200, "{}");
    const fs::path missing = folder / "missing.db";
    relayOnce(relaying({"imessage"}, missing, std::make_shared<FileSettingsStore>(settings)));
    ASSERT_EQ(scriptsRun().size(), 3u);

    // Restarted from the copy made at j1's hand-over, when j2 and j3 were claimed but not yet
    // begun.
    relayOnce(relaying({"imessage"}, missing, std::make_shared<FileSettingsStore>(atHandOver)));

    const Json notSent = failed("Tarvo stopped on this Mac before it began sending this, so nothing went out. Send "
                                "it again if it should go.");
    EXPECT_EQ(reports("j1"), (std::vector<Json>{sent(), failed(interrupted("Messages"))}));
    // Jobs that had not begun get the not-sent reason rather than the check-the-app one given to
    // j1.
    EXPECT_EQ(reports("j2"), (std::vector<Json>{sent(), notSent}));
    EXPECT_EQ(reports("j3"), (std::vector<Json>{sent(), notSent}));
    EXPECT_EQ(scriptsRun().size(), 3u);
}

// No osascript here: nothing was sent, and the report says why rather than asking to check.
TEST_F(CompanionRelayTest, ARealSendOnThisComputerFailsSayingTheSenderIsMissing) {
    handOut({job("j1", "imessage", "Hello")});
    service.answer("POST", resultPath("j1"), 200, "{}");
    // The real osascript path, which does not exist here, so StandInRunner's swap changes nothing.
    standIn = MessagesSender::osascriptPath;
    ASSERT_FALSE(fs::exists(standIn));
    auto companion = relaying();
    CapturedTarvoLog named;
    CapturedPlainLog log;

    relayOnce(companion);

    const std::string why =
        "Tarvo cannot send through Messages on this computer: /usr/bin/osascript is not on it, so nothing was sent.";
    EXPECT_EQ(reports("j1"), (std::vector<Json>{failed(why)}));
    std::vector<std::string> failures;
    for (const LogEntry& entry : named.entries()) {
        // Keeps only the named entries that mention a failure, so other entries do not affect the
        // check.
        if (entry.text().find("failed") != std::string::npos) failures.push_back(entry.text());
    }
    EXPECT_EQ(failures, (std::vector<std::string>{"relay job j1 failed — " + why}));
    EXPECT_THAT(log.lines(), Each(Not(HasSubstr("job j1")))) << "one line says why";
    // Nothing was handed to Messages, so no ledger entry is left and no report is kept.
    EXPECT_EQ(companion->relaySends().pending(), 0u);
    EXPECT_EQ(defaults->object(RelayReportOutbox::key), std::nullopt);
}

TEST_F(CompanionRelayTest, ARunEndsEarlyWithoutChannelsOrJobsAndNotesAFailedClaim) {
    const fs::path staging = outgoingFolder / std::string(tarvo::bundleIdentifier) / "outgoing";
    for (const std::string name : {"old-1", "old-2"}) {
        fs::create_directories(staging / name);
        // Two staged folders dated 601 seconds before the test clock.
        fs::last_write_time(staging / name, std::chrono::file_clock::from_sys(clock->date() - 601s));
    }
    // Owner-only permissions on both levels of the staging tree, so the run's removal works on
    // them.
    fs::permissions(outgoingFolder / std::string(tarvo::bundleIdentifier), fs::perms::owner_all);
    fs::permissions(staging, fs::perms::owner_all);
    CapturedPlainLog log;

    // No channels enabled, then only Messages channels while Messages is unreadable: neither run
    // claims nor removes staged folders.
    relayOnce(relaying({}));
    const auto unreadable = relaying({"imessage", "sms"});
    unreadable->messagesUnreadable();
    relayOnce(unreadable);
    EXPECT_EQ(requestLines(), Lines{});
    EXPECT_TRUE(fs::exists(staging / "old-1"));

    // The first run that claims also removes the old staged folders and logs how many it removed.
    relayOnce(relaying());
    // The next claim is refused. The run logs the failed claim and does nothing else.
    service.queue("POST", claimPath, 500, R"({"code":"down","message":"The relay is resting"})");
    relayOnce(relaying());

    EXPECT_EQ(requestLines(), (Lines{"POST " + claimPath, "POST " + claimPath}));
    EXPECT_FALSE(fs::exists(staging / "old-1"));
    ASSERT_EQ(relayLines(log).size(), 2u);
    EXPECT_EQ(relayLines(log)[0], "tarvo: relay: removed 2 staged outgoing file(s)");
    EXPECT_TRUE(relayLines(log)[1].starts_with("tarvo: claiming relay jobs failed: ")) << relayLines(log)[1];
}
