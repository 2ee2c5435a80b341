// gtest comes before Xlib, whose macros None and Bool would break it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "Platform/Chromium/ChromiumPanelHost.h"
#include "Support/DesktopSessionTest.h"
#include "Support/FakeService.h"
#include "Support/ManagedWindows.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/SleepFor.h"
#include "TarvoBase/Spawn.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::clientList;
using testing::closeAsTheUserDoes;
using testing::companionWindows;
using testing::describe;
using testing::FakeService;
using testing::ManagedWindow;
using testing::ScriptedAnswer;
using testing::TemporaryFolder;

// Long enough for a real browser to put up a window on a busy machine.
constexpr auto patience = 60s;

struct NothingOpened final : Opener {
    void open(const std::string&) override {}
};

struct NothingSaved final : SavedFiles {
    explicit NothingSaved(fs::path folder) : folder(std::move(folder)) {}
    fs::path downloadsFolder() const override { return folder; }
    std::optional<std::string> markDownloaded(const fs::path&, const std::optional<std::string>&,
                                              const std::optional<std::string>&) override {
        return std::nullopt;
    }
    std::optional<std::string> typeOfExtension(const std::string&) const override { return std::nullopt; }
    void open(const fs::path&) override {}
    void reveal(const fs::path&) override {}
    fs::path folder;
};

// The companion's window once the window manager shows it; nothing when it never does.
Task<std::optional<Window>> companionWindowShown(X11Display& x) {
    const auto giveUp = RunLoop::current().clock().now() + patience;
    for (;;) {
        for (const Window window : clientList(x)) {
            const ManagedWindow managed = describe(x, window);
            if (managed.windowClass == "com.tarvo.companion" && managed.viewable) co_return window;
        }
        if (RunLoop::current().clock().now() > giveUp) co_return std::nullopt;
        co_await sleepFor(50ms);
    }
}

// Whether `window` came to be as `wanted` says within the patience.
Task<bool> onceItIs(X11Display& x, Window window, std::function<bool(const ManagedWindow&)> wanted) {
    const auto giveUp = RunLoop::current().clock().now() + patience;
    while (!wanted(describe(x, window))) {
        if (RunLoop::current().clock().now() > giveUp) co_return false;
        co_await sleepFor(50ms);
    }
    co_return true;
}

Task<bool> viewableOnceItIs(X11Display& x, Window window, bool viewable) {
    std::function<bool(const ManagedWindow&)> wanted = [viewable](const ManagedWindow& managed) {
        return managed.viewable == viewable;
    };
    co_return co_await onceItIs(x, window, std::move(wanted));
}

// The web application on a service of the test's own, and a panel host with a window for it.
class ChromiumPanelHostWindowTest : public testing::DesktopSessionTest {
protected:
    ChromiumPanelHostWindowTest() {
        service.answer("GET", "/app",
                       ScriptedAnswer{.status = 200,
                                      .body = "<title>panel</title><p>the web application</p>",
                                      .headers = {{"Content-Type", "text/html; charset=utf-8"}}});
        host = std::make_shared<ChromiumPanelHost>(
            ChromiumPanelHost::Options{.profileFolder = profile.path(), .window = std::pair(1100, 760)},
            std::make_shared<CookieJar>(), std::make_shared<NothingSaved>(downloads.path()));
        host->useNavigation(std::make_shared<PanelNavigation>(
            *WebAddress::parse(service.baseURL() + "/app"), [] {}, [] {}, [] {}, std::make_shared<NothingOpened>()));
    }

    RunLoop loop;
    TemporaryFolder profile;
    TemporaryFolder downloads;
    FakeService service;
    std::shared_ptr<ChromiumPanelHost> host;
};

TEST_F(ChromiumPanelHostWindowTest, OnADisplayThePanelIsAWindowOfTheCompanionsClassShownAndHiddenWithItsModel) {
    X11Display& x = desktop().connection();

    host->show();
    runUntilDone(loop, host->navigate(service.baseURL() + "/app", patience));
    const std::optional<Window> window = runUntilDone(loop, companionWindowShown(x));
    ASSERT_TRUE(window.has_value());
    const ManagedWindow shown = describe(x, *window);
    ASSERT_TRUE(host->browserProcess().has_value());
    EXPECT_EQ(shown.pid, static_cast<long>(*host->browserProcess()));
    EXPECT_EQ(std::pair(shown.width, shown.height), std::pair(1100, 760));
    EXPECT_EQ(runUntilDone(loop, host->currentAddress(patience)), service.baseURL() + "/app");
    // The browser names an application window after its page; the panel's is "Tarvo" whatever
    // page it shows, also one titled otherwise, and one without a title (named by its address).
    auto titledTarvo = [](const ManagedWindow& managed) { return managed.title == "Tarvo"; };
    EXPECT_TRUE(runUntilDone(loop, onceItIs(x, *window, titledTarvo))) << describe(x, *window).title;
    runUntilDone(loop, host->navigate("data:text/html,<p>no title</p>", patience));
    EXPECT_TRUE(runUntilDone(loop, onceItIs(x, *window, titledTarvo))) << describe(x, *window).title;

    // Hidden, the window stays the window manager's with its page, off the screen.
    host->hide();
    EXPECT_TRUE(runUntilDone(loop, viewableOnceItIs(x, *window, false)));
    const std::vector<Window> kept = clientList(x);
    EXPECT_NE(std::find(kept.begin(), kept.end(), *window), kept.end());
    host->show();
    EXPECT_TRUE(runUntilDone(loop, viewableOnceItIs(x, *window, true)));
}

// Whether the top page shows `address` within the patience.
Task<bool> showsOnceItIs(ChromiumPanelHost& host, std::string address) {
    const auto giveUp = RunLoop::current().clock().now() + patience;
    while (co_await host.currentAddress(patience) != address) {
        if (RunLoop::current().clock().now() > giveUp) co_return false;
        co_await sleepFor(50ms);
    }
    co_return true;
}

Task<void> pause(std::chrono::milliseconds length) { co_await sleepFor(length); }

// Clicks the page's first link once the page has one.
Task<bool> clickTheLink(ChromiumPanelHost& host) {
    const auto giveUp = RunLoop::current().clock().now() + patience;
    const std::string click = "(() => { const link = document.querySelector('a'); if (link) link.click(); "
                              "return link ? 'clicked' : ''; })()";
    while (co_await host.evaluate(click, patience) != "clicked") {
        if (RunLoop::current().clock().now() > giveUp) co_return false;
        co_await sleepFor(50ms);
    }
    co_return true;
}

// A page asked for while the window is hidden starts no browser, so nothing is mapped; showing
// the window starts it with that page. The page's own navigations and the host's loads leave it
// as they should. The window manager's close only hides the window: the host hears of it once,
// the same browser keeps the page as it was, and showing it again brings back the same window.
// Closing the host ends the browser at once, reaped.
TEST_F(ChromiumPanelHostWindowTest, TheBrowserStartsWhenShownAndTheWindowsCloseOnlyHidesIt) {
    X11Display& x = desktop().connection();
    service.answer("GET", "/app/two",
                   ScriptedAnswer{.status = 200,
                                  .body = "<title>two</title><a href='/app'>back</a>",
                                  .headers = {{"Content-Type", "text/html; charset=utf-8"}}});
    int closes = 0;
    host->onClose([&] {
        ++closes;
        host->hide();
    });

    host->load(service.baseURL() + "/app");
    runUntilDone(loop, pause(3s));
    EXPECT_FALSE(host->browserProcess().has_value());
    EXPECT_TRUE(companionWindows(x).empty());

    host->show();
    const std::optional<Window> window = runUntilDone(loop, companionWindowShown(x));
    ASSERT_TRUE(window.has_value());
    EXPECT_TRUE(runUntilDone(loop, showsOnceItIs(*host, service.baseURL() + "/app")));
    const pid_t browser = host->browserProcess().value();

    runUntilDone(loop, host->evaluate("location.assign('/app/two')", patience));
    EXPECT_TRUE(runUntilDone(loop, showsOnceItIs(*host, service.baseURL() + "/app/two")));
    EXPECT_TRUE(runUntilDone(loop, clickTheLink(*host)));
    EXPECT_TRUE(runUntilDone(loop, showsOnceItIs(*host, service.baseURL() + "/app")));
    runUntilDone(loop, host->evaluate("location.reload()", patience));
    runUntilDone(loop, host->navigate(service.baseURL() + "/app/two", patience));
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(describe(x, *window).viewable);

    runUntilDone(loop, host->evaluate("window.kept = 'as it was'", patience));
    closeAsTheUserDoes(x, *window);
    EXPECT_TRUE(runUntilDone(loop, viewableOnceItIs(x, *window, false)));
    runUntilDone(loop, pause(1s));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(host->browserProcess(), browser);
    EXPECT_EQ(companionWindows(x), std::vector<Window>{*window});
    EXPECT_EQ(runUntilDone(loop, host->evaluate("window.kept", patience)), "as it was");

    host->show();
    EXPECT_TRUE(runUntilDone(loop, viewableOnceItIs(x, *window, true)));
    EXPECT_EQ(runUntilDone(loop, host->currentAddress(patience)), service.baseURL() + "/app/two");

    host->close();
    EXPECT_NE(::access(("/proc/" + std::to_string(browser)).c_str(), F_OK), 0);
}

} // namespace
} // namespace tarvo
