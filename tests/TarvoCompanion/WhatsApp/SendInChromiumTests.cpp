#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "SessionInChromium.h"
#include "Support/ChatAppServer.h"
#include "Support/RefusingPort.h"
#include "TarvoBase/HexString.h"
#include "TarvoBase/Sha256.h"
#include "TarvoBase/SleepFor.h"
#include "TarvoBase/Spawn.h"

namespace tarvo::testing {
namespace {

using namespace std::chrono_literals;
using SendOutcome = WhatsAppWeb::SendOutcome;
using OutgoingFile = WhatsAppWeb::OutgoingFile;

const OutgoingFile picture{"f1", "beach.png", "image/png", std::string("\x89PNG\r\n\x1a\n", 8) + "picture bytes"};
const OutgoingFile secondPicture{"f2", "dunes.png", "image/png", std::string("\x89PNG\r\n\x1a\n", 8) + "more bytes"};

// A list of `count` people, each with their own number, as the chat app takes it.
Json people(int count) {
    Json chats = Json::array();
    for (int i = 0; i < count; ++i) {
        chats.push_back({{"ref", fmt::format("4915{:09}@c.us", i)}, {"name", fmt::format("Person {}", i)}});
    }
    return chats;
}

Task<void> keepOutcome(std::shared_ptr<HostedWhatsAppSession> session, std::string ref, std::string body,
                       std::vector<OutgoingFile> files, std::shared_ptr<std::optional<SendOutcome>> into) {
    SendOutcome outcome = co_await session->send(std::move(ref), std::move(body), std::move(files), std::nullopt);
    into->emplace(std::move(outcome));
}

// The send over the chat app in a real browser; the chat app records what left it.
class SendInChromium : public HostedSessionInChromium {
protected:
    void showChats(const Json& chats, const std::string& open, const std::string& more = "") {
        ASSERT_EQ(settle(), SessionState::linked()) << lines();
        inPage(fmt::format("fixture.reset({{ chats: {}, open: {}{} }}); fixture.events.length = 0", chats.dump(),
                           Json(open).dump(), more));
    }

    SendOutcome send(std::string ref, std::string body, std::vector<OutgoingFile> files = {}) {
        return run(session->send(std::move(ref), std::move(body), std::move(files), std::nullopt));
    }

    // Whether `expression` became true in the page within the test's patience.
    Task<bool> pageShows(std::string expression) {
        const std::string asked = "String(!!(" + expression + "))";
        for (auto waited = 0ms; waited < patience; waited += 50ms) {
            std::optional<std::string> seen;
            try {
                seen = co_await host->evaluate(asked, patience);
            } catch (const PageHost::Failure&) {
                // A page between documents answers nothing yet.
            }
            if (seen == "true") co_return true;
            co_await sleepFor(50ms);
        }
        co_return false;
    }

    // The files and words that left the page, once every file's hash is known.
    Json leftThePage() {
        EXPECT_TRUE(run(pageShows("fixture.events.every((e) => e.type !== 'fileSent' || e.hash)")));
        return Json::parse(inPage("JSON.stringify(fixture.events.filter((e) => e.type === 'fileSent' || "
                                  "e.type === 'sent').map(({ type, ref, name, mime, size, hash, text }) => "
                                  "({ type, ref, name, mime, size, hash, text })))"));
    }

    // The send, with the browser killed once the page shows `sign`; `recorded` is what had left
    // the page by then.
    SendOutcome sendKillingTheBrowserAt(const std::string& sign, std::string ref, std::string body,
                                        std::vector<OutgoingFile> files, Json& recorded) {
        auto outcome = std::make_shared<std::optional<SendOutcome>>();
        spawn(keepOutcome(session, std::move(ref), std::move(body), std::move(files), outcome));
        EXPECT_TRUE(run(pageShows(sign))) << sign;
        recorded = leftThePage();
        ::kill(host->browserProcess().value(), SIGKILL);
        run(waitUntil([outcome] { return outcome->has_value(); }));
        return outcome->value_or(SendOutcome{true, "the send never ended"});
    }

    static Json fileRecord(const std::string& ref, const OutgoingFile& file) {
        return {{"type", "fileSent"}, {"ref", ref}, {"name", file.filename}, {"mime", file.mimeType},
                {"size", file.data.size()}, {"hash", hexString(Sha256::of(file.data))}};
    }
    static Json wordsRecord(const std::string& ref, const std::string& text) {
        return {{"type", "sent"}, {"ref", ref}, {"text", text}};
    }
};

TEST_F(SendInChromium, WordsAndAPictureReachOnlyTheirChatFarDownTheListOrByTheDeepLink) {
    struct Case {
        const char* name;
        std::string ref;
    };
    const std::string notListed = "4917099999999@c.us";
    host->serve(std::string(WhatsAppWeb::url) + "send?phone=4917099999999", {.body = tarvo::testing::fileText(TARVO_CHAT_APP)});
    const Json list = people(200);
    for (const Case& c : {Case{"far down the list", list[150].at("ref")}, Case{"not in the list", notListed}}) {
        SCOPED_TRACE(c.name);
        showChats(list, list[0].at("ref"));

        const SendOutcome outcome = send(c.ref, "Here it is", {picture});

        EXPECT_TRUE(outcome.ok) << outcome.reason.value_or("");
        EXPECT_EQ(leftThePage(), Json::array({fileRecord(c.ref, picture), wordsRecord(c.ref, "Here it is")}));
    }
    int deepLinks = 0;
    for (const std::string& line : log.lines()) deepLinks += line.ends_with("is not in the list — using the deep link");
    EXPECT_EQ(deepLinks, 1);
}

TEST_F(SendInChromium, WordsArriveAsTyped) {
    const std::vector<std::string> bodies{
        R"(she said "hi" and 'bye')",
        R"(back\slash \n \\ \")",
        "</script><script>alert(1)</script>",
        "separators \u2028 and \u2029 inside",
        "emoji \U0001F44B\U0001F3FD family \U0001F468\u200D\U0001F469\u200D\U0001F467",
        "windows\r\nline ends",
    };
    const Json list = people(3);
    const std::string ref = list[1].at("ref");
    showChats(list, ref);

    Json expected = Json::array();
    for (const std::string& body : bodies) {
        const SendOutcome outcome = send(ref, body);
        EXPECT_TRUE(outcome.ok) << body << ": " << outcome.reason.value_or("");
        std::string typed = body;
        std::erase(typed, '\r');
        expected.push_back(wordsRecord(ref, typed));
    }
    EXPECT_EQ(leftThePage(), expected);
}

// A browser that ends under a script may have taken its file or words: where the next browser
// cannot show the conversation, the outcome claims neither, nothing of the send is pressed in it,
// and nothing left twice.
TEST_F(SendInChromium, ABrowserKilledUnderTheSendIsNeitherSentNorNotSentAndNothingMoreRuns) {
    struct Case {
        const char* name;
        std::string state;
        std::string sign;
        std::vector<OutgoingFile> files;
        std::string reason;
        std::size_t leftBefore;
    };
    const std::vector<Case> cases{
        {"the editor holding the first of two files", ", editorSendWorks: false", "document.querySelector('[role=\"dialog\"]')",
         {picture, secondPicture},
         std::string(WhatsAppWeb::couldNotTellWhetherTaken) + " It was the first of 2 files; nothing after it was sent.",
         0},
        {"just after the words' send was pressed", ", composerClearsAfterMs: null",
         "fixture.events.some((e) => e.type === 'sent')", {picture},
         "Tarvo could not tell whether WhatsApp Web sent that. Nothing is assumed. The file had already been sent.", 2},
    };
    const Json list = people(3);
    const std::string ref = list[2].at("ref");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showChats(list, ref, c.state);
        const int endsBefore = page->pagesEnded();

        Json recorded;
        const SendOutcome outcome = sendKillingTheBrowserAt(c.sign, ref, "Hello", c.files, recorded);

        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.reason, c.reason);
        EXPECT_EQ(recorded.size(), c.leftBefore) << recorded.dump();
        ASSERT_EQ(settle(), SessionState::linked()) << "the next browser\n" << lines();
        // The next browser is only asked what it shows: its state, the conversation, what is in it.
        for (const RecordingPageHost::Call& call : page->calls) {
            if (call.pagesEndedBefore > endsBefore && call.what != WhatsAppWeb::sessionProbeScript()) {
                const bool looked = call.what.ends_with(WhatsAppWeb::openConversationScript(ref, std::nullopt)) ||
                                    call.what.ends_with(WhatsAppWeb::sentMessageScript());
                EXPECT_TRUE(looked) << call.what.substr(0, 200);
            }
        }
        EXPECT_EQ(inPage("JSON.stringify(fixture.events)"), "[]");
    }
}

// The box empties only 6 s after the press, long after the send script stopped looking at it:
// the conversation shows the message, and the send is reported sent.
TEST_F(SendInChromium, WordsWhoseBoxEmptiesLateAreReportedSentByWhatTheConversationShows) {
    const Json list = people(3);
    const std::string ref = list[1].at("ref");
    showChats(list, ref, ", composerClearsAfterMs: 6000");

    const SendOutcome outcome = send(ref, "See you at eight");

    EXPECT_EQ(outcome, (SendOutcome{true, std::nullopt})) << lines();
    EXPECT_EQ(leftThePage(), Json::array({wordsRecord(ref, "See you at eight")}));
}

// A start after a send was cut off asks whether the conversation shows the words: only a page that
// shows that conversation answers, yes or no; a page not linked, still loading, or whose chat will
// not open has nothing to say.
TEST_F(SendInChromium, WhetherAConversationShowsWordsSentIsToldOnlyByAPageShowingIt) {
    struct Case {
        const char* name;
        std::string words;
        std::string more;
        bool chatIgnoresPress;
        std::optional<bool> shown;
    };
    const std::vector<Case> cases{
        {"the words shown as the user's own", "On my way", "", false, true},
        {"other words", "Running late", "", false, false},
        {"the chat will not open", "On my way", "", true, std::nullopt},
        {"the page asks to be linked", "On my way", ", view: 'link'", false, std::nullopt},
        {"the page still loading", "On my way", ", view: 'loading'", false, std::nullopt},
    };
    const auto since = std::chrono::system_clock::now() - std::chrono::minutes(1);
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json list = people(3);
        Json& chat = list[1];
        chat["messages"] = Json::array({{{"id", "m1"}, {"fromMe", true}, {"t", now}, {"text", "On my way"}}});
        if (c.chatIgnoresPress) chat["ignoresPress"] = true;
        showChats(list, list[0].at("ref"), c.more);

        EXPECT_EQ(run(session->showsSentSince(chat.at("ref"), c.words, since)), c.shown) << lines();
        // Linked again for the next case.
        inPage("fixture.setState({ view: 'chats' })");
    }
}

// A session over a browser of its own that serves nothing, so that the page at `address` is
// really asked for.
std::shared_ptr<HostedWhatsAppSession> sessionAt(const std::string& address, const std::filesystem::path& folder,
                                                 std::shared_ptr<PageHost> own, std::shared_ptr<SettingsStore> defaults,
                                                 std::shared_ptr<Opener> opener) {
    return std::make_shared<HostedWhatsAppSession>(HostedWhatsAppSession::Parts{
        .page = own,
        .defaults = std::move(defaults),
        .screens = std::make_shared<HeadlessScreens>(),
        .desktop = std::make_shared<HeadlessDesktop>(own),
        .opener = std::move(opener),
        .userFolder = folder / "run",
        .linkPicture = folder / "whatsapp-link.png",
        .address = address,
    });
}

// The page's state lives with the chat app's server, as a message lives with WhatsApp: killed
// right after the words went, the browser's successor shows them, and the send is reported sent.
TEST_F(SendInChromium, WordsThatWentJustBeforeTheBrowserWasKilledAreReportedSentFromTheNextPage) {
    const Json list = people(3);
    const std::string ref = list[1].at("ref");
    ChatAppServer chatApp(TARVO_CHAT_APP, Json{{"composerClearsAfterMs", nullptr}, {"chats", list}});
    chatApp.scan();
    const auto own = std::make_shared<ChromiumPageHost>((folder / "own-profile").string());
    session = sessionAt(chatApp.address(), folder.path(), own, defaults, opener);
    ASSERT_EQ(settle(), SessionState::linked()) << lines();
    // The next browser on this profile must find the scan: the browser keeps local storage to
    // itself for a few seconds before it writes it.
    const auto scanKept = [this] {
        std::error_code failed;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "own-profile", failed)) {
            if (!entry.is_regular_file() || entry.path().string().find("Local Storage") == std::string::npos) continue;
            if (tarvo::testing::fileText(entry.path()).find("fixture.linked") != std::string::npos) return true;
        }
        return false;
    };
    ASSERT_TRUE((run(waitUntil(scanKept)), scanKept()));

    auto outcome = std::make_shared<std::optional<SendOutcome>>();
    spawn(keepOutcome(session, ref, "See you at eight", {}, outcome));
    const auto wordsWent = [&chatApp] {
        const std::vector<Json> seen = chatApp.record();
        return std::any_of(seen.begin(), seen.end(), [](const Json& event) { return event.value("type", "") == "sent"; });
    };
    ASSERT_TRUE((run(waitUntil(wordsWent)), wordsWent())) << lines();
    ::kill(own->browserProcess().value(), SIGKILL);
    for (int waits = 0; waits < 3 && !outcome->has_value(); ++waits) run(waitUntil([outcome] { return outcome->has_value(); }));

    ASSERT_TRUE(outcome->has_value()) << lines();
    EXPECT_EQ(**outcome, (SendOutcome{true, std::nullopt})) << lines();
    // Nothing went twice.
    std::size_t sent = 0;
    for (const Json& event : chatApp.record()) sent += event.value("type", "") == "sent" ? 1 : 0;
    EXPECT_EQ(sent, 1u);
}

// Nothing answers at the page's address: the person hears that WhatsApp Web could not be reached,
// not that a code wants scanning.
TEST_F(SendInChromium, APageAddressThatRefusesIsToldAsNotReached) {
    const RefusingPort refusing;
    session = sessionAt(refusing.baseURL() + "/", folder.path(),
                        std::make_shared<ChromiumPageHost>((folder / "own-profile").string()), defaults, opener);

    const SendOutcome outcome = send(people(1)[0].at("ref"), "Hello");

    EXPECT_EQ(outcome, (SendOutcome{false, "WhatsApp Web could not be reached from this Mac, so Tarvo sent nothing. "
                                           "Check that this Mac is online, then try again."}))
        << lines();
}

} // namespace
} // namespace tarvo::testing
