// The companion program as a user runs it, against the stand-in service, judged only by what the
// service received.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "Support/AccessTokens.h"
#include "Support/ChatAppServer.h"
#include "Support/DesktopSession.h"
#include "Support/MessagesDatabaseFixture.h"
#include "Support/ProcessEnded.h"
#include "Support/RefusingPort.h"
#include "Support/RunningProgram.h"
#include "Support/SampleMessages.h"
#include "Support/ServiceRecord.h"
#include "Support/StandInProgram.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/Base64.h"
#include "TarvoBase/Clock.h"
#include "TarvoBase/Json.h"
#include "TarvoBase/Sha256.h"
#include "TarvoBase/TarvoDate.h"
#include "TarvoCore/Messages/ChatDatabase/ChatDatabase.h"
#include "TarvoCore/Messages/ChatDatabase/SqliteConnection.h"
#include "TarvoCore/Panel/PanelWebView.h"
// Last: Xlib's macros would break the headers above.
#include "Support/CompanionWindowMaps.h"
#include "Support/ManagedWindows.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarvo::ChatDatabase;
using tarvo::testing::DesktopSession;
using tarvo::Json;
using tarvo::testing::MessagesDatabaseFixture;
using tarvo::testing::RunningProgram;
using tarvo::testing::SampleMessages;
using tarvo::testing::ServiceRecord;
using tarvo::testing::TemporaryFolder;

const std::string deviceId = "device-end-to-end";
const std::string accessToken = tarvo::testing::accessTokenExpiringAt(4'000'000'000.0);
const std::string refreshToken = "refresh-end-to-end";

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path withFolderMade(const fs::path& file) {
    fs::create_directories(file.parent_path());
    return file;
}

void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::set<std::string> ingestedIds(const ServiceRecord& record) {
    std::set<std::string> ids;
    for (const Json& request : record.requests("POST", "/v1/ingest")) ids.insert(request["body"]["externalMessageId"]);
    return ids;
}

bool allIngested(const ServiceRecord& record, const std::vector<std::string>& guids) {
    const std::set<std::string> ids = ingestedIds(record);
    return std::all_of(guids.begin(), guids.end(), [&](const std::string& guid) { return ids.contains(guid); });
}

// What an ingest must say of a message, from the reader's own reading of it.
Json expectedIngest(const ChatDatabase::Message& message) {
    Json expected{{"channelId", message.isSMS ? "channel-sms" : "channel-imessage"},
                  {"externalThreadId", message.chatIdentifier},
                  {"externalMessageId", message.guid},
                  {"direction", message.isFromMe ? "outbound" : "inbound"},
                  {"body", message.text},
                  {"sentAt", tarvo::TarvoDate::format(message.date)},
                  {"threadKind", message.isGroup ? "group" : "direct"},
                  {"senderIdentifier", message.handle ? Json(*message.handle) : Json(nullptr)},
                  {"attachments", Json::array()}};
    for (const auto& file : message.attachments) {
        expected["attachments"].push_back(Json{{"externalId", file.guid},
                                               {"filename", file.filename},
                                               {"mimeType", file.mimeType},
                                               {"sizeBytes", file.sizeBytes}});
    }
    return expected;
}

// The same members of an ingest as it arrived.
Json ingested(const Json& body) {
    Json seen = Json::object();
    for (const char* key : {"channelId", "externalThreadId", "externalMessageId", "direction", "body", "sentAt",
                            "threadKind", "senderIdentifier"}) {
        seen[key] = body.value(key, Json(nullptr));
    }
    seen["attachments"] = Json::array();
    for (const Json& file : body.value("attachments", Json::array())) {
        seen["attachments"].push_back(Json{{"externalId", file["externalId"]},
                                           {"filename", file["filename"]},
                                           {"mimeType", file["mimeType"]},
                                           {"sizeBytes", file["sizeBytes"]}});
    }
    return seen;
}

// A computer of its own for the companion: a home with the settings that point it at the
// stand-in service, a token pair in its secret store, and a Messages database where the
// companion looks for it.
class CompanionEndToEnd : public ::testing::Test {
protected:
    CompanionEndToEnd()
        : record(home / "service-record.jsonl"), messages(withFolderMade(home / "Library/Messages/chat.db")) {
        for (const char* folder : {"tmp", "run", "cache", "state"}) fs::create_directories(home / folder);
        fs::permissions(home / "run", fs::perms::owner_all);
    }

    ~CompanionEndToEnd() override {
        if (service) {
            service->signal(SIGTERM);
            service->exitStatus();
        }
    }

    fs::path settingsFile() const { return home / "config/tarvo/settings.json"; }
    fs::path secretsFile() const { return home / "data/com.tarvo.companion/secrets.json"; }

    // Writes the settings that point the companion at it, and a token pair, unless `port` is
    // given: those were written for that port before.
    void startService(const Json& script, int port = 0) {
        writeFile(home / "service-script.json", script.dump());
        service.emplace(TARVO_STAND_IN_SERVICE_EXECUTABLE,
                        std::vector<std::string>{"--record", record.path().string(), "--script",
                                                 (home / "service-script.json").string(), "--port",
                                                 std::to_string(port)},
                        std::map<std::string, std::string>{});
        ASSERT_TRUE(service->waitFor("\n")) << service->output();
        if (port != 0) return;
        const std::string url = "http://127.0.0.1:" + service->output().substr(0, service->output().find('\n'));
        writeFile(settingsFile(),
                  Json{{"TarvoBaseURL", url}, {"TarvoApiURL", url}, {"TarvoDeviceId", deviceId}}.dump());
        writeSecrets(accessToken, refreshToken);
    }

    // One more setting beside those `startService` wrote.
    void addSetting(const std::string& key, const Json& value) const {
        Json settings = Json::parse(fileText(settingsFile()));
        settings[key] = value;
        writeFile(settingsFile(), settings.dump());
    }

    fs::path whatsAppProfile() const { return home / "data/com.tarvo.companion/whatsapp-web"; }

    // A display for the program, for the cases that watch the panel: without one it has no panel
    // window and starts no browser for it. The test goes on only when `desktop` is up.
    void startDesktop() {
        std::string why;
        desktop = DesktopSession::start({}, why);
        if (desktop) return;
        if (DesktopSession::mustRun()) FAIL() << why;
        GTEST_SKIP() << why;
    }

    void writeSecrets(const std::string& access, const std::string& refresh) const {
        writeFile(secretsFile(), Json{{"accessToken", access}, {"refreshToken", refresh}}.dump());
        fs::permissions(secretsFile(), fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(secretsFile().parent_path(), fs::perms::owner_all);
    }

    std::unique_ptr<RunningProgram> startCompanion(const std::vector<std::string>& arguments = {}) const {
        std::map<std::string, std::string> environment{{"HOME", home.path().string()},
                                               {"XDG_CONFIG_HOME", (home / "config").string()},
                                               {"XDG_DATA_HOME", (home / "data").string()},
                                               {"XDG_CACHE_HOME", (home / "cache").string()},
                                               {"XDG_STATE_HOME", (home / "state").string()},
                                               {"XDG_RUNTIME_DIR", (home / "run").string()},
                                               {"TMPDIR", (home / "tmp").string()},
                                               {"DISPLAY", desktop ? desktop->display() : ""},
                                               {"WAYLAND_DISPLAY", ""},
                                               // The WhatsApp page's progress, which some cases wait
                                               // for, is logged only for whoever debugs.
                                               {"TARVO_LOG", "debug"}};
        if (!browser.empty()) environment["TARVO_BROWSER"] = browser;
        if (!searchPath.empty()) environment["PATH"] = searchPath;
        return std::make_unique<RunningProgram>(TARVO_COMPANION_EXECUTABLE, arguments, environment);
    }

    // A message dated `age` before the wall clock's now: the companion reads back from the real
    // time of its start. Answers its row.
    std::int64_t addMessage(std::int64_t chat, const std::string& guid, const std::string& text, std::int64_t handle,
                            std::chrono::seconds age, bool fromMe = false) {
        const auto date = tarvo::SystemClock().date() - age;
        return messages.addMessage({.guid = guid,
                                    .chat = chat,
                                    .date = MessagesDatabaseFixture::nanoseconds(date),
                                    .text = text,
                                    .isFromMe = fromMe,
                                    .handle = fromMe ? 0 : handle,
                                    .isSent = fromMe});
    }

    // The messages as the reader reads them now.
    std::vector<ChatDatabase::Message> readMessages() const {
        return ChatDatabase(messages.path().string())
            .messages(tarvo::SystemClock().date() - std::chrono::hours(24 * 6), 1000)
            .messages;
    }

    TemporaryFolder home;
    ServiceRecord record;
    MessagesDatabaseFixture messages;
    std::optional<RunningProgram> service;
    std::unique_ptr<DesktopSession> desktop;
    // The browser the program runs in place of the system's; none for the system's.
    std::string browser;
    // Where it looks for programs, when not where the test does.
    std::string searchPath;
};

} // namespace

TEST_F(CompanionEndToEnd, HandsOverEveryMessageWithItsFilesAndEventsReportsTheRelayJobAndStopsCleanly) {
    startDesktop();
    if (!desktop) return;
    const SampleMessages sample = SampleMessages::write(messages, home.path(), tarvo::SystemClock().date());
    startService(Json{{"relayJobs", Json::array({Json{{"id", "job-1"},
                                                       {"channelKind", "imessage"},
                                                       {"threadId", "thread-1"},
                                                       {"conversationRef", "+15550100"},
                                                       {"body", "Running ten minutes late"},
                                                       {"waitingSeconds", 4},
                                                       {"attempts", 0}}})}});
    auto companion = startCompanion();

    EXPECT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return allIngested(seen, sample.guids); }))
        << companion->output();

    // Rows written while it runs, on both sides of the writer starting its log over.
    addMessage(sample.direct, "LIVE-1", "Leaving now", sample.him, 0s);
    const auto tickets = addMessage(sample.group, "LIVE-2", "Tickets attached", sample.her, 0s);
    SampleMessages::addFile(messages, home.path(), tickets, "LIVE-FILE-1", "tickets.pdf", "application/pdf",
                            "%PDF-1.4 two tickets");
    EXPECT_TRUE(record.waitUntil([](const ServiceRecord& seen) { return allIngested(seen, {"LIVE-1", "LIVE-2"}); }))
        << companion->output();
    messages.execute("pragma wal_checkpoint(truncate)");
    addMessage(sample.group, "LIVE-3", "See you there", 0, 0s, true);
    EXPECT_TRUE(record.waitUntil([](const ServiceRecord& seen) { return allIngested(seen, {"LIVE-3"}); }))
        << companion->output();

    EXPECT_TRUE(record.waitUntil([](const ServiceRecord& seen) {
        return !seen.requests("POST", "/v1/relay/jobs/job-1/result").empty() &&
               !seen.requests("POST", "/v1/ingest/message-events").empty();
    })) << companion->output();
    // A paired computer opens the panel at start: its browser loads the web application.
    EXPECT_TRUE(record.waitUntil([](const ServiceRecord& seen) { return !seen.requests("GET", "/app").empty(); }))
        << companion->output();

    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
    for (const auto& left : fs::directory_iterator(home / "tmp")) {
        EXPECT_FALSE(left.path().filename().string().starts_with("tarvo-chatdb-")) << left.path();
    }

    // Every request of the companion's own came as this computer, signed in. The panel's page is
    // the browser's: it is signed in by the cookie the session exchange gave, and the device's
    // token never reaches the browser.
    const std::vector<Json> requests = record.requests();
    EXPECT_FALSE(record.requests("POST", "/v1/relay/heartbeat").empty());
    for (const Json& request : requests) {
        const std::string path = request["path"];
        if (path.starts_with("/v1/") || path == "/api/auth/companion") {
            EXPECT_EQ(request["headers"].value("authorization", ""), "Bearer " + accessToken) << request.dump();
            EXPECT_EQ(request["headers"].value("x-tarvo-device", ""), deviceId) << request.dump();
        } else {
            EXPECT_EQ(request["headers"].value("user-agent", ""), tarvo::PanelWebView::userAgent) << request.dump();
            EXPECT_FALSE(request["headers"].contains("authorization")) << request.dump();
            EXPECT_FALSE(request["headers"].contains("x-tarvo-device")) << request.dump();
        }
    }
    const std::vector<Json> panelPages = record.requests("GET", "/app");
    ASSERT_FALSE(panelPages.empty());
    EXPECT_EQ(panelPages.front()["headers"].value("cookie", ""), "tarvo_session=stand-in");

    // Each message exactly as the reader reads it, and each of its files' bytes where the
    // service asked for them.
    std::map<std::string, std::string> uploads;
    for (const Json& upload : record.requests("POST", "/v1/ingest/attachments/")) {
        uploads[upload["path"]] = upload["body"]["dataBase64"];
    }
    const std::vector<ChatDatabase::Message> read = readMessages();
    ASSERT_EQ(read.size(), 9u);
    for (const ChatDatabase::Message& message : read) {
        SCOPED_TRACE(message.guid);
        std::vector<Json> ingests;
        for (const Json& ingest : record.requests("POST", "/v1/ingest")) {
            if (ingest["body"]["externalMessageId"] == message.guid) ingests.push_back(ingest);
        }
        ASSERT_FALSE(ingests.empty());
        for (const Json& ingest : ingests) {
            EXPECT_EQ(ingested(ingest["body"]), expectedIngest(message));
            for (std::size_t i = 0; i < message.attachments.size(); ++i) {
                const auto& file = message.attachments[i];
                const std::string bytes = fileText(SampleMessages::filePath(home.path(), file.guid, file.filename));
                const std::string wanted = ingest["answer"]["attachments"][i]["id"];
                EXPECT_EQ(uploads["/v1/ingest/attachments/" + wanted + "/bytes"], tarvo::Base64::encode(bytes));
            }
        }
    }

    // The reaction and the receipts of the answered message.
    std::set<std::pair<std::string, std::string>> events;
    for (const Json& batch : record.requests("POST", "/v1/ingest/message-events")) {
        EXPECT_EQ(batch["body"]["channelId"], "channel-imessage");
        for (const Json& event : batch["body"]["events"]) events.emplace(event["kind"], event["messageExternalId"]);
    }
    EXPECT_TRUE(events.contains({"reaction", sample.answered}));
    EXPECT_TRUE(events.contains({"status", sample.answered}));

    // No Messages app runs here, so nothing was sent, and the report says why rather than asking
    // the person to check whether it went.
    const std::vector<Json> reports = record.requests("POST", "/v1/relay/jobs/job-1/result");
    ASSERT_EQ(reports.size(), 1u);
    const std::string card =
        "Tarvo cannot send through Messages on this computer: /usr/bin/osascript is not on it, so nothing was sent.";
    EXPECT_EQ(reports[0]["body"], (Json{{"ok", false}, {"failureReason", card}}));
    const std::string output = companion->output();
    const std::string said = "tarvo: relay: error: relay job job-1 failed — " + card + "\n";
    EXPECT_NE(output.find(said), std::string::npos) << output;
    EXPECT_EQ(output.find("job job-1 failed"), output.rfind("job job-1 failed")) << "one line says why: " << output;
    EXPECT_EQ(output.find("job job-1 not sent"), std::string::npos) << output;
    for (const std::string& token : {accessToken, refreshToken}) {
        EXPECT_EQ(companion->output().find(token), std::string::npos) << "the log carries a token";
    }
}

TEST_F(CompanionEndToEnd, AfterAKillMidCaptureARestartHandsOverEveryMessageAndTheStoresStayWhole) {
    const auto chat = messages.addChat({.chatIdentifier = "+15550100"});
    const auto him = messages.addHandle("+15550100");
    messages.addChatHandle(chat, him);
    std::vector<std::string> guids;
    for (int i = 0; i < 40; ++i) {
        guids.push_back("CRASH-" + std::to_string(i));
        addMessage(chat, guids.back(), "message number " + std::to_string(i), him, std::chrono::minutes(200 - 4 * i),
                   i % 3 == 0);
    }
    // A slow service keeps the capture under way long enough to be cut short.
    startService(Json{{"answers", Json::array({Json{{"method", "POST"}, {"path", "/v1/ingest"}, {"delayMs", 150}}})}});
    const Json settingsBefore = Json::parse(fileText(settingsFile()));
    const Json secretsBefore = Json::parse(fileText(secretsFile()));

    auto companion = startCompanion();
    ASSERT_TRUE(record.waitUntil([](const ServiceRecord& seen) { return ingestedIds(seen).size() >= 5; }))
        << companion->output();
    companion->signal(SIGKILL);
    EXPECT_EQ(companion->exitStatus(), -1);
    ASSERT_LT(ingestedIds(record).size(), guids.size()) << "the capture ended before the kill";

    const auto stillWhole = [&] {
        EXPECT_EQ(Json::parse(fileText(secretsFile())), secretsBefore);
        const Json settings = Json::parse(fileText(settingsFile()));
        for (const auto& [key, value] : settingsBefore.items()) EXPECT_EQ(settings.value(key, Json()), value) << key;
        for (const fs::path& folder : {settingsFile().parent_path(), secretsFile().parent_path()}) {
            for (const auto& file : fs::directory_iterator(folder)) {
                EXPECT_EQ(file.path().filename().string().find(".corrupt-"), std::string::npos) << file.path();
            }
        }
    };
    stillWhole();

    const fs::path copies = home / "cache/com.tarvo.companion/chatdb-copies";
    const auto copiesLeft = [&] {
        std::size_t count = 0;
        std::error_code failed;
        for (const auto& left : fs::directory_iterator(copies, failed)) {
            count += left.path().filename().string().starts_with("tarvo-chatdb-") ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(copiesLeft(), 1u) << "the killed companion's copy";

    companion = startCompanion();
    EXPECT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return allIngested(seen, guids); }))
        << companion->output();
    EXPECT_EQ(copiesLeft(), 1u) << "the killed companion's copy was removed, the running one's is there";
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
    stillWhole();
    EXPECT_EQ(copiesLeft(), 0u);

    // What went before the kill does not go again; only the one whose answer was on its way
    // when the program was killed may come twice.
    std::map<std::string, int> times;
    for (const Json& request : record.requests("POST", "/v1/ingest")) ++times[request["body"]["externalMessageId"]];
    int twice = 0;
    for (const auto& [guid, count] : times) {
        EXPECT_LE(count, 2) << guid;
        twice += count > 1 ? 1 : 0;
    }
    EXPECT_LE(twice, 1);
}

namespace {

std::int64_t steadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(tarvo::SystemClock().now().time_since_epoch())
        .count();
}

// How many times the service was handed each message, counting the requests from `from` on.
std::map<std::string, int> ingestCounts(const std::vector<Json>& requests, std::size_t from = 0) {
    std::map<std::string, int> times;
    for (std::size_t i = from; i < requests.size(); ++i) {
        if (requests[i]["method"] == "POST" && requests[i]["path"] == "/v1/ingest") {
            ++times[requests[i]["body"]["externalMessageId"]];
        }
    }
    return times;
}

std::vector<std::int64_t> heartbeatArrivals(const std::vector<Json>& requests, std::size_t from) {
    std::vector<std::int64_t> arrivals;
    for (std::size_t i = from; i < requests.size(); ++i) {
        if (requests[i]["method"] == "POST" && requests[i]["path"] == "/v1/relay/heartbeat") {
            arrivals.push_back(requests[i]["arrivedAtMicros"]);
        }
    }
    return arrivals;
}

// The copies of the Messages database in the program's cache folder and in the temporary one.
std::size_t databaseCopies(const fs::path& home) {
    std::size_t count = 0;
    for (const fs::path& folder : {home / "cache/com.tarvo.companion/chatdb-copies", home / "tmp"}) {
        std::error_code failed;
        for (const auto& left : fs::directory_iterator(folder, failed)) {
            count += left.path().filename().string().starts_with("tarvo-chatdb-") ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST_F(CompanionEndToEnd, ARestartPostsNothingHandedOverBeforeAndKeepsTheHeartbeatAndTheLivePassGoing) {
    const auto chat = messages.addChat({.chatIdentifier = "+15550100"});
    const auto him = messages.addHandle("+15550100");
    messages.addChatHandle(chat, him);
    std::vector<std::string> guids;
    messages.execute("begin");
    for (int i = 0; i < 3000; ++i) {
        guids.push_back("HOUR-" + std::to_string(i));
        addMessage(chat, guids.back(), "message number " + std::to_string(i), him, std::chrono::seconds(3000 - i),
                   i % 4 == 0);
    }
    messages.execute("commit");
    startService(Json::object());

    auto companion = startCompanion();
    ASSERT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return allIngested(seen, guids); }, 180s))
        << companion->output();
    companion->signal(SIGTERM);
    ASSERT_EQ(companion->exitStatus(), 0) << companion->output();

    const std::size_t firstRun = record.requests().size();
    companion = startCompanion();
    ASSERT_TRUE(record.waitUntil(
        [&](const ServiceRecord& seen) { return !heartbeatArrivals(seen.requests(), firstRun).empty(); }))
        << companion->output();
    // Written while the restarted program would, before the mend, still be posting the last hour.
    std::this_thread::sleep_for(5s);
    addMessage(chat, "AFTER-RESTART", "Are you still coming?", him, 0s);
    const std::int64_t committedAt = steadyMicros();
    ASSERT_TRUE(record.waitUntil([](const ServiceRecord& seen) { return allIngested(seen, {"AFTER-RESTART"}); }))
        << companion->output();
    // The heartbeats of a whole interval and the next one.
    ASSERT_TRUE(record.waitUntil(
        [&](const ServiceRecord& seen) {
            const auto beats = heartbeatArrivals(seen.requests(), firstRun);
            return beats.size() >= 2 && beats.back() - beats.front() >= 25'000'000;
        },
        120s))
        << companion->output();
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();

    const std::vector<Json> requests = record.requests();
    EXPECT_EQ(ingestCounts(requests, firstRun), (std::map<std::string, int>{{"AFTER-RESTART", 1}}));
    for (const auto& [guid, times] : ingestCounts(requests)) EXPECT_EQ(times, 1) << guid;
    // Bounds far above the 5 s live interval and the 30 s tick, far below a pass that re-posts
    // the hour before anything else runs.
    for (const Json& ingest : record.requests("POST", "/v1/ingest")) {
        if (ingest["body"]["externalMessageId"] != "AFTER-RESTART") continue;
        EXPECT_LT(ingest["arrivedAtMicros"].get<std::int64_t>() - committedAt, 30'000'000);
    }
    const auto beats = heartbeatArrivals(requests, firstRun);
    for (std::size_t i = 1; i < beats.size(); ++i) EXPECT_LT(beats[i] - beats[i - 1], 50'000'000) << i;
}

TEST_F(CompanionEndToEnd, KilledThreeTimesInABusyRunItHandsOverEveryMessageNoneTwiceAndLeavesNoCopy) {
    const auto chat = messages.addChat({.chatIdentifier = "+15550100"});
    const auto him = messages.addHandle("+15550100");
    messages.addChatHandle(chat, him);
    std::vector<std::string> guids;
    messages.execute("begin");
    // A backlog of the last days, for the full pass to drain while the writer adds to the hour.
    for (int i = 0; i < 400; ++i) {
        guids.push_back("DAYS-" + std::to_string(i));
        addMessage(chat, guids.back(), "older message " + std::to_string(i), him, std::chrono::minutes(4000 - 9 * i),
                   i % 5 == 0);
    }
    messages.execute("commit");
    // A service slow enough that each pass is still under way at a kill.
    startService(Json{{"answers", Json::array({Json{{"method", "POST"}, {"path", "/v1/ingest"}, {"delayMs", 20}}})}});

    // The Messages app of another process: five new messages a second.
    std::atomic<bool> writing = true;
    std::vector<std::string> written;
    std::thread writer([&] {
        for (int i = 0; writing; ++i) {
            written.push_back("BUSY-" + std::to_string(i));
            addMessage(chat, written.back(), "busy message " + std::to_string(i), him, 0s);
            std::this_thread::sleep_for(200ms);
        }
    });

    auto companion = startCompanion();
    // The ingest each killed program may have had on its way: the service took it, the program
    // never heard so, and its next run hands it over again.
    std::set<std::string> onTheirWay;
    for (int kill = 0; kill < 3; ++kill) {
        const std::size_t before = record.requests("POST", "/v1/ingest").size();
        const bool going = record.waitUntil(
            [&](const ServiceRecord& seen) { return seen.requests("POST", "/v1/ingest").size() >= before + 40; });
        companion->signal(SIGKILL);
        EXPECT_EQ(companion->exitStatus(), -1);
        if (!going) break;
        const std::vector<Json> ingests = record.requests("POST", "/v1/ingest");
        onTheirWay.insert(ingests.back()["body"]["externalMessageId"].get<std::string>());
        companion = startCompanion();
    }
    std::this_thread::sleep_for(3s);
    writing = false;
    writer.join();
    ASSERT_EQ(onTheirWay.size(), 3u) << companion->output();
    guids.insert(guids.end(), written.begin(), written.end());
    EXPECT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return allIngested(seen, guids); }, 120s))
        << companion->output();
    EXPECT_EQ(databaseCopies(home.path()), 1u) << "the running program's own, none of the killed ones'";
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
    EXPECT_EQ(databaseCopies(home.path()), 0u);

    for (const auto& [guid, times] : ingestCounts(record.requests())) {
        if (onTheirWay.contains(guid)) {
            EXPECT_LE(times, 2) << guid;
        } else {
            EXPECT_EQ(times, 1) << guid;
        }
    }
}

// The Messages app ends its logs in two more ways while the program reads: it empties the log
// (a truncating checkpoint) every 3 s, then it quits and starts again every 20 s, its last
// connection copying the log into the database file and removing it. The program hands over every
// message once. Whether it follows each log to its end or, looking too late, copies the whole
// database file depends on how busy the machine is: the Messages bench counts those copies.
TEST_F(CompanionEndToEnd, AWriterThatEmptiesItsLogOrClosesTheDatabaseLosesNoMessageAndHandsNoneOverTwice) {
    const auto chat = messages.addChat({.chatIdentifier = "+15550100"});
    const auto him = messages.addHandle("+15550100");
    messages.addChatHandle(chat, him);
    std::vector<std::string> guids;
    for (int i = 0; i < 20; ++i) {
        guids.push_back("EARLIER-" + std::to_string(i));
        addMessage(chat, guids.back(), "earlier message " + std::to_string(i), him, std::chrono::minutes(30 - i));
    }
    startService(Json::object());
    auto companion = startCompanion();
    ASSERT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return allIngested(seen, guids); }))
        << companion->output();

    // Four messages a second: 10 s emptying the log every 3 s, then 21 s closing the database at
    // its start and 20 s later.
    int written = 0;
    const auto write = [&](std::chrono::seconds span, std::chrono::seconds emptyEvery, std::chrono::seconds reopenEvery) {
        const auto start = std::chrono::steady_clock::now();
        auto nextEmpty = start + emptyEvery;
        auto nextReopen = start;
        for (auto next = start; next < start + span; next += 250ms) {
            std::this_thread::sleep_until(next);
            if (reopenEvery > 0s && next >= nextReopen) {
                messages.reopen();
                nextReopen += reopenEvery;
            }
            guids.push_back("LIVE-" + std::to_string(written++));
            addMessage(chat, guids.back(), "live message " + std::to_string(written), him, 0s);
            if (emptyEvery > 0s && next >= nextEmpty) {
                messages.execute("pragma wal_checkpoint(truncate)");
                nextEmpty += emptyEvery;
            }
        }
    };
    write(10s, 3s, 0s);
    write(21s, 0s, 20s);
    EXPECT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return allIngested(seen, guids); }, 60s))
        << companion->output();
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();

    const std::map<std::string, int> times = ingestCounts(record.requests());
    EXPECT_EQ(times.size(), guids.size());
    for (const auto& [guid, count] : times) EXPECT_EQ(count, 1) << guid;
}

// Another reader of the database holds a read transaction 6 s of every 10 while the Messages app
// commits five times a second and checkpoints every second: each checkpoint stops short of that
// reader's snapshot or empties the log once it lets go, so the database file is written while the
// program looks at it. Every heartbeat still offers iMessage and SMS, and the running program hands
// over every message.
TEST_F(CompanionEndToEnd, AReaderHoldingItsSnapshotAcrossTheCheckpointsTakesNoChannelAndNoMessageAway) {
    const auto chat = messages.addChat({.chatIdentifier = "+15550100"});
    const auto him = messages.addHandle("+15550100");
    messages.addChatHandle(chat, him);
    std::vector<std::string> guids{"EARLIER-0"};
    addMessage(chat, guids.back(), "earlier message", him, std::chrono::minutes(5));
    startService(Json::object());
    auto companion = startCompanion();
    ASSERT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return allIngested(seen, guids); }))
        << companion->output();

    std::atomic<bool> writing = true;
    std::thread reader([&] {
        auto connection = tarvo::SqliteConnection::open(messages.path().string(),
                                                        tarvo::SqliteConnection::Mode::readOnly);
        const auto holdFor = [&](std::chrono::seconds span) {
            for (const auto end = std::chrono::steady_clock::now() + span;
                 writing && std::chrono::steady_clock::now() < end;) {
                std::this_thread::sleep_for(100ms);
            }
        };
        while (writing) {
            connection->execute("begin");
            connection->prepare("select count(*) from message").step();
            holdFor(6s);
            connection->execute("commit");
            holdFor(4s);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    int written = 0;
    for (auto next = start; next < start + 65s; next += 200ms) {
        std::this_thread::sleep_until(next);
        guids.push_back("LIVE-" + std::to_string(written++));
        addMessage(chat, guids.back(), "live message " + std::to_string(written), him, 0s);
        if (written % 5 == 0) messages.execute(written % 10 == 0 ? "pragma wal_checkpoint(truncate)"
                                                                 : "pragma wal_checkpoint(passive)");
    }
    writing = false;
    reader.join();
    EXPECT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return allIngested(seen, guids); }, 45s))
        << companion->output();
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();

    const std::vector<Json> beats = record.requests("POST", "/v1/relay/heartbeat");
    EXPECT_GE(beats.size(), 3u);
    for (const Json& beat : beats) {
        const Json channels = beat["body"].value("channels", Json::array());
        EXPECT_NE(std::find(channels.begin(), channels.end(), "imessage"), channels.end()) << beat.dump();
        EXPECT_NE(std::find(channels.begin(), channels.end(), "sms"), channels.end()) << beat.dump();
    }
}

TEST_F(CompanionEndToEnd, KilledWithAJobUnderWayAndTwoClaimedBehindItEachIsReportedOnceAndNoneRunsAgain) {
    const auto job = [](const std::string& id, const Json& attachments) {
        return Json{{"id", id},
                    {"channelKind", "imessage"},
                    {"threadId", "thread-1"},
                    {"conversationRef", "+15550100"},
                    {"body", "Reply " + id},
                    {"waitingSeconds", 1},
                    {"attempts", 0},
                    {"attachments", attachments}};
    };
    const std::string file = "/v1/relay/jobs/job-1/attachments/file-1";
    startService(Json{
        {"relayJobs", Json::array({job("job-1", Json::array({Json{{"id", "file-1"},
                                                                  {"filename", "plan.txt"},
                                                                  {"mimeType", "text/plain"},
                                                                  {"sizeBytes", 9},
                                                                  {"data", "the plan!"}}})),
                                   job("job-2", Json::array()), job("job-3", Json::array())})},
        // The first job's file is on its way when the program is killed.
        {"answers", Json::array({Json{{"method", "GET"}, {"path", file}, {"delayMs", 10000}}})}});

    auto companion = startCompanion();
    ASSERT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return !seen.requests("GET", file).empty(); }))
        << companion->output();
    companion->signal(SIGKILL);
    EXPECT_EQ(companion->exitStatus(), -1);
    const std::vector<Json> claims = record.requests("POST", "/v1/relay/jobs/claim");
    ASSERT_FALSE(claims.empty());
    EXPECT_EQ(claims.back()["answer"]["jobs"].size(), 3u);

    companion = startCompanion();
    const auto allReported = [](const ServiceRecord& seen) {
        return !seen.requests("POST", "/v1/relay/jobs/job-1/result").empty() &&
               !seen.requests("POST", "/v1/relay/jobs/job-2/result").empty() &&
               !seen.requests("POST", "/v1/relay/jobs/job-3/result").empty();
    };
    EXPECT_TRUE(record.waitUntil(allReported)) << companion->output();
    // A few relay runs more, in which nothing may be reported again.
    std::this_thread::sleep_for(7s);
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();

    const Json nothingWent{{"ok", false},
                           {"failureReason", "Tarvo stopped on this Mac before it began sending this, so nothing went "
                                             "out. Send it again if it should go."}};
    for (const char* id : {"job-1", "job-2", "job-3"}) {
        const std::vector<Json> reports = record.requests("POST", std::string("/v1/relay/jobs/") + id + "/result");
        ASSERT_EQ(reports.size(), 1u) << id;
        EXPECT_EQ(reports[0]["body"], nothingWent) << id;
    }
    EXPECT_EQ(record.requests("GET", file).size(), 1u) << "the first job was begun again";
}

namespace {

// The value of the `status` line that begins with `name` and ": ".
std::string statusItem(const std::string& status, const std::string& name) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(name + ": ")) return line.substr(name.size() + 2);
    }
    return "(no " + name + " line in " + status + ")";
}

} // namespace

TEST_F(CompanionEndToEnd, AfterTheServiceEndsTheSessionPairSignsInAgainAndTheCaptureResumes) {
    const auto chat = messages.addChat({.chatIdentifier = "+15550100"});
    const auto him = messages.addHandle("+15550100");
    messages.addChatHandle(chat, him);
    addMessage(chat, "WAITING-1", "Are you there?", him, 60s);
    startService(Json{{"refusedTokens", Json::array({accessToken, refreshToken})}});
    auto companion = startCompanion();
    ASSERT_TRUE(companion->waitFor("tarvo: this Mac's session is GONE (")) << companion->output();

    auto asked = startCompanion({"status"});
    ASSERT_EQ(asked->exitStatus(), 0) << asked->output();
    const std::string url = "http://127.0.0.1:" + service->output().substr(0, service->output().find('\n'));
    EXPECT_EQ(statusItem(asked->output(), "signed in"),
              "no, service " + url + " — the service ended this computer's session — sign in again with "
                                     "`tarvo-companion pair`");
    EXPECT_EQ(Json::parse(fileText(secretsFile())), (Json{{"accessToken", accessToken}, {"refreshToken", refreshToken}}))
        << "an ended session keeps its pair";

    auto pair = startCompanion({"pair"});
    ASSERT_EQ(pair->exitStatus(), 0) << pair->output();
    const std::string approval =
        "approve this computer at " + url + "/pair?code=STND-1234 — the page shows the code STND-1234\n";
    EXPECT_EQ(pair->output(), approval);
    ASSERT_TRUE(companion->waitFor("tarvo: signed in — this Mac is paired as stand-in-device")) << companion->output();
    ASSERT_TRUE(record.waitUntil([](const ServiceRecord& seen) { return allIngested(seen, {"WAITING-1"}); }))
        << companion->output();

    const Json stored = Json::parse(fileText(secretsFile()));
    EXPECT_NE(stored["accessToken"], accessToken);
    EXPECT_TRUE(stored["refreshToken"].get<std::string>().starts_with("stand-in-refresh-")) << stored.dump();
    EXPECT_EQ(Json::parse(fileText(settingsFile()))["TarvoDeviceId"], "stand-in-device");
    for (const Json& ingest : record.requests("POST", "/v1/ingest")) {
        EXPECT_EQ(ingest["headers"]["authorization"], "Bearer " + stored["accessToken"].get<std::string>());
    }

    ASSERT_TRUE(record.waitUntil([](const ServiceRecord& seen) {
        return !seen.requests("POST", "/v1/relay/heartbeat").empty() &&
               seen.requests("POST", "/v1/relay/heartbeat").back()["status"] == 200;
    })) << companion->output();
    asked = startCompanion({"status"});
    ASSERT_EQ(asked->exitStatus(), 0) << asked->output();
    const std::string status = asked->output();
    EXPECT_EQ(statusItem(status, "signed in"), "yes, device stand-in-device, service " + url);
    EXPECT_EQ(statusItem(status, "messages"), "readable at " + messages.path().string());
    const std::string cursor = statusItem(status, "capture cursor");
    const std::string resumes = "the Messages capture resumes after ";
    ASSERT_TRUE(cursor.starts_with(resumes) && cursor.ends_with(" (UTC)")) << status;
    EXPECT_TRUE(tarvo::TarvoDate::parse(cursor.substr(resumes.size(), cursor.size() - resumes.size() - 6))) << status;
    EXPECT_TRUE(tarvo::TarvoDate::parse(statusItem(status, "last heartbeat"))) << status;
    EXPECT_TRUE(tarvo::TarvoDate::parse(statusItem(status, "last capture"))) << status;
    EXPECT_EQ(statusItem(status, "channels advertised"), "imessage, sms");
    EXPECT_EQ(statusItem(status, "reports waiting in the outbox"), "0");
    // The browser is installed here, so WhatsApp Web is hosted, not simulated.
    EXPECT_TRUE(statusItem(status, "simulated here").starts_with("the notification centre")) << status;
    EXPECT_EQ(statusItem(status, "simulated here").find("WhatsApp Web"), std::string::npos) << status;

    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

TEST_F(CompanionEndToEnd, AServiceUnreachableAtTheStartIsSignedInToOnceItAnswersWithoutARestart) {
    int port = 0;
    {
        const tarvo::testing::RefusingPort refusing;
        port = refusing.port();
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    writeFile(settingsFile(), Json{{"TarvoBaseURL", url}, {"TarvoApiURL", url}}.dump());
    auto companion = startCompanion();
    ASSERT_TRUE(companion->waitFor("tarvo: could not reach Tarvo to sign in — trying again in ")) << companion->output();

    std::this_thread::sleep_for(20s);
    startService(Json::object(), port);

    ASSERT_TRUE(companion->waitFor("tarvo: signed in — this Mac is paired as stand-in-device")) << companion->output();
    ASSERT_TRUE(record.waitUntil([](const ServiceRecord& seen) {
        return !seen.requests("POST", "/v1/relay/heartbeat").empty();
    })) << companion->output();
    EXPECT_TRUE(Json::parse(fileText(secretsFile()))["refreshToken"].get<std::string>().starts_with("stand-in-refresh-"));
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

// The pair is renewed when the service refuses the access token, not ahead of its expiry: the
// stored access token stands for one that has lapsed.
TEST_F(CompanionEndToEnd, KilledRightAfterARenewalTheNextStartSignsInWithTheNewPair) {
    startDesktop();
    if (!desktop) return;
    startService(Json{{"refusedTokens", Json::array({accessToken})}});
    auto companion = startCompanion();
    Json renewed;
    // The renewal's caller has resumed: a later request carries the new token.
    ASSERT_TRUE(record.waitUntil([&](const ServiceRecord& seen) {
        const std::vector<Json> requests = seen.requests();
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (requests[i]["path"] != "/v1/auth/refresh" || requests[i]["status"] != 200) continue;
            renewed = requests[i]["answer"];
            const std::string bearer = "Bearer " + renewed["accessToken"].get<std::string>();
            return std::any_of(requests.begin() + static_cast<std::ptrdiff_t>(i) + 1, requests.end(),
                               [&](const Json& later) { return later["headers"].value("authorization", "") == bearer; });
        }
        return false;
    })) << companion->output();
    companion->signal(SIGKILL);
    EXPECT_EQ(companion->exitStatus(), -1);
    // The panel's sign-in, refused with the old token while the renewal ran, may renew once more,
    // and the kill may come between the service's answer to it and its keeping: the file holds a
    // renewed pair the service handed out, never the one before.
    const Json stored = Json::parse(fileText(secretsFile()));
    const std::vector<Json> renewals = record.requests("POST", "/v1/auth/refresh");
    EXPECT_TRUE(std::any_of(renewals.begin(), renewals.end(), [&](const Json& request) {
        return request["status"] == 200 && stored == Json{{"accessToken", request["answer"]["accessToken"]},
                                                          {"refreshToken", request["answer"]["refreshToken"]}};
    })) << stored.dump();
    EXPECT_NE(stored.value("accessToken", ""), accessToken);
    renewed = stored;

    const std::size_t firstRun = record.requests().size();
    companion = startCompanion();
    ASSERT_TRUE(record.waitUntil([&](const ServiceRecord& seen) {
        const std::vector<Json> requests = seen.requests();
        return std::any_of(requests.begin() + static_cast<std::ptrdiff_t>(firstRun), requests.end(), [](const Json& r) {
            return r["path"] == "/v1/relay/heartbeat" && r["status"] == 200;
        });
    })) << companion->output();
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();

    const std::vector<Json> requests = record.requests();
    for (std::size_t i = firstRun; i < requests.size(); ++i) {
        // The panel's browser, given time to load its page, asks for the page with its cookie.
        const std::string path = requests[i]["path"];
        if (!path.starts_with("/v1/") && !path.starts_with("/api/")) continue;
        EXPECT_LT(requests[i]["status"].get<int>(), 400) << requests[i].dump();
        EXPECT_EQ(requests[i]["headers"].value("authorization", ""),
                  "Bearer " + renewed["accessToken"].get<std::string>())
            << requests[i].dump();
    }
}

namespace {

constexpr const char* ana = "491700000001@c.us";
constexpr const char* family = "120363000000000001@g.us";
constexpr const char* carl = "491700000003@c.us";
// Not in the chat list: a job for this number goes by the deep link.
constexpr const char* dora = "491700000004@c.us";
// A picture of one pixel.
const std::string pixelBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

// Every process whose command line names `profile`: a browser on it and all of its own.
std::vector<pid_t> processesOf(const fs::path& profile) {
    const std::string named = "--user-data-dir=" + profile.string();
    std::vector<pid_t> found;
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator("/proc", failed)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line = fileText(entry.path() / "cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(named) != std::string::npos) found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// Every running process of a companion given `home`: its command line names the folder (the
// stand-in service's aside), or its environment names it as the home folder.
std::vector<pid_t> processesOfHome(const fs::path& home) {
    const std::string named = home.string();
    const std::string given = "HOME=" + named + std::string(1, '\0');
    std::vector<pid_t> found;
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator("/proc", failed)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string line = fileText(entry.path() / "cmdline");
        const bool names = line.find(named) != std::string::npos && line.find("tarvo-stand-in-service") == std::string::npos;
        if (names || fileText(entry.path() / "environ").find(given) != std::string::npos) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

// Whether every process of `profile` has ended within `limit`.
bool noneLeftWithin(const fs::path& profile, std::chrono::seconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!processesOf(profile).empty()) {
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// The bytes the chat app renders for a file of `size` bytes.
std::string fixtureBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + size) % 256);
    return bytes;
}

std::string hex(const tarvo::Sha256::Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

std::vector<Json> whatsAppIngests(const ServiceRecord& record, const std::string& id) {
    std::vector<Json> found;
    for (const Json& ingest : record.requests("POST", "/v1/ingest")) {
        if (ingest["body"].value("channelId", "") == "channel-whatsapp" && ingest["body"]["externalMessageId"] == id) {
            found.push_back(ingest);
        }
    }
    return found;
}

std::vector<Json> sentInPage(const std::vector<Json>& seen) {
    std::vector<Json> sent;
    for (const Json& event : seen) {
        if (event.value("type", "") == "sent" || event.value("type", "") == "fileSent") sent.push_back(event);
    }
    return sent;
}

// A relay job for WhatsApp, with the one-pixel picture when `withPicture`.
Json whatsAppJob(const std::string& id, const std::string& ref, const std::string& body, bool withPicture) {
    Json job{{"id", id}, {"channelKind", "whatsapp"}, {"threadId", "thread-wa"}, {"conversationRef", ref},
             {"body", body}, {"waitingSeconds", 1}, {"attempts", 0}};
    if (withPicture) {
        job["attachments"] = Json::array({Json{{"id", "file-1"},
                                               {"filename", "pixel.png"},
                                               {"mimeType", "image/png"},
                                               {"sizeBytes", tarvo::Base64::decode(pixelBase64).value().size()},
                                               {"dataBase64", pixelBase64}}});
    }
    return job;
}

// Each claim held back 15 s: the page is linked long before any job reaches it, so the browser
// has written the scan into the profile (it keeps local storage to itself for a few seconds) by
// the time a test kills anything.
Json claimsHeldBack() {
    return Json::array({Json{{"method", "POST"}, {"path", "/v1/relay/jobs/claim"}, {"delayMs", 15000}}});
}

// The page's messages are dated from here, in whole seconds since 1970.
std::int64_t tenMinutesAgo() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
               .count() -
           600;
}

// The chat app with Ana's chat, her question in it, and the page behaving as `option` says.
Json anaAsking(const char* option, const Json& value) {
    const Json question{{"id", "a1"}, {"t", tenMinutesAgo()}, {"text", "are you coming?"}};
    return Json{{option, value},
                {"chats", Json::array({{{"ref", ana}, {"name", "Ana Lima"}, {"messages", Json::array({question})}}})}};
}

// One WhatsApp job to Ana, handed out again 1 s after its claim, each claim held back.
Json oneJobHandedOutAgain(const std::string& id) {
    return Json{{"handOutAgainAfterMs", 1000},
                {"answers", claimsHeldBack()},
                {"relayJobs", Json::array({whatsAppJob(id, ana, "Ten minutes", false)})}};
}

std::string seconds(std::int64_t t) {
    return tarvo::TarvoDate::format(std::chrono::system_clock::time_point{std::chrono::seconds{t}});
}

} // namespace

// The page is read on the 30 s tick once it has loaded, so the first pass comes at most a tick
// after the start and the message delivered later a tick after that: the waits allow 90 s each.
// The relay job runs at once, in the 3 s relay runner.
TEST_F(CompanionEndToEnd, WhatsAppMessagesReachTheServiceAsOnThePageAJobGoesIntoItsOwnChatAndTheEndLeavesNoBrowser) {
    const std::int64_t t = tenMinutesAgo();
    tarvo::testing::ChatAppServer page(
        TARVO_CHAT_APP,
        Json{{"chats",
              Json::array({
                  {{"ref", ana},
                   {"name", "Ana Lima"},
                   {"messages", Json::array({{{"id", "a1"}, {"t", t}, {"text", "still on for tonight?"}},
                                             {{"id", "a2"}, {"t", t + 1}, {"text", "yes, at eight"}, {"fromMe", true}}})}},
                  {{"ref", family},
                   {"name", "Family"},
                   {"messages", Json::array({{{"id", "g1"},
                                              {"t", t + 2},
                                              {"text", "hi all"},
                                              {"author", "491700000002@c.us"},
                                              {"pre", "[10:25, 10/12/2026] Bea Braun: "}}})}},
                  {{"ref", carl},
                   {"name", "Carl"},
                   {"messages",
                    Json::array({{{"id", "c1"},
                                  {"t", t + 3},
                                  {"text", ""},
                                  {"media", {{"type", "image"}, {"mime", "image/jpeg"}, {"size", 600}, {"blob", 600}}}}})}},
              })}});
    page.scan();
    const std::string pixel = tarvo::Base64::decode(pixelBase64).value();
    startService(Json{{"relayJobs", Json::array({whatsAppJob("wa-1", dora, "On my way", true)})}});
    addSetting("TarvoWhatsappEnabled", true);
    addSetting("TarvoWhatsappWebURL", page.address());
    auto companion = startCompanion();

    const auto firstPass = [](const ServiceRecord& seen) {
        for (const char* id : {"a1", "a2", "g1", "c1"}) {
            if (whatsAppIngests(seen, id).empty()) return false;
        }
        return !seen.requests("POST", "/v1/relay/jobs/wa-1/result").empty();
    };
    ASSERT_TRUE(record.waitUntil(firstPass, 90s)) << companion->output();
    page.deliver(ana, Json{{"id", "a4"}, {"t", t + 5}, {"text", "see you there"}});
    ASSERT_TRUE(record.waitUntil([](const ServiceRecord& seen) { return !whatsAppIngests(seen, "a4").empty(); }, 90s))
        << companion->output();

    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
    EXPECT_TRUE(noneLeftWithin(whatsAppProfile(), 5s)) << "a browser outlived the program";

    // Each message as the page shows it, once; the picture's bytes where the service wanted them.
    auto body = [&](const char* id, const char* ref, const char* direction, std::int64_t at, const char* text,
                    const char* kind, const char* sender, const char* name, const char* title, Json files = nullptr) {
        Json b{{"channelId", "channel-whatsapp"}, {"externalThreadId", ref}, {"externalMessageId", id},
               {"direction", direction}, {"body", text}, {"sentAt", seconds(at)}, {"threadKind", kind}};
        b["senderIdentifier"] = sender;
        b["senderIdentifierKind"] = "phone";
        if (name) b["senderDisplayName"] = name;
        b["threadTitle"] = title;
        if (!files.is_null()) b["attachments"] = files;
        return b;
    };
    const Json picture = Json::array(
        {{{"externalId", "c1:media"}, {"filename", "image"}, {"mimeType", "image/jpeg"}, {"sizeBytes", 600},
          {"providerHint", "image"}}});
    const std::map<std::string, Json> expected{
        {"a1", body("a1", ana, "inbound", t, "still on for tonight?", "direct", "491700000001", nullptr, "Ana Lima")},
        {"a2", body("a2", ana, "outbound", t + 1, "yes, at eight", "direct", "491700000001", nullptr, "Ana Lima")},
        {"g1", body("g1", family, "inbound", t + 2, "hi all", "group", "491700000002", "Bea Braun", "Family")},
        {"c1", body("c1", carl, "inbound", t + 3, "", "direct", "491700000003", nullptr, "Carl", picture)},
        {"a4", body("a4", ana, "inbound", t + 5, "see you there", "direct", "491700000001", nullptr, "Ana Lima")},
    };
    for (const auto& [id, want] : expected) {
        SCOPED_TRACE(id);
        const std::vector<Json> ingests = whatsAppIngests(record, id);
        ASSERT_EQ(ingests.size(), 1u);
        EXPECT_EQ(ingests[0]["body"].dump(), want.dump());
    }
    const std::string upload = whatsAppIngests(record, "c1")[0]["answer"]["attachments"][0]["id"];
    const std::vector<Json> bytes = record.requests("POST", "/v1/ingest/attachments/" + upload + "/bytes");
    ASSERT_EQ(bytes.size(), 1u);
    EXPECT_EQ(bytes[0]["body"]["dataBase64"], tarvo::Base64::encode(fixtureBytes(600)));
    // The page was read and said so in a heartbeat that offered the channel.
    bool offered = false;
    for (const Json& beat : record.requests("POST", "/v1/relay/heartbeat")) {
        const Json channels = beat["body"].value("channels", Json::array());
        const Json capture = beat["body"].value("capture", Json::object());
        if (std::find(channels.begin(), channels.end(), "whatsapp") != channels.end() &&
            capture.value("stage", Json(nullptr)) == "read" && capture.value("chatsInList", 0) >= 3) {
            offered = true;
        }
    }
    EXPECT_TRUE(offered) << "no heartbeat offered whatsapp with its capture";

    // The job: one file and its words, in its own chat and nowhere else, reported sent; the words
    // read back from the page go in as the user's own, sent by Tarvo.
    const std::vector<Json> sent = sentInPage(page.record());
    ASSERT_EQ(sent.size(), 2u) << Json(sent).dump();
    std::set<std::string> kinds;
    for (const Json& event : sent) {
        EXPECT_EQ(event.value("ref", ""), dora) << event.dump();
        kinds.insert(event.value("type", ""));
        if (event.value("type", "") == "fileSent") {
            EXPECT_EQ(event.value("name", ""), "pixel.png");
            EXPECT_EQ(event.value("size", 0u), pixel.size());
            EXPECT_EQ(event.value("hash", ""), hex(tarvo::Sha256::of(pixel)));
        } else {
            EXPECT_EQ(event.value("text", ""), "On my way");
        }
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"fileSent", "sent"}));
    const std::vector<Json> reports = record.requests("POST", "/v1/relay/jobs/wa-1/result");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["body"], (Json{{"ok", true}}));
    std::vector<Json> readBack;
    for (const Json& ingest : record.requests("POST", "/v1/ingest")) {
        if (ingest["body"].value("externalThreadId", "") == dora) readBack.push_back(ingest["body"]);
    }
    ASSERT_EQ(readBack.size(), 2u) << companion->output();
    EXPECT_EQ(readBack[0]["attachments"][0].value("filename", ""), "pixel.png");
    EXPECT_EQ(readBack[1]["body"], "On my way");
    for (const Json& message : readBack) {
        EXPECT_EQ(message["direction"], "outbound");
        EXPECT_EQ(message.value("sentViaTarvo", false), true);
    }
}

// The renderer of the WhatsApp page dies (kill -9 stands for a crash or the OOM killer): the
// script waiting on it fails at once, the Messages passes and the heartbeat go on at their pace,
// and the page is loaded again. A page that never answered held them all for its 180 s deadline.
TEST_F(CompanionEndToEnd, AWhatsAppPageWhoseRendererDiesHoldsUpNothingAndIsLoadedAgain) {
    const std::int64_t t = tenMinutesAgo();
    tarvo::testing::ChatAppServer page(
        TARVO_CHAT_APP,
        Json{{"chats", Json::array({{{"ref", ana},
                                     {"name", "Ana Lima"},
                                     {"messages", Json::array({{{"id", "a1"}, {"t", t}, {"text", "still on?"}}})}}})}});
    page.scan();
    const SampleMessages sample = SampleMessages::write(messages, home.path(), tarvo::SystemClock().date());
    startService(Json::object());
    addSetting("TarvoWhatsappEnabled", true);
    addSetting("TarvoWhatsappWebURL", page.address());
    auto companion = startCompanion();
    ASSERT_TRUE(record.waitUntil(
        [&](const ServiceRecord& seen) { return !whatsAppIngests(seen, "a1").empty() && allIngested(seen, sample.guids); },
        120s))
        << companion->output();

    std::vector<pid_t> renderers;
    for (const pid_t process : processesOf(whatsAppProfile())) {
        if (fileText("/proc/" + std::to_string(process) + "/cmdline").find("--type=renderer") != std::string::npos) {
            renderers.push_back(process);
        }
    }
    ASSERT_FALSE(renderers.empty());
    const auto beats = [](const ServiceRecord& seen) { return seen.requests("POST", "/v1/relay/heartbeat").size(); };
    const std::size_t beatsBefore = beats(record);
    for (const pid_t renderer : renderers) ::kill(renderer, SIGKILL);
    page.deliver(ana, Json{{"id", "a2"}, {"t", t + 1}, {"text", "the page is back"}});

    // The next tick's heartbeat goes out before its WhatsApp pass turns to the page; the row
    // written then and the tick after it are what a pass held by the dead page would keep
    // waiting. Each comes within a tick or a live pass, far inside the page's deadline.
    ASSERT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return beats(seen) > beatsBefore; }, 60s))
        << companion->output();
    std::this_thread::sleep_for(2s);
    addMessage(sample.direct, "AFTER-CRASH", "Are you there?", sample.him, 0s);
    EXPECT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return allIngested(seen, {"AFTER-CRASH"}); }, 60s))
        << companion->output();
    EXPECT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return beats(seen) > beatsBefore + 1; }, 60s))
        << companion->output();
    EXPECT_TRUE(companion->waitFor("tarvo: the browser's page crashed — ", 60s)) << companion->output();
    EXPECT_TRUE(record.waitUntil([](const ServiceRecord& seen) { return !whatsAppIngests(seen, "a2").empty(); }, 120s))
        << companion->output();

    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
    EXPECT_EQ(companion->output().find("had not answered after 180 seconds"), std::string::npos) << companion->output();
}

// The relay runner claims every 3 s: three claims are a few runs in which any browser would have
// been started.
// Nobody could see a panel without a display, and nothing was downloaded: no browser, and no
// folder made for one.
TEST_F(CompanionEndToEnd, WithoutADisplayAndWithWhatsAppNeverSwitchedOnNoBrowserStartsAndAPageAddressOffThisComputerIsIgnored) {
    startService(Json::object());
    addSetting("TarvoWhatsappWebURL", "https://example.org/");
    auto companion = startCompanion();

    EXPECT_TRUE(companion->waitFor("tarvo: TarvoWhatsappWebURL \"https://example.org/\" ignored — only an address "
                                   "http://127.0.0.1:<port>/ may stand in for https://web.whatsapp.com/"))
        << companion->output();
    EXPECT_TRUE(record.waitUntil(
        [](const ServiceRecord& seen) { return seen.requests("POST", "/v1/relay/jobs/claim").size() >= 3; }))
        << companion->output();
    EXPECT_TRUE(processesOf(home / "data/com.tarvo.companion").empty());
    EXPECT_TRUE(record.requests("GET", "/app").empty());
    EXPECT_FALSE(fs::exists(whatsAppProfile()));
    EXPECT_FALSE(fs::exists(home / "Downloads/.tarvo-downloading"));
    EXPECT_NE(companion->output().find(
                  "tarvo: no display — the panel has no window, and its browser does not start\n"),
              std::string::npos)
        << companion->output();
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
    const std::string simulated = statusItem(companion->output(), "tarvo: simulated or absent on this computer");
    EXPECT_EQ(simulated.find("WhatsApp Web"), std::string::npos) << simulated;
}

// The chat's composer shows only 20 s after the chat opens, so the send is still driving the page
// when the program is killed; the service hands the job out again 1 s after its claim, and the
// restart's first claim comes 15 s later.
TEST_F(CompanionEndToEnd, KilledWhileASendDrivesThePageTheJobHandedOutAgainIsReportedFromTheOutboxAndNeverSentTwice) {
    tarvo::testing::ChatAppServer page(TARVO_CHAT_APP, anaAsking("composerAfterMs", 20000));
    page.scan();
    startService(oneJobHandedOutAgain("wa-2"));
    addSetting("TarvoWhatsappEnabled", true);
    addSetting("TarvoWhatsappWebURL", page.address());
    auto companion = startCompanion();

    const auto pressed = [](const std::vector<Json>& seen) {
        return std::any_of(seen.begin(), seen.end(), [](const Json& event) {
            return event.value("type", "") == "press" && event.value("ref", "") == ana;
        });
    };
    ASSERT_TRUE(page.waitUntil(pressed, 90s)) << companion->output();
    companion->signal(SIGKILL);
    EXPECT_EQ(companion->exitStatus(), -1);
    EXPECT_TRUE(noneLeftWithin(whatsAppProfile(), 2s)) << "a browser outlived the killed program";
    const int loadsBefore = page.loads();

    companion = startCompanion();
    const std::string report = "/v1/relay/jobs/wa-2/result";
    ASSERT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return !seen.requests("POST", report).empty(); }))
        << companion->output();
    // The new browser came up on the same profile, and the page is linked from its own storage.
    EXPECT_TRUE(companion->waitFor("tarvo: whatsapp web after ") &&
                companion->waitForAny({": linked\n"}).has_value())
        << companion->output();
    EXPECT_GT(page.loads(), loadsBefore);
    // A few relay runs more, in which nothing may be sent or reported again.
    std::this_thread::sleep_for(7s);
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();

    EXPECT_GE(record.requests("POST", "/v1/relay/jobs/claim").size(), 2u);
    const std::vector<Json> reports = record.requests("POST", report);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["body"],
              (Json{{"ok", false},
                    {"failureReason", "Tarvo stopped on this Mac while it was sending this. Check WhatsApp to see "
                                      "whether it went before sending it again."}}));
    EXPECT_LE(sentInPage(page.record()).size(), 1u) << Json(page.record()).dump();
}

// The words went, but the composer never empties, so the send is still looking when the program
// is killed; the restart finds them in the conversation and reports the job sent, once.
TEST_F(CompanionEndToEnd, KilledAfterTheWordsWentTheJobHandedOutAgainIsReportedSentFromWhatTheConversationShows) {
    tarvo::testing::ChatAppServer page(TARVO_CHAT_APP, anaAsking("composerClearsAfterMs", nullptr));
    page.scan();
    startService(oneJobHandedOutAgain("wa-3"));
    addSetting("TarvoWhatsappEnabled", true);
    addSetting("TarvoWhatsappWebURL", page.address());
    auto companion = startCompanion();

    ASSERT_TRUE(page.waitUntil([](const std::vector<Json>& seen) { return !sentInPage(seen).empty(); }, 90s))
        << companion->output();
    companion->signal(SIGKILL);
    EXPECT_EQ(companion->exitStatus(), -1);
    EXPECT_TRUE(noneLeftWithin(whatsAppProfile(), 2s)) << "a browser outlived the killed program";

    companion = startCompanion();
    const std::string report = "/v1/relay/jobs/wa-3/result";
    ASSERT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return !seen.requests("POST", report).empty(); }))
        << companion->output();
    // A few relay runs more, in which nothing may be sent or reported again.
    std::this_thread::sleep_for(7s);
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();

    const std::vector<Json> reports = record.requests("POST", report);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["body"], (Json{{"ok", true}})) << companion->output();
    EXPECT_NE(companion->output().find("tarvo: relay: job wa-3 — its conversation shows it sent before Tarvo stopped"),
              std::string::npos)
        << companion->output();
    EXPECT_EQ(sentInPage(page.record()).size(), 1u) << Json(page.record()).dump();
}

// A slow service (1.5 s an ingest) keeps the pass posting long enough to be cut short. Each run's
// first pass comes at most a 30 s tick after the page loaded: the waits allow 90 s. At least two
// messages were taken before the kill.
TEST_F(CompanionEndToEnd, KilledBetweenReadingThePageAndPostingItAllARestartHandsOverEveryMessageOfThePage) {
    const std::int64_t t = tenMinutesAgo();
    std::vector<std::string> ids;
    Json messagesOfAna = Json::array();
    for (int i = 0; i < 8; ++i) {
        ids.push_back("m" + std::to_string(i));
        messagesOfAna.push_back(Json{{"id", ids.back()}, {"t", t + i}, {"text", "message " + std::to_string(i)}});
    }
    tarvo::testing::ChatAppServer page(
        TARVO_CHAT_APP, Json{{"chats", Json::array({{{"ref", ana}, {"name", "Ana Lima"}, {"messages", messagesOfAna}}})}});
    page.scan();
    startService(Json{{"answers", Json::array({Json{{"method", "POST"}, {"path", "/v1/ingest"}, {"delayMs", 1500}}})}});
    addSetting("TarvoWhatsappEnabled", true);
    addSetting("TarvoWhatsappWebURL", page.address());
    const auto atTheService = [&ids](const ServiceRecord& seen) {
        std::size_t count = 0;
        for (const std::string& id : ids) count += whatsAppIngests(seen, id).empty() ? 0 : 1;
        return count;
    };

    auto companion = startCompanion();
    ASSERT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return atTheService(seen) >= 2; }, 90s))
        << companion->output();
    companion->signal(SIGKILL);
    EXPECT_EQ(companion->exitStatus(), -1);
    ASSERT_LT(atTheService(record), ids.size()) << "the pass ended before the kill";

    companion = startCompanion();
    EXPECT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return atTheService(seen) == ids.size(); }, 90s))
        << companion->output();
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
    // What the service had taken is remembered across the kill; only a post cut off before its
    // answer may go again.
    std::size_t postedTwice = 0;
    for (const std::string& id : ids) postedTwice += whatsAppIngests(record, id).size() > 1 ? 1 : 0;
    EXPECT_LE(postedTwice, 1u) << companion->output();
}

// The editor's send does nothing, so the file stays in it until the browser is killed; the page
// is asked about again on the next 30 s tick, so the wait for it to read linked allows 90 s.
TEST_F(CompanionEndToEnd, ABrowserKilledWhileTheEditorHoldsTheJobsFileIsReportedAsUnknownAndTheNextBrowserReadsLinked) {
    tarvo::testing::ChatAppServer page(
        TARVO_CHAT_APP,
        Json{{"editorSendWorks", false}, {"chats", Json::array({{{"ref", ana}, {"name", "Ana Lima"}}})}});
    page.scan();
    startService(
        Json{{"answers", claimsHeldBack()}, {"relayJobs", Json::array({whatsAppJob("wa-3", ana, "the map", true)})}});
    addSetting("TarvoWhatsappEnabled", true);
    addSetting("TarvoWhatsappWebURL", page.address());
    auto companion = startCompanion();

    const auto sendPressed = [](const std::vector<Json>& seen) {
        return std::any_of(seen.begin(), seen.end(), [](const Json& event) {
            return event.value("type", "") == "control" && event.value("label", "") == "Send";
        });
    };
    ASSERT_TRUE(page.waitUntil(sendPressed, 90s)) << companion->output();
    const std::size_t killedAt = companion->output().size();
    for (const pid_t process : processesOf(whatsAppProfile())) {
        const std::string line = fileText("/proc/" + std::to_string(process) + "/cmdline");
        if (line.find("--remote-debugging-pipe") != std::string::npos) ::kill(process, SIGKILL);
    }
    const std::string report = "/v1/relay/jobs/wa-3/result";
    ASSERT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return !seen.requests("POST", report).empty(); }))
        << companion->output();
    const auto linkedAgain = [&] { return companion->output().find(": linked\n", killedAt) != std::string::npos; };
    for (int waited = 0; !linkedAgain() && waited < 900; ++waited) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(linkedAgain()) << companion->output();
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();

    const std::vector<Json> reports = record.requests("POST", report);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["body"].value("ok", true), false);
    EXPECT_NE(reports[0]["body"].value("failureReason", "").find("could not tell whether WhatsApp Web took that file"),
              std::string::npos)
        << reports[0].dump();
    std::size_t files = 0;
    for (const Json& event : sentInPage(page.record())) files += event.value("type", "") == "fileSent" ? 1 : 0;
    EXPECT_LE(files, 1u);
}

// Beside its pages a browser runs helpers from its own installation (one leaves its group, as a
// crash handler does) and, for a clicked mail address, the user's mail program through xdg-open.
// Quit ends the browser and its helpers; the mail program is the user's from its start and runs on.
TEST_F(CompanionEndToEnd, QuitEndsTheBrowsersOwnHelpersAndLeavesTheMailProgramAClickedAddressOpened) {
    const fs::path installation = home / "browser";
    fs::create_directories(installation);
    fs::copy_file(TARVO_STAND_IN_BROWSER, installation / "chromium");
    fs::copy_file("/bin/sleep", installation / "helper");
    browser = (installation / "chromium").string();
    const fs::path mailPrograms = home / "mail-programs";
    fs::create_directories(home / "bin");
    tarvo::testing::writeStandIn(home / "bin" / "xdg-open", "echo $$ >> '" + mailPrograms.string() + "'\nexec sleep 600");
    searchPath = (home / "bin").string() + ":" + std::getenv("PATH");
    startService(Json::object());
    addSetting("TarvoWhatsappEnabled", true);
    auto companion = startCompanion();

    const auto numbers = [](const fs::path& file) {
        std::vector<pid_t> found;
        std::istringstream text(fileText(file));
        for (pid_t process = 0; text >> process;) found.push_back(process);
        return found;
    };
    const fs::path helpers = whatsAppProfile() / "started";
    for (int waited = 0; (numbers(helpers).empty() || numbers(mailPrograms).empty()) && waited < 600; ++waited) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(numbers(helpers).empty()) << companion->output();
    ASSERT_FALSE(numbers(mailPrograms).empty()) << companion->output();

    EXPECT_EQ(startCompanion({"press", "quit"})->exitStatus(), 0);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
    for (const pid_t helper : numbers(helpers)) EXPECT_FALSE(tarvo::testing::stillRuns(helper)) << helper;
    for (const pid_t mail : numbers(mailPrograms)) {
        EXPECT_TRUE(tarvo::testing::stillRuns(mail)) << mail;
        ::kill(mail, SIGKILL);
    }
}

TEST_F(CompanionEndToEnd, AFifoWhereAFileShouldBeIsSkippedWhileTheTicksGoOnAndATermEndsItAtOnce) {
    const auto chat = messages.addChat({.chatIdentifier = "+15550100"});
    const auto him = messages.addHandle("+15550100");
    messages.addChatHandle(chat, him);
    const auto piped = addMessage(chat, "PIPED-1", "The plan is attached", him, 90s);
    SampleMessages::addFile(messages, home.path(), piped, "PIPE-FILE-1", "plan.pdf", "application/pdf", "a pipe");
    const fs::path pipe = SampleMessages::filePath(home.path(), "PIPE-FILE-1", "plan.pdf");
    fs::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto after = addMessage(chat, "AFTER-PIPE", "And the tickets", him, 60s);
    SampleMessages::addFile(messages, home.path(), after, "TICKET-FILE-1", "tickets.pdf", "application/pdf",
                            "%PDF-1.4 two tickets");
    startService(Json::object());
    auto companion = startCompanion();

    ASSERT_TRUE(companion->waitFor("tarvo: attachment (")) << companion->output();
    ASSERT_TRUE(companion->waitFor(" skipped — it is a FIFO, not a regular file\n")) << companion->output();
    EXPECT_TRUE(record.waitUntil([](const ServiceRecord& seen) {
        if (!allIngested(seen, {"PIPED-1", "AFTER-PIPE"})) return false;
        for (const Json& upload : seen.requests("POST", "/v1/ingest/attachments/")) {
            if (upload["body"]["dataBase64"] == tarvo::Base64::encode("%PDF-1.4 two tickets")) return true;
        }
        return false;
    })) << companion->output();
    // The tick that met the pipe ended: the next one's heartbeat comes on time.
    ASSERT_TRUE(record.waitUntil(
        [&](const ServiceRecord& seen) {
            const auto beats = heartbeatArrivals(seen.requests(), 0);
            return beats.size() >= 2 && beats.back() - beats.front() >= 25'000'000;
        },
        120s))
        << companion->output();
    const auto status = startCompanion({"status"});
    EXPECT_EQ(status->exitStatus(), 0) << status->output();
    EXPECT_EQ(status->output().find("last capture: never"), std::string::npos) << status->output();

    const std::int64_t told = steadyMicros();
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
    // Before the mend the program logged "stopping" and stayed, a worker held by the pipe for good.
    EXPECT_LT(steadyMicros() - told, 5'000'000);
}

TEST_F(CompanionEndToEnd, UnderAnOpenUmaskEveryFolderOfItsOwnIsTheUsersAloneAndAWiderOneIsNarrowed) {
    const SampleMessages sample = SampleMessages::write(messages, home.path(), tarvo::SystemClock().date());
    startService(Json::object());
    // Made by an earlier program, or by hand, open to everyone.
    const fs::path cache = home / "cache/com.tarvo.companion";
    fs::create_directories(cache);
    for (const fs::path& folder : {cache, settingsFile().parent_path()}) {
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    }

    const mode_t previous = ::umask(0);
    auto companion = startCompanion();
    ::umask(previous);
    EXPECT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return allIngested(seen, sample.guids); }))
        << companion->output();
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();

    for (const fs::path& folder : {cache, settingsFile().parent_path()}) {
        EXPECT_NE(companion->output().find("tarvo: " + folder.string() +
                                           " could be entered by other users (0755) — narrowed it to 0700\n"),
                  std::string::npos)
            << companion->output();
    }
    for (const fs::path& folder : {home / "data/com.tarvo.companion", settingsFile().parent_path(), cache,
                                   cache / "chatdb-copies", home / "run/com.tarvo.companion"}) {
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
    }
}

TEST_F(CompanionEndToEnd, CopiesStartedTogetherOnABusyComputerEachHeartbeatFromTheirFirstTick) {
    startService(Json::object());
    const std::string url = "http://127.0.0.1:" + service->output().substr(0, service->output().find('\n'));
    constexpr int copies = 30;
    std::vector<std::unique_ptr<RunningProgram>> running;
    std::map<std::string, std::int64_t> startedAt;
    for (int i = 0; i < copies; ++i) {
        const fs::path own = home / ("computer-" + std::to_string(i));
        const std::string device = "device-" + std::to_string(i);
        writeFile(own / "config/tarvo/settings.json",
                  Json{{"TarvoBaseURL", url}, {"TarvoApiURL", url}, {"TarvoDeviceId", device}}.dump());
        writeFile(own / "data/com.tarvo.companion/secrets.json",
                  Json{{"accessToken", accessToken}, {"refreshToken", refreshToken}}.dump());
        fs::create_directories(own / "run");
        fs::permissions(own / "run", fs::perms::owner_all);
        startedAt[device] = steadyMicros();
        running.push_back(std::make_unique<RunningProgram>(
            TARVO_COMPANION_EXECUTABLE, std::vector<std::string>{},
            std::map<std::string, std::string>{{"HOME", own.string()},
                                               {"XDG_CONFIG_HOME", (own / "config").string()},
                                               {"XDG_DATA_HOME", (own / "data").string()},
                                               {"XDG_CACHE_HOME", (own / "cache").string()},
                                               {"XDG_RUNTIME_DIR", (own / "run").string()}}));
    }
    auto firstBeats = [](const ServiceRecord& seen) {
        std::map<std::string, std::int64_t> first;
        for (const Json& beat : seen.requests("POST", "/v1/relay/heartbeat")) {
            first.try_emplace(beat["headers"].value("x-tarvo-device", ""), beat["arrivedAtMicros"].get<std::int64_t>());
        }
        return first;
    };
    EXPECT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return firstBeats(seen).size() == copies; }, 120s));
    const auto first = firstBeats(record);
    for (const auto& [device, started] : startedAt) {
        ASSERT_TRUE(first.contains(device)) << device;
        // Well below the 30 s tick, which the first heartbeat waited for when the tick won the race.
        EXPECT_LT(first.at(device) - started, 20'000'000) << device;
    }
    for (const auto& copy : running) {
        copy->signal(SIGTERM);
        EXPECT_EQ(copy->exitStatus(), 0) << copy->output();
    }
}

// A browser that cannot start (it says why and ends at once, as one missing a library does)
// was started again at once for every call to the page: 75 starts in 45 s. Now it waits 5 s,
// then 10, 20, 40 before the next try, the cause is said once, the heartbeat keeps its pace,
// and asking for WhatsApp tries again at once.
TEST_F(CompanionEndToEnd, ABrowserThatCannotStartIsTriedAFewTimesAMinuteSaidOnceAndAskingForWhatsAppTriesAtOnce) {
    const fs::path starts = home / "browser-starts";
    browser = tarvo::testing::writeStandIn(
        home / "chromium", "echo started >> '" + starts.string() +
                               "'\necho 'libnss3.so: cannot open shared object file: No such file or directory' >&2\n"
                               "exit 127");
    const auto startCount = [&] {
        std::ifstream in(starts);
        return static_cast<std::size_t>(
            std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    };
    const auto beats = [](const ServiceRecord& seen) { return seen.requests("POST", "/v1/relay/heartbeat").size(); };
    startService(Json::object());
    addSetting("TarvoWhatsappEnabled", true);
    auto companion = startCompanion();

    // Three heartbeats are a minute of the program's life: the first at its start, then one a tick.
    ASSERT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return beats(seen) >= 3; }, 120s))
        << companion->output();
    const std::size_t inAMinute = startCount();
    EXPECT_GE(inAMinute, 1u);
    EXPECT_LE(inAMinute, 6u) << companion->output();
    const std::string output = companion->output();
    const std::string cause = "tarvo: WhatsApp Web's browser could not start — it ended before it answered: it "
                              "exited with status 127, saying \"libnss3.so: cannot open shared object file: No such "
                              "file or directory\". It is started again in 5 s";
    std::vector<std::string> said;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("tarvo: WhatsApp Web's browser could not start")) said.push_back(line);
    }
    ASSERT_EQ(said.size(), 1u) << "one cause, one line, however often it was started: " << output;
    EXPECT_TRUE(said.front().starts_with(cause)) << output;
    EXPECT_EQ(output.find("whatsapp script failed"), std::string::npos) << output;
    EXPECT_EQ(output.find("whatsapp web did not load"), std::string::npos) << output;

    // Asking for WhatsApp is switching it on again: the pause, 40 s by now, ends, where the next
    // try would otherwise wait for a tick after it.
    const std::size_t before = startCount();
    EXPECT_EQ(startCompanion({"tarvo://whatsapp"})->exitStatus(), 0);
    const auto giveUp = std::chrono::steady_clock::now() + 8s;
    while (startCount() == before && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(100ms);
    EXPECT_GT(startCount(), before) << companion->output();

    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

// A paired start on a desktop opens the panel at "/app": its window is mapped once, watched from
// the start on, so no window was shown and taken away first. The window manager's close hides it
// and keeps its browser and page, and the menu's entry shows it again with no new browser, no new
// session request and no new load of the page. Quit ends the browser before the companion's exit:
// nothing of the companion runs after it.
TEST_F(CompanionEndToEnd, APairedStartShowsThePanelOnceItsCloseOnlyHidesItAndQuitEndsItsBrowser) {
    startDesktop();
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
    startService(Json::object());
    const tarvo::testing::CompanionWindowMaps maps(desktop->display());
    ASSERT_TRUE(maps.watching());
    auto companion = startCompanion();
    const fs::path profile = home / "data/com.tarvo.companion/panel-browser";

    tarvo::X11Display& x = desktop->connection();
    const auto viewable = [&x] {
        std::size_t shown = 0;
        for (const Window window : tarvo::testing::companionWindows(x)) shown += tarvo::testing::describe(x, window).viewable;
        return shown;
    };
    const auto until = [&](std::size_t wanted) {
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        while (viewable() != wanted && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(50ms);
        return viewable() == wanted;
    };
    const auto pageLoads = [](const ServiceRecord& seen) { return seen.requests("GET", "/app").size(); };
    ASSERT_TRUE(until(1)) << companion->output();
    ASSERT_TRUE(record.waitUntil([&](const ServiceRecord& seen) { return pageLoads(seen) == 1; })) << companion->output();
    // The browser itself, the one not started by another of the profile: its renderers and
    // helpers come and go as it likes.
    const auto browserOf = [](const fs::path& folder) {
        const std::vector<pid_t> all = processesOf(folder);
        std::vector<pid_t> found;
        for (const pid_t process : all) {
            const std::string stat = fileText("/proc/" + std::to_string(process) + "/stat");
            std::istringstream after(stat.substr(stat.rfind(')') + 1));
            char state = 0;
            pid_t parent = 0;
            if (after >> state >> parent && std::ranges::find(all, parent) == all.end()) found.push_back(process);
        }
        return found;
    };
    const std::vector<pid_t> browsers = browserOf(profile);
    ASSERT_EQ(browsers.size(), 1u);
    const std::vector<Window> windows = tarvo::testing::companionWindows(x);
    // The page is shown once the window is named for it; the user looks at it a moment.
    const auto named = [&] {
        return std::ranges::all_of(windows, [&](Window window) { return tarvo::testing::describe(x, window).title == "Tarvo"; });
    };
    for (int waited = 0; !named() && waited < 600; ++waited) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(named()) << companion->output();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(maps.count(), 1u) << companion->output();
    EXPECT_TRUE(companion->output().find("tarvo: the setup window is in front") == std::string::npos)
        << companion->output();

    for (const Window window : windows) tarvo::testing::closeAsTheUserDoes(x, window);
    ASSERT_TRUE(until(0)) << companion->output();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(browserOf(profile), browsers) << companion->output();
    EXPECT_EQ(tarvo::testing::companionWindows(x), windows);

    EXPECT_EQ(startCompanion({"press", "panel"})->exitStatus(), 0);
    ASSERT_TRUE(until(1)) << companion->output();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(browserOf(profile), browsers) << companion->output();
    EXPECT_EQ(record.requests("POST", "/api/auth/companion").size(), 1u);
    EXPECT_EQ(pageLoads(record), 1u);

    EXPECT_EQ(startCompanion({"press", "quit"})->exitStatus(), 0);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
    EXPECT_TRUE(processesOf(profile).empty());
    EXPECT_TRUE(processesOfHome(home.path()).empty()) << companion->output();
}
