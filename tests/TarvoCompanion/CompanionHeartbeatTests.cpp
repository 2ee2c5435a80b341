/*
 * Tests the companion's heartbeat: the body it posts to the relay heartbeat endpoint, how each
 * member of the answer is applied, that a failed beat changes nothing, that no request goes out
 * without a client, and the running schedule. HeartbeatTest builds a HeartbeatCompanion whose
 * other passes do nothing and gives it a BrainClient aimed at a FakeService over a curl transport.
 * Each case queues a scripted answer, runs one heartbeat to completion on the test loop, then
 * reads back the bodies the fake service recorded, the captured log and the store's list of
 * written keys. CountingSettingsStore wraps a real settings file, so a test can check which keys a
 * beat wrote and also reload that file afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CompanionTest.h"
#include "Platform/Curl/CurlHttpTransport.h"
#include "Support/CapturedPlainLog.h"
#include "Support/FakeService.h"
#include "Support/RefusingPort.h"
#include "TarvoBase/FileSettingsStore.h"
#include "TarvoBase/Spawn.h"

using namespace std::chrono_literals;
using tarvo::BrainClient;
using tarvo::ChatDatabaseCaptureReport;
using tarvo::Companion;
using tarvo::CompanionSettings;
using tarvo::CompanionState;
using tarvo::FileSettingsStore;
using tarvo::Json;
using tarvo::MacHardware;
using tarvo::MacKind;
using tarvo::MacPermissionMode;
using tarvo::SettingsStore;
using tarvo::SimulatedOperatorPermissions;
using tarvo::Task;
using tarvo::testing::CapturedPlainLog;
using tarvo::testing::CompanionTest;
using tarvo::testing::FakeService;
using tarvo::testing::RefusingPort;
using tarvo::testing::ScriptedAnswer;
using Lines = std::vector<std::string>;

namespace {

// Queued answers and recorded requests are both looked up by this path, so every helper below
// agrees on the one endpoint.
constexpr const char* heartbeatPath = "/v1/relay/heartbeat";
// Upper case on purpose: the fixture stores it under TarvoInstallId, and the body test expects it
// back in lower case, which shows the heartbeat lowers it before sending.
const std::string installId = "5A0C8D2E-6F1B-4C3A-9D7E-2B4F6A8C0E1D";

// A real settings file that remembers which keys were written to it.
class CountingSettingsStore final : public SettingsStore {
public:
    explicit CountingSettingsStore(std::filesystem::path folder) : file_(std::move(folder)) {}

    std::optional<Json> object(std::string_view forKey) const override { return file_.object(forKey); }
    void set(std::optional<Json> value, std::string_view forKey) override {
        // The key is recorded before the write is passed on, and for every call, including one
        // whose value is empty; tests clear writes just before a beat so it holds only that beat's
        // keys, in call order.
        writes.emplace_back(forKey);
        file_.set(std::move(value), forKey);
    }

    Lines writes;

private:
    FileSettingsStore file_;
};

// The companion with its own heartbeat, signed in to the loopback service; every other pass
// does nothing.
class HeartbeatCompanion final : public Companion {
public:
    // The brain may be null, because make can be asked for no client; that is how the
    // skipped-heartbeat test gets a companion that is not signed in.
    HeartbeatCompanion(Services services, std::shared_ptr<BrainClient> brain)
        : Companion(std::move(services)), brain_(std::move(brain)) {}

    std::shared_ptr<BrainClient> client() override { return brain_; }
    // Sign-in, relay jobs and every capture pass are no-ops, so the only network traffic a test
    // sees comes from heartbeat.
    void beginSignIn() override {}
    Task<void> runRelayJobs() override { co_return; }
    Task<void> capture() override { co_return; }
    Task<void> captureWhatsApp() override { co_return; }
    Task<void> captureRecentFirst(std::shared_ptr<BrainClient>, std::string) override { co_return; }

    // Signed in, with Messages readable and these kinds chosen.
    void advertise(std::vector<std::string> kinds) {
        // Sets the state directly rather than going through sign-in or permission checks, which
        // are stubbed out here.
        state_.signIn = CompanionState::SignIn::signedIn("ana@example.com");
        state_.canReadMessages = true;
        state_.enabledChannels = std::move(kinds);
    }
    CompanionState& editableState() { return state_; }
    std::optional<CaptureReport>& lastCapture() { return lastCapture_; }
    ChatDatabaseCaptureReport& chatDbReport() { return chatDbReport_; }

    Lines endedSessions;

protected:
    // Records the reason instead of ending anything; the failure test expects exactly one reason,
    // and only when token renewal was refused.
    void endSession(const std::string& reason) override { endedSessions.push_back(reason); }

private:
    std::shared_ptr<BrainClient> brain_;
};

class HeartbeatTest : public CompanionTest {
protected:
    // Written before any test body runs, so every heartbeat has an install id to put in its device
    // object.
    HeartbeatTest() { store->set(Json(installId), "TarvoInstallId"); }

    // By default the client talks to the fake service with fixed credentials; a baseURL aims it
    // elsewhere, such as a closed port, and withClient false passes a null client.
    std::shared_ptr<HeartbeatCompanion> make(std::optional<std::string> baseURL = {}, bool withClient = true) {
        std::shared_ptr<BrainClient> brain;
        if (withClient) {
            brain = std::make_shared<BrainClient>(baseURL.value_or(service.baseURL()),
                                                  tarvo::ClientIdentity{"macos", 1234, "1.2.3", "Test Mac", {}},
                                                  BrainClient::Credentials{"access-1", "refresh-1", "device-9"},
                                                  std::make_shared<tarvo::CurlHttpTransport>());
        }
        // The last test expects the Messages database to be found unreadable through the chat
        // database path given here.
        return std::make_shared<HeartbeatCompanion>(
            Companion::Services{
                .defaults = store,
                .chatDatabasePath = (folder / "missing-chat.db").string(),
                .whatsapp = whatsapp,
                .operatorPermissions = permissions,
                .operatorLink = link,
                .notificationCenter = centre,
                .badge = badge,
            },
            std::move(brain));
    }

    // Runs the heartbeat coroutine on the fixture's loop until it finishes, so the assertions
    // after a beat see everything it did; work it posts for later is flushed with settle.
    void beat(HeartbeatCompanion& companion) { tarvo::runUntilDone(loop, companion.heartbeat()); }

    // Queues one answer with status 200 for the next heartbeat post; a case that never beats would
    // leave it queued for the next case.
    void answer(const Json& body) { service.queue("POST", heartbeatPath, ScriptedAnswer{200, body.dump()}); }

    // A well-formed answer with these members besides the two it always has.
    static Json answerWith(const Json& members) {
        // channels and waitingJobs are the members the companion needs to accept an answer; the
        // failure test shows that channels alone is not understood.
        Json body{{"channels", Json::array()}, {"waitingJobs", 0}};
        // Members that are not an object, such as the null of an empty initialiser, are ignored;
        // otherwise they are merged over the base, so answerWith({{"needsYou", 2}}) gives channels
        // [], waitingJobs 0 and needsYou 2.
        if (members.is_object()) body.update(members);
        return body;
    }

    std::vector<Json> bodiesSent() const {
        std::vector<Json> bodies;
        // Bodies come back in the order they were posted, each parsed as JSON.
        for (const auto& request : service.requests("POST", heartbeatPath)) bodies.push_back(Json::parse(request.body));
        return bodies;
    }

    FakeService service;
    // The same config folder is reopened later with a plain FileSettingsStore to prove channel ids
    // reached the file.
    std::shared_ptr<CountingSettingsStore> store = std::make_shared<CountingSettingsStore>(folder / "config");
};

// Keeps the matching lines in their original order, so a test can assert on the sequence of one
// kind of log line.
Lines linesContaining(const Lines& lines, const std::string& part) {
    Lines found;
    for (const auto& line : lines) {
        if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
}

} // namespace

TEST_F(HeartbeatTest, BodyCarriesTheCompanionsValuesWithEachOptionalObjectAbsentOrPresent) {
    // The prefix is 25 characters, so this reason is 215 long and the expected body holds only its
    // first 200.
    const std::string longReason = "Messages cannot be read: " + std::string(190, 'x');
    // The thirteen counts are positional; reportWire names each in the same order, so a field sent
    // under the wrong wire name breaks the match.
    Companion::CaptureReport report{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, "read"};
    const Json reportWire{{"chatsInList", 1},
                          {"changedChats", 2},
                          {"openedChats", 3},
                          {"unopenableChats", 4},
                          {"rowsWithoutTarget", 5},
                          {"noPressTarget", 6},
                          {"neverSelected", 7},
                          {"openedEmpty", 8},
                          {"raced", 9},
                          {"nonConversationRows", 10},
                          {"rowsWithoutChatId", 11},
                          {"sharedKeyRows", 12},
                          {"skipped", 13},
                          {"stage", "read"}};
    Json stagelessWire = reportWire;
    // A report without a stage still sends the stage key, as null; the size check below confirms
    // it is not dropped.
    stagelessWire["stage"] = nullptr;
    const tarvo::OperatorCaps caps{.enabled = true, .displayCount = 1};
    const Json lowerId = Json("5a0c8d2e-6f1b-4c3a-9d7e-2b4f6a8c0e1d");

    // With nothing to report, capture, operator and chatDb are left out, blockedReason is null
    // rather than absent, and a default MacHardware leaves only the install id in device.
    const Json bare{{"channels", Json::array()},
                    {"blockedReason", nullptr},
                    {"device", {{"installId", lowerId}}},
                    {"nudgeNotices", true}};
    const Json full{{"channels", {"imessage", "sms", "whatsapp"}},
                    {"blockedReason", longReason.substr(0, 200)},
                    {"capture", reportWire},
                    {"operator", caps.wire()},
                    {"chatDb", {{"stage", "read"}, {"failure", nullptr}, {"completedAgoSeconds", 90}}},
                    {"device",
                     {{"installId", lowerId},
                      {"hardwareModel", "Mac14,2"},
                      {"modelName", "MacBook Air (M2, 2022)"},
                      {"kind", "macbook_air"}}},
                    {"nudgeNotices", true}};
    Json fullWithoutStage = full;
    fullWithoutStage["capture"] = stagelessWire;

    struct Case {
        const char* name;
        bool everything;
        std::optional<std::string> stage;
        // A reference into the locals above, which outlive the loop that reads the cases.
        const Json& body;
    };
    const Case cases[] = {
        {"nothing to report", false, std::nullopt, bare},
        {"every object present", true, "read", full},
        {"a capture without a stage", true, std::nullopt, fullWithoutStage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaced before make so the new companion is built with this hardware; each case also
        // gets a fresh companion.
        permissions = std::make_shared<SimulatedOperatorPermissions>(
            c.everything ? MacHardware{"Mac14,2", "MacBook Air (M2, 2022)", MacKind::macBookAir, true} : MacHardware{});
        auto companion = make();
        if (c.everything) {
            companion->advertise({"imessage", "sms", "whatsapp"});
            companion->editableState().blockedReason = longReason;
            report.stage = c.stage;
            companion->lastCapture() = report;
            permissions->read(caps);
            companion->chatDbReport().finished(ChatDatabaseCaptureReport::Loop::backlog, 3, clock->date() - 90s);
        }
        answer(answerWith({}));
        beat(*companion);

        // Uses the last body, since the fake service keeps requests from earlier cases.
        const Json sent = bodiesSent().back();
        EXPECT_EQ(sent, c.body);
        if (c.everything) {
            // Fourteen keys means none were added or dropped beyond the ones compared above.
            EXPECT_EQ(sent["capture"].size(), 14u);
        }
    }
}

TEST_F(HeartbeatTest, AnswersAreAppliedMemberByMember) {
    // Used to push needsYou plus followUpCount past the largest int64; the expected badge shows
    // the total saturates rather than wrapping.
    constexpr std::int64_t largest = INT64_MAX;
    const Json nudge{{"turnId", "0F8FAD5B-D9CB-469F-A165-70867728950E"}, {"title", "Reply?"}, {"body", "Ana wrote"}};
    const std::string okNothing = "tarvo: heartbeat ok, advertising nothing";
    const std::string dropped = " with no connected channel on this account — those messages are being dropped. "
                                "Connect it in Settings.";
    // What the companion shows once the answer is applied.
    struct Applied {
        std::optional<std::string> badge{};
        std::optional<std::int64_t> heard{};
        std::optional<MacPermissionMode> mode{};
        Lines unconnected{};
        Lines log{};
        std::size_t notices = 0;
    };
    struct Case {
        const char* name;
        // Of the answer, besides the two members it always has.
        Json members;
        std::vector<std::string> advertised;
        std::optional<std::string> badgeBefore;
        Applied applied;
    };
    // Badge changes are logged only when the label actually changes, a count that is absent is
    // taken as zero, a negative count is taken as zero, and a mode in another letter case ends the
    // same as no mode at all.
    const Case cases[] = {
        {"bare answer", {}, {}, "3", {.badge = "3", .log = {okNothing}}},
        {"needs you alone", {{"needsYou", 2}}, {}, std::nullopt,
         {.badge = "2", .heard = 2, .log = {"tarvo: dock badge none -> 2 (2 waiting, 0 follow-ups)", okNothing}}},
        {"both zero", {{"needsYou", 0}, {"followUpCount", 0}}, {}, "3",
         {.heard = 0, .log = {"tarvo: dock badge 3 -> none (0 waiting, 0 follow-ups)", okNothing}}},
        {"zero under no badge", {{"followUpCount", 0}}, {}, std::nullopt, {.heard = 0, .log = {okNothing}}},
        {"the total already shown", {{"needsYou", 1}, {"followUpCount", 1}}, {}, "2",
         {.badge = "2", .heard = 2, .log = {okNothing}}},
        {"a negative count reads as none", {{"needsYou", -4}, {"followUpCount", 3}}, {}, std::nullopt,
         {.badge = "3", .heard = 3, .log = {"tarvo: dock badge none -> 3 (0 waiting, 3 follow-ups)", okNothing}}},
        {"a total past the largest integer stays at it", {{"needsYou", largest}, {"followUpCount", 5}}, {},
         std::nullopt,
         {.badge = "9223372036854775807",
          .heard = largest,
          .log = {"tarvo: dock badge none -> 9223372036854775807 (9223372036854775807 waiting, 5 follow-ups)",
                  okNothing}}},
        {"mode auto_read", {{"macPermissionMode", "auto_read"}}, {}, std::nullopt,
         {.mode = MacPermissionMode::autoRead, .log = {okNothing}}},
        {"mode auto", {{"macPermissionMode", "auto"}}, {}, std::nullopt,
         {.mode = MacPermissionMode::auto_, .log = {okNothing}}},
        {"mode in another letter case", {{"macPermissionMode", "Ask"}}, {}, std::nullopt, {.log = {okNothing}}},
        {"nudge", {{"nudge", nudge}}, {}, std::nullopt, {.log = {okNothing}, .notices = 1}},
        {"one of two kinds connected",
         {{"channelIds", {{"whatsapp", "wa-1"}}}, {"unmatched", {"imessage", "sms"}}},
         {"imessage", "whatsapp"},
         std::nullopt,
         {.unconnected = {"imessage"},
          .log = {"tarvo: learned channel ids for whatsapp",
                  "tarvo: advertising imessage" + dropped + " The account has no row at all for imessage, sms.",
                  "tarvo: heartbeat ok, advertising imessage, whatsapp"}}},
        {"unmatched present but empty",
         {{"channelIds", {{"sms", "sms-1"}}}, {"unmatched", Json::array()}},
         {"imessage", "sms"},
         std::nullopt,
         {.unconnected = {"imessage"},
          .log = {"tarvo: learned channel ids for sms", "tarvo: advertising imessage" + dropped,
                  "tarvo: heartbeat ok, advertising imessage, sms"}}},
        {"no ids while advertising",
         {{"channelIds", Json::object()}},
         {"imessage", "sms"},
         std::nullopt,
         {.log = {"tarvo: heartbeat named no channel ids while advertising imessage, sms — leaving the previous "
                  "state alone rather than reporting every channel as dropped",
                  "tarvo: heartbeat ok, advertising imessage, sms"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Notifications from earlier cases would otherwise be counted against this one.
        centre->added.clear();
        badge->setLabel(c.badgeBefore);
        permissions->permissionMode = MacPermissionMode::ask;
        auto companion = make();
        companion->advertise(c.advertised);
        // Seeded before settle, so each case starts from the same unconnected list whatever its
        // answer does to it.
        companion->editableState().unconnectedChannels = {"sms"};
        settle();
        answer(answerWith(c.members));
        // Captured only after setup, so the expected log holds just the lines this beat and its
        // follow-up work wrote.
        CapturedPlainLog log;
        beat(*companion);
        settle();

        EXPECT_EQ(badge->label(), c.applied.badge);
        EXPECT_EQ(companion->arrivals().announced(), c.applied.heard);
        EXPECT_EQ(permissions->permissionMode, c.applied.mode);
        EXPECT_EQ(companion->state().unconnectedChannels, c.applied.unconnected);
        // A successful beat stamps the time it finished; the clock is compared unchanged, so the
        // beat itself does not advance it.
        EXPECT_EQ(companion->state().lastHeartbeatAt, clock->date());
        EXPECT_EQ(log.lines(), c.applied.log);
        EXPECT_EQ(centre->added.size(), c.applied.notices);
    }
}

TEST_F(HeartbeatTest, ChannelIdsAreLearnedAndChangedButNeverRemovedAndOutliveTheStore) {
    // A stale stored id makes learning im-1 a change that must be written.
    store->set(Json("im-old"), CompanionSettings::imessageChannelIdKey);
    auto companion = make();
    companion->advertise({"imessage", "sms", "whatsapp"});
    CapturedPlainLog log;
    const auto beatAnswering = [&](Json answerBody) {
        answer(answerBody);
        store->writes.clear();
        beat(*companion);
    };

    // telegram is not a kind the companion keeps, so only the imessage and sms keys are written.
    beatAnswering(answerWith({{"channelIds", {{"imessage", "im-1"}, {"sms", "sms-1"}, {"telegram", "tg-1"}}}}));
    EXPECT_EQ(store->writes, (Lines{"TarvoImessageChannelId", "TarvoSmsChannelId"}));
    beatAnswering(answerWith({{"channelIds", {{"whatsapp", "wa-1"}}}}));
    EXPECT_EQ(store->writes, Lines{"TarvoWhatsappChannelId"});
    // Ids equal to the stored ones cause no write and no learned line, which is why the log holds
    // only two.
    beatAnswering(answerWith({{"channelIds", {{"imessage", "im-1"}, {"whatsapp", "wa-1"}}}}));
    EXPECT_EQ(store->writes, Lines{});
    // An empty id object and an answer with no ids both leave every stored id in place.
    beatAnswering(answerWith({{"channelIds", Json::object()}}));
    beatAnswering(answerWith({}));
    EXPECT_EQ(store->writes, Lines{});

    EXPECT_EQ(companion->settings().imessageChannelId, "im-1");
    EXPECT_EQ(companion->settings().smsChannelId, "sms-1");
    EXPECT_EQ(companion->settings().whatsappChannelId, "wa-1");
    EXPECT_EQ(linesContaining(log.lines(), "learned"),
              (Lines{"tarvo: learned channel ids for imessage, sms", "tarvo: learned channel ids for whatsapp"}));

    // A fresh store on the same folder proves the ids were written to the file, not only held in
    // memory.
    const CompanionSettings reread = CompanionSettings::load(FileSettingsStore(folder / "config"));
    EXPECT_EQ(reread.imessageChannelId, "im-1");
    EXPECT_EQ(reread.smsChannelId, "sms-1");
    EXPECT_EQ(reread.whatsappChannelId, "wa-1");
}

TEST_F(HeartbeatTest, AFailedHeartbeatIsNotedAndChangesNothing) {
    // Gives a base URL on which nothing accepts connections, for the unreachable case.
    RefusingPort closed;
    struct Case {
        const char* name;
        std::optional<std::string> baseURL;
        std::vector<ScriptedAnswer> answers;
        std::string noted;
        Lines endedSessions;
    };
    // Surfaces twice in the refused case: as the tail of the logged failure and as the reason the
    // session is ended.
    const std::string renewalRefused = "401 invalid_token: Tarvo could not renew this Mac's sign-in.";
    const Case cases[] = {
        {"refused and not renewed",
         std::nullopt,
         {ScriptedAnswer{401, ""}},
         "tarvo: heartbeat failed: " + renewalRefused,
         {renewalRefused}},
        {"server error",
         std::nullopt,
         {ScriptedAnswer{500, R"({"code":"boom","message":"down"})"}},
         "tarvo: heartbeat failed: 500 boom: down",
         {}},
        {"answer not understood",
         std::nullopt,
         {ScriptedAnswer{200, R"({"channels":[]})"}},
         "tarvo: heartbeat failed: Tarvo sent something unexpected: ",
         {}},
        {"closed port", closed.baseURL(), {}, "tarvo: heartbeat failed: Could not reach Tarvo: ", {}},
    };
    // Every renewal attempt is refused, so a 401 heartbeat cannot be retried and ends the session.
    service.answer("POST", "/v1/auth/refresh", 401);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The closed-port case queues nothing because no request ever reaches the fake service.
        for (const auto& scripted : c.answers) service.queue("POST", heartbeatPath, scripted);
        badge->setLabel("4");
        permissions->permissionMode = MacPermissionMode::autoRead;
        auto companion = make(c.baseURL);
        companion->advertise({"imessage"});
        companion->editableState().unconnectedChannels = {"imessage"};
        store->writes.clear();
        // Snapshots taken after setup, so the comparisons below show the failed beat changed
        // neither state nor settings.
        const CompanionState before = companion->state();
        const CompanionSettings settingsBefore = companion->settings();
        CapturedPlainLog log;
        beat(*companion);
        settle();

        const Lines noted = linesContaining(log.lines(), "tarvo: heartbeat failed: ");
        ASSERT_EQ(noted.size(), 1u);
        // Only the start is compared, since the transport or parser detail after it varies.
        EXPECT_TRUE(noted[0].starts_with(c.noted)) << noted[0];
        EXPECT_EQ(companion->endedSessions, c.endedSessions);
        EXPECT_EQ(companion->state(), before);
        EXPECT_EQ(companion->settings(), settingsBefore);
        EXPECT_EQ(store->writes, Lines{});
        EXPECT_EQ(badge->label(), "4");
        EXPECT_EQ(permissions->permissionMode, MacPermissionMode::autoRead);
        // A failed beat announces no count, so arrivals stays unset.
        EXPECT_EQ(companion->arrivals().announced(), std::nullopt);
    }
}

TEST_F(HeartbeatTest, WithoutAClientNothingIsSentAndWhyIsSaidOnce) {
    auto companion = make(std::nullopt, false);
    CapturedPlainLog log;
    beat(*companion);
    // Beating twice yet expecting one line shows the reason is logged only the first time.
    beat(*companion);

    EXPECT_EQ(log.lines(), Lines{"tarvo: heartbeat skipped — this computer is not signed in — sign in with "
                                 "`tarvo-companion pair`"});
    // No client means no request at all, and lastHeartbeatAt stays unset.
    EXPECT_EQ(service.requests().size(), 0u);
    EXPECT_EQ(companion->state().lastHeartbeatAt, std::nullopt);

    // A state, not a failure: a log of failures alone leaves it out.
    auto another = make(std::nullopt, false);
    // A log that keeps only errors stays empty, so the skip is reported below error level.
    const CapturedPlainLog failures(tarvo::PlainLog::Verbosity::error);
    beat(*another);
    EXPECT_EQ(failures.lines(), Lines{});
}

TEST_F(HeartbeatTest, TheRunningCompanionBeatsEveryThirtySecondsAndBeforeSleep) {
    // A standing answer serves every post, unlike queue, which the other tests use once per beat.
    service.answer("POST", heartbeatPath, ScriptedAnswer{200, answerWith({{"needsYou", 1}}).dump()});
    auto companion = make();
    companion->launch();
    runFor(60s);
    // Three bodies in sixty seconds means one beat at launch and one at each thirty-second mark.
    EXPECT_EQ(bodiesSent().size(), 3u);
    EXPECT_EQ(companion->state().lastHeartbeatAt, clock->date());

    // Going to sleep triggers one more beat at once, without waiting for the next tick.
    permissions->sleep();
    settle();
    const auto sent = bodiesSent();
    ASSERT_EQ(sent.size(), 4u);
    // The tick found the Messages database unreadable, and says so.
    const auto reason = companion->state().heartbeatBlockedReason();
    ASSERT_TRUE(reason);
    EXPECT_EQ(sent.back()["blockedReason"], *reason);
    // The badge shows the needsYou of 1 from the standing answer, with no follow-ups added.
    EXPECT_EQ(badge->label(), "1");
}
