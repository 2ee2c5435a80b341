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

// Whether the process has been reaped (not merely ended) within the patience.
Task<bool> reapedOnceItIs(pid_t process) {
    const auto giveUp = RunLoop::current().clock().now() + patience;
    while (::access(("/proc/" + std::to_string(process)).c_str(), F_OK) == 0) {
        if (RunLoop::current().clock().now() > giveUp) co_return false;
        co_await sleepFor(50ms);
    }
    co_return true;
}

// A start readies the panel without showing it: its page loads, and 15 s later (as long as a
// start takes to settle) its window is still out of sight. The user's asking shows it; the window
// manager's close takes it away, and the browser that ended with it leaves no zombie behind,
// although the host keeps it until the panel is next used.
TEST_F(ChromiumPanelHostWindowTest, APanelNeverAskedForStaysOutOfSightAndOneClosedLeavesNoZombie) {
    X11Display& x = desktop().connection();

    runUntilDone(loop, host->navigate(service.baseURL() + "/app", patience));
    runUntilDone(loop, []() -> Task<void> { co_await sleepFor(15s); }());
    const std::vector<Window> kept = companionWindows(x);
    ASSERT_EQ(kept.size(), 1u) << "the browser's window is the window manager's, out of sight";
    EXPECT_FALSE(describe(x, kept.front()).viewable);

    host->show();
    const std::optional<Window> window = runUntilDone(loop, companionWindowShown(x));
    ASSERT_TRUE(window.has_value());
    const pid_t browser = host->browserProcess().value();
    closeAsTheUserDoes(x, *window);
    EXPECT_TRUE(runUntilDone(loop, viewableOnceItIs(x, *window, false)));
    EXPECT_TRUE(runUntilDone(loop, reapedOnceItIs(browser)));
}

} // namespace
} // namespace tarvo
