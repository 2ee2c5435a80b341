#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SessionInChromium.h"
#include "Support/MemoryContactStore.h"
#include "TarvoBase/Base64.h"
#include "TarvoBase/TarvoDate.h"
#include "TarvoCompanion/AdvertisingCompanion.h"
#include "TarvoCompanion/CompanionSettings.h"
#include "TarvoCompanion/IngestService.h"
#include "TarvoCore/WhatsApp/CaptureScript.h"

namespace tarvo::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::StartsWith;

constexpr const char* ana = "491700000001@c.us";
constexpr const char* family = "120363000000000001@g.us";
constexpr const char* carl = "491700000003@c.us";

// The bytes the chat app renders for a file of `size` bytes.
std::string fixtureBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + size) % 256);
    return bytes;
}

// The companion's WhatsApp pass over the chat app in headless Chromium, posting to the service on
// 127.0.0.1.
class CaptureInChromium : public HostedSessionInChromium {
protected:
    CaptureInChromium() {
        defaults->set(Json("ch-whatsapp"), CompanionSettings::whatsappChannelIdKey);
        companion = AdvertisingCompanion::withWhatsApp(defaults, session, folder.path(),
                                                       std::make_shared<MemoryContactStore>(), clientSignedInTo(service));
        service.answer("POST", "/v1/ingest", 200, "{}");
    }

    // The chat app showing `chats`, once the session has settled on it.
    void show(const Json& chats) {
        const SessionState settled = settle();
        ASSERT_TRUE(settled == SessionState::linked()) << HostedWhatsAppSession::describe(settled) << "\n" << lines();
        inPage("fixture.reset(" + Json{{"view", "chats"}, {"chats", chats}}.dump() + "), 'shown'");
    }
    void captureWhatsApp() { run(companion->captureWhatsApp()); }

    std::vector<Json> ingested() const { return ingestedBodies(service); }
    // Every line logged, so a failure shows what was said instead.
    std::vector<std::string> logged() const { return log.lines(); }

    // Seconds of the page's clock, a minute ago: recent enough for the relay ledger's window.
    const std::int64_t minuteAgo =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() -
        60;
    static std::string sentAt(std::int64_t t) {
        return TarvoDate::format(std::chrono::system_clock::time_point{std::chrono::seconds{t}});
    }

    FakeService service;
    std::shared_ptr<AdvertisingCompanion> companion;
};

TEST_F(CaptureInChromium, EachMessageReachesTheServiceAsItWasOnThePageWithTheFilesItWants) {
    const std::int64_t t = minuteAgo;
    const std::size_t overBudget = static_cast<std::size_t>(WhatsAppWeb::mediaBudgetBytes) + 1;
    show(Json::array({
        {{"ref", ana},
         {"name", "Ana Lima"},
         {"messages", Json::array({
                          {{"id", "a1"}, {"t", t}, {"text", "sent for you"}},
                          {{"id", "a2"}, {"t", t + 1}, {"text", "sent for you"}, {"fromMe", true}},
                          {{"id", "a3"}, {"t", t + 2}, {"text", "typed by me"}, {"fromMe", true}},
                      })}},
        {{"ref", family},
         {"name", "Family"},
         {"messages", Json::array({
                          {{"id", "g1"},
                           {"t", t + 3},
                           {"text", "hi all"},
                           {"author", "491700000002@c.us"},
                           {"pre", "[10:25, 10/12/2026] Bea Braun: "}},
                      })}},
        {{"ref", carl},
         {"name", "Carl"},
         {"messages",
          Json::array({
              {{"id", "c1"}, {"t", t + 4}, {"text", ""},
               {"media", {{"type", "image"}, {"mime", "image/jpeg"}, {"size", 600}, {"blob", 600}}}},
              {{"id", "c2"}, {"t", t + 5}, {"text", "the big one"},
               {"media", {{"type", "document"}, {"mime", "application/pdf"}, {"filename", "big.pdf"},
                          {"size", overBudget}, {"blob", overBudget}}}},
              {{"id", "c3"}, {"t", t + 6}, {"text", ""},
               {"media", {{"type", "document"}, {"mime", "application/pdf"}, {"filename", "notes.pdf"},
                          {"size", 800}, {"blob", 800}}}},
          })}},
    }));
    auto decision = [](const std::string& id, const std::string& kind, bool want) {
        Json d{{"externalId", id + ":media"}, {"id", "srv-" + id}, {"mediaClass", kind}, {"wantBytes", want}};
        if (!want) d["reason"] = "documents are not kept";
        return Json{{"attachments", Json::array({d})}}.dump();
    };
    service.answerBy("POST", "/v1/ingest", [&](const RecordedRequest& request) {
        const std::string id = Json::parse(request.body).at("externalMessageId").get<std::string>();
        if (id == "c1") return ScriptedAnswer{.status = 200, .body = decision(id, "image", true)};
        if (id == "c2") return ScriptedAnswer{.status = 200, .body = decision(id, "document", true)};
        if (id == "c3") return ScriptedAnswer{.status = 200, .body = decision(id, "document", false)};
        return ScriptedAnswer{.status = 200, .body = "{}"};
    });
    service.answer("POST", "/v1/ingest/attachments/srv-c1/bytes", 200, "{}");
    companion->relaySends().record(ana, "sent for you", std::chrono::system_clock::now() - 2min);

    captureWhatsApp();

    // In the order the client writes them.
    auto body = [&](const char* id, const char* ref, const char* direction, std::int64_t at, const char* text,
                    const char* kind, bool viaTarvo, const char* sender, const char* name, const char* title,
                    Json files = nullptr) {
        Json b{{"channelId", "ch-whatsapp"}, {"externalThreadId", ref}, {"externalMessageId", id},
               {"direction", direction}, {"body", text}, {"sentAt", sentAt(at)}, {"threadKind", kind}};
        if (viaTarvo) b["sentViaTarvo"] = true;
        b["senderIdentifier"] = sender;
        b["senderIdentifierKind"] = "phone";
        if (name) b["senderDisplayName"] = name;
        b["threadTitle"] = title;
        if (!files.is_null()) b["attachments"] = files;
        return b;
    };
    auto file = [](const char* id, const char* name, const char* mime, std::size_t size, const char* hint) {
        return Json::array({{{"externalId", std::string(id) + ":media"}, {"filename", name}, {"mimeType", mime},
                             {"sizeBytes", size}, {"providerHint", hint}}});
    };
    const char* anaPhone = "491700000001";
    const char* carlPhone = "491700000003";
    const std::map<std::string, Json> expected{
        {"a1", body("a1", ana, "inbound", t, "sent for you", "direct", false, anaPhone, nullptr, "Ana Lima")},
        {"a2", body("a2", ana, "outbound", t + 1, "sent for you", "direct", true, anaPhone, nullptr, "Ana Lima")},
        {"a3", body("a3", ana, "outbound", t + 2, "typed by me", "direct", false, anaPhone, nullptr, "Ana Lima")},
        {"g1", body("g1", family, "inbound", t + 3, "hi all", "group", false, "491700000002", "Bea Braun", "Family")},
        {"c1", body("c1", carl, "inbound", t + 4, "", "direct", false, carlPhone, nullptr, "Carl",
                    file("c1", "image", "image/jpeg", 600, "image"))},
        {"c2", body("c2", carl, "inbound", t + 5, "the big one", "direct", false, carlPhone, nullptr, "Carl",
                    file("c2", "big.pdf", "application/pdf", overBudget, "document"))},
        {"c3", body("c3", carl, "inbound", t + 6, "", "direct", false, carlPhone, nullptr, "Carl",
                    file("c3", "notes.pdf", "application/pdf", 800, "document"))},
    };

    std::map<std::string, Json> sent;
    for (const Json& b : ingested()) sent.emplace(b.at("externalMessageId").get<std::string>(), b);
    EXPECT_EQ(ingested().size(), expected.size()) << "each message once";
    for (const auto& [id, want] : expected) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(sent.contains(id));
        EXPECT_EQ(sent[id].dump(), want.dump());
    }
    // The incoming words the companion had sent are read first and leave the ledger's entry alone.
    const std::vector<std::string> ids = ingestedIds(service);
    EXPECT_LT(std::find(ids.begin(), ids.end(), "a1"), std::find(ids.begin(), ids.end(), "a2"));

    const auto uploads = service.requests("POST", "/v1/ingest/attachments/srv-c1/bytes");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(Json::parse(uploads[0].body), (Json{{"dataBase64", Base64::encode(fixtureBytes(600))}}));
    EXPECT_TRUE(service.requests("POST", "/v1/ingest/attachments/srv-c2/bytes").empty());
    EXPECT_TRUE(service.requests("POST", "/v1/ingest/attachments/srv-c3/bytes").empty());
    // The file over the budget goes without its bytes. The reason is the page's to give, and once on a
    // loaded machine it gave another; the page-script tests hold each reason to its case.
    EXPECT_THAT(logged(), Contains(StartsWith("tarvo: whatsapp file (document) has no bytes on this Mac — ")));
    EXPECT_THAT(logged(), Contains("tarvo: whatsapp file (document) bytes not sent — documents are not kept"));
    EXPECT_THAT(logged(), Contains("tarvo: whatsapp files: 1 sent, 1 not wanted, 1 failed"));
    ASSERT_TRUE(companion->lastCapture().has_value());
    EXPECT_EQ(companion->lastCapture()->stage, "read");
    EXPECT_EQ(companion->lastCapture()->openedChats, 3);
    EXPECT_TRUE(companion->state().lastCaptureAt.has_value());

    // Nothing is new on the page, so the next pass posts nothing again.
    captureWhatsApp();
    EXPECT_EQ(ingested().size(), expected.size());
}

// The refused message goes again, with its mark; the rest of its chat is not posted twice.
// A pass reads the newest 40 rows of a conversation: the rows before them are left out, and the
// log says how many and where, once.
TEST_F(CaptureInChromium, OfAChatWithFortyFiveNewMessagesTheNewestFortyArePostedAndTheLogNamesTheFiveLeftOut) {
    const std::int64_t t = minuteAgo - 100;
    Json messages = Json::array();
    std::vector<std::string> newest;
    for (int i = 0; i < 45; ++i) {
        const std::string id = "n" + std::to_string(i);
        messages.push_back({{"id", id}, {"t", t + i}, {"text", "message " + std::to_string(i)}});
        if (i >= 5) newest.push_back(id);
    }
    show(Json::array({{{"ref", ana}, {"name", "Ana Lima"}, {"messages", messages}}}));
    const std::string leftOut = "tarvo: whatsapp: 5 message(s) in Ana Lima (491700000001@c.us) were LEFT OUT — a pass "
                                "reads only the newest 40 of a conversation, and these came before them";

    {
        // The person's log, at its default level, names them.
        const CapturedPlainLog atDefaultLevel(PlainLog::Verbosity::info);
        captureWhatsApp();
        EXPECT_THAT(atDefaultLevel.lines(), Contains(leftOut));
    }
    EXPECT_EQ(ingestedIds(service), newest);

    inPage("fixture.receive(" + Json(ana).dump() + ", " +
           Json{{"id", "n45"}, {"t", t + 45}, {"text", "one more"}}.dump() + "), 'received'");
    captureWhatsApp();
    EXPECT_EQ(ingestedIds(service).back(), "n45");
    EXPECT_EQ(ingestedIds(service).size(), 41U);
    const std::vector<std::string> lines = logged();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), leftOut), 0) << "said once, by the first pass";
}

TEST_F(CaptureInChromium, AMessageRefusedOnceIsReadAndPostedAgainOnTheNextPassAndNothingElseIs) {
    const std::int64_t t = minuteAgo;
    show(Json::array({
        {{"ref", ana},
         {"name", "Ana Lima"},
         {"messages", Json::array({
                          {{"id", "a1"}, {"t", t}, {"text", "hello"}},
                          {{"id", "a2"}, {"t", t + 1}, {"text", "sent for you"}, {"fromMe", true}},
                          {{"id", "a3"}, {"t", t + 2}, {"text", "and more"}},
                      })}},
        {{"ref", carl},
         {"name", "Carl"},
         {"messages", Json::array({{{"id", "c1"}, {"t", t + 3}, {"text", "hi"}}})}},
    }));
    auto refused = std::make_shared<bool>(false);
    auto mutex = std::make_shared<std::mutex>();
    service.answerBy("POST", "/v1/ingest", [refused, mutex](const RecordedRequest& request) {
        const std::lock_guard guard(*mutex);
        if (Json::parse(request.body).at("externalMessageId") == "a2" && !*refused) {
            *refused = true;
            return ScriptedAnswer{.status = 503, .body = R"({"code":"unavailable"})"};
        }
        return ScriptedAnswer{.status = 200, .body = "{}"};
    });
    companion->relaySends().record(ana, "sent for you", std::chrono::system_clock::now() - 2min);

    captureWhatsApp();
    std::vector<std::string> first = ingestedIds(service);
    std::sort(first.begin(), first.end());
    EXPECT_THAT(first, ElementsAre("a1", "a2", "a3", "c1"));
    EXPECT_FALSE(session->sent().ids().contains("a2"));
    EXPECT_THAT(logged(), Contains("tarvo: whatsapp: 1 message(s) did not reach Tarvo and 0 were not tried; 1 "
                                   "chat(s) will be read again on the next pass"));

    captureWhatsApp();
    const std::vector<Json> all = ingested();
    ASSERT_EQ(all.size(), 5u) << "only the refused message goes again";
    EXPECT_EQ(all[4].at("externalMessageId"), "a2");
    EXPECT_EQ(all[4].at("sentViaTarvo"), true);
    EXPECT_TRUE(session->sent().ids().contains("a2"));

    captureWhatsApp();
    EXPECT_EQ(ingested().size(), 5u);
}

} // namespace
} // namespace tarvo::testing
