/*
 * Tests PanelNavigation, which answers each web-view navigation with allow, cancel or one of the
 * download answers. After answering it may start sign-in, report a lapsed session or a sign-out,
 * or hand the address to the browser opener. Each case builds a fresh navigation around a home
 * address, three callbacks that record their own names and an OpenedAddresses opener. It then
 * checks the answer, the order of what followed and the exact log lines.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Support/CapturedPlainLog.h"
#include "TarvoCore/Panel/PanelNavigation.h"

using tarvo::Opener;
using tarvo::PanelNavigation;
using tarvo::WebAddress;
using tarvo::testing::CapturedPlainLog;
using Answer = PanelNavigation::Answer;
using Frame = tarvo::PanelRoute::Frame;

namespace {

// Records each address it is given, in order, and opens nothing.
struct OpenedAddresses final : Opener {
    void open(const std::string& address) override { opened.push_back(address); }
    std::vector<std::string> opened;
};

} // namespace

TEST(PanelNavigation, DecidesEveryNavigationByItsAddressAndFrame) {
    const std::string site = "https://tarvo.example/app";
    const std::string signIn = "tarvo-panel:signin";
    struct Case {
        std::string url;
        Frame frame;
        Answer answer;
        // What follows the answer: "signIn", "lapsed", "signedOut", "browser" or nothing.
        std::string then = "";
        std::optional<std::string> shownPage = std::nullopt;
        std::string home = "https://tarvo.example/app";
        // Only the f.zip case sets it, turning a foreign main-frame navigation into a plain
        // download instead of a hand-off to the browser.
        bool downloadAttribute = false;
    };
    // Paths are matched by prefix: /apple counts as /app, /login-help as /login, and /api/authors
    // is allowed along with /api/auth. Attachments become downloads, or downloads to open from a
    // new window. signed-out=1 means sign-out except under /app. Sub-frames are allowed on the
    // home origin and cancelled elsewhere. The sign-in link acts only when no page or about:blank
    // is shown.
    const Case cases[] = {
        {"https://tarvo.example/app/settings", Frame::main, Answer::allow},
        {"https://tarvo.example/app?signed-out=1", Frame::main, Answer::allow},
        {"https://tarvo.example/apple", Frame::main, Answer::allow},
        {"https://tarvo.example/login?signed-out=1", Frame::main, Answer::cancel, "signedOut"},
        {"https://tarvo.example/x?a=1&signed-out=1", Frame::newWindow, Answer::cancel, "signedOut"},
        {"https://tarvo.example/login", Frame::main, Answer::cancel, "lapsed"},
        {"https://tarvo.example/login?next=/app", Frame::main, Answer::cancel, "lapsed"},
        {"https://tarvo.example/login-help", Frame::main, Answer::cancel, "lapsed"},
        {"https://tarvo.example/login", Frame::sub, Answer::allow},
        {"https://tarvo.example/login?signed-out=1", Frame::sub, Answer::allow},
        {"https://tarvo.example/api/auth/callback", Frame::main, Answer::allow},
        {"https://tarvo.example/api/authors", Frame::main, Answer::allow},
        {"https://tarvo.example/api/attachments/42", Frame::main, Answer::cancelAndDownload},
        {"https://tarvo.example/api/attachments/42", Frame::newWindow, Answer::cancelAndDownloadToOpen},
        {"https://tarvo.example/api/attachments/42", Frame::sub, Answer::allow},
        {"https://tarvo.example/api/%61ttachments/42", Frame::main, Answer::cancelAndDownload},
        {"https://tarvo.example/pricing", Frame::main, Answer::cancel, "browser"},
        {"https://tarvo.example/pricing", Frame::newWindow, Answer::cancel, "browser"},
        {"https://tarvo.example/pricing", Frame::sub, Answer::allow},
        {"https://elsewhere.example/app", Frame::main, Answer::cancel, "browser"},
        {"https://elsewhere.example/app", Frame::newWindow, Answer::cancel, "browser"},
        {"https://elsewhere.example/app", Frame::sub, Answer::cancel},
        // Every spelling of the service's origin is the service's; another scheme or port is not.
        {"https://Tarvo.example/app", Frame::main, Answer::allow},
        {"HTTPS://TARVO.EXAMPLE:443/%61pp", Frame::main, Answer::allow},
        {"https://tar%76o.example/app", Frame::main, Answer::allow},
        {"https://tarvo.example:/app", Frame::main, Answer::allow},
        {"https://tarvo.example:8443/app", Frame::main, Answer::cancel, "browser"},
        {"https://tarvo.example:8443/app", Frame::sub, Answer::cancel},
        {"http://tarvo.example/app", Frame::main, Answer::cancel, "browser"},
        {"http://tarvo.example:443/app", Frame::sub, Answer::cancel},
        // The browser reads a backslash as a slash: this page is evil.example's.
        {"https://evil.example\\@tarvo.example/app", Frame::main, Answer::cancel, "browser"},
        {"https://evil.example\\@tarvo.example/app", Frame::sub, Answer::cancel},
        {"https://tarvo.example:99999/app", Frame::main, Answer::cancel},
        {"https://tar%2fvo.example/app", Frame::main, Answer::cancel},
        {"about:blank", Frame::main, Answer::allow},
        {"data:text/html,<p>hi</p>", Frame::sub, Answer::allow},
        {"mailto:someone@tarvo.example", Frame::newWindow, Answer::allow},
        {"https://elsewhere.example/f.zip", Frame::main, Answer::download, "", std::nullopt, site, true},
        {"not an address", Frame::main, Answer::cancel},
        {"", Frame::main, Answer::cancel},
        {signIn, Frame::main, Answer::cancel, "signIn", std::nullopt},
        {signIn, Frame::main, Answer::cancel, "signIn", "about:blank"},
        {signIn, Frame::main, Answer::cancel, "", "https://tarvo.example/app"},
        {"https://tarvo.example/app", Frame::main, Answer::cancel, "browser", std::nullopt, "about:blank"},
        {"https://tarvo.example/app", Frame::sub, Answer::cancel, "", std::nullopt, "about:blank"},
        {"about:blank", Frame::main, Answer::allow, "", std::nullopt, "about:blank"},
        {"about:/login", Frame::main, Answer::cancel, "lapsed", std::nullopt, "about:blank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " from " + c.home);
        std::vector<std::string> happened;
        auto browser = std::make_shared<OpenedAddresses>();
        // parse returns an optional that is dereferenced here, so every home in the table must
        // parse.
        PanelNavigation navigation(
            *WebAddress::parse(c.home), [&happened] { happened.push_back("signIn"); },
            [&happened] { happened.push_back("lapsed"); }, [&happened] { happened.push_back("signedOut"); }, browser);
        CapturedPlainLog log;
        std::optional<Answer> answer;
        navigation.decidePolicy({c.url, c.shownPage, c.frame, c.downloadAttribute}, [&](Answer given) {
            answer = given;
            happened.push_back("answered");
        });
        // Browser opens are appended after decidePolicy returns, so they follow whatever the
        // callbacks recorded. No case expects both, so the order stays unambiguous.
        for (const auto& address : browser->opened) happened.push_back("browser " + address);

        EXPECT_EQ(answer, c.answer);
        // The web view has its answer before the companion hears anything.
        std::vector<std::string> expected{"answered"};
        if (c.then == "browser") {
            expected.push_back("browser " + c.url);
        } else if (!c.then.empty()) {
            expected.push_back(c.then);
        }
        EXPECT_EQ(happened, expected);
        // Only a lapse, a sign-in and an ignored sign-in link log anything. Every other case
        // expects no log line at all.
        std::vector<std::string> lines;
        if (c.then == "lapsed") lines = {"tarvo: the panel's session lapsed — re-minting rather than showing a login form"};
        if (c.then == "signIn") lines = {"tarvo: panel sign-in button pressed — starting pairing"};
        if (c.url == signIn && c.then.empty()) lines = {"tarvo: ignoring a tarvo-panel link from a loaded page"};
        EXPECT_EQ(log.lines(), lines);
    }
}
