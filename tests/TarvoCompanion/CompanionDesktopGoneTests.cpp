// gtest comes before Xlib, whose macros None and Bool would break it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xatom.h>

#include "Platform/X11/X11Property.h"
#include "Support/DesktopSessionTest.h"
#include "Support/DesktopSessionWait.h"
#include "Support/FakeService.h"
#include "Support/PrivateBus.h"
#include "Support/PrivateBusTest.h"
#include "Support/StandInNotificationService.h"
#include "TarvoBase/Json.h"
#include "TarvoCompanion/CompanionHome.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* heartbeatPath = "/v1/relay/heartbeat";
constexpr const char* turnId = "0f8fad5b-d9cb-469f-a165-70867728950e";

Json heartbeatAnswer(bool nudge) {
    Json answer{{"channels", Json::array()}, {"waitingJobs", 0}};
    if (nudge) answer["nudge"] = Json{{"turnId", turnId}, {"title", "Reply to Ana?"}, {"body", "She asked about Friday"}};
    return answer;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

// The lines a library wrote through the companion's log, but for GTK's word on a frame it was
// drawing as the X server went ("drawing failure for widget …"): that says the server went, not
// that closing the windows went wrong.
std::size_t linesOf(const std::string& output, const std::string& library) {
    std::size_t found = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(library) && line.find(": drawing failure for widget ") == std::string::npos) ++found;
    }
    return found;
}

// The companion's single-instance socket, wherever under its home it lies.
std::vector<fs::path> instanceSockets(const fs::path& home) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(home, fs::directory_options::skip_permission_denied)) {
        if (entry.path().filename() == "instance.socket") found.push_back(entry.path());
    }
    return found;
}

// Whether a window of that title is mapped at the top of the display's screen.
bool windowShown(X11Display& display, const std::string& title) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display.get(), display.root(), &root, &parent, &children, &count) == 0) return false;
    bool shown = false;
    for (unsigned int index = 0; index < count && !shown; ++index) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display.get(), children[index], &attributes) == 0) continue;
        if (attributes.map_state != IsViewable) continue;
        const auto name = X11Property::read(display, children[index], "_NET_WM_NAME",
                                            display.atom("UTF8_STRING"));
        shown = name.text() == title;
    }
    if (children) XFree(children);
    return shown;
}

// The companion program, signed in, on a desktop of its own that goes away under it.
class CompanionDesktopGone : public DesktopSessionTest, protected CompanionHome {
protected:
    void SetUp() override {
        DesktopSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        leaveTheDesktopsCachesToTheLeakChecker();
        service.answerJson("POST", heartbeatPath, 200, heartbeatAnswer(false));
        useService(service.baseURL());
    }

    std::size_t heartbeats() const { return service.requests("POST", heartbeatPath).size(); }

    FakeService service;
};

TEST_F(CompanionDesktopGone, LosingTheDisplayEndsOnlyTheWindowsAndANewDisplayHasThemBack) {
    const auto companion = start({});
    ASSERT_TRUE(companion->waitFor(") started on ")) << companion->output();
    ASSERT_TRUE(eventually([&] { return heartbeats() >= 1; }, 60s)) << companion->output();
    ASSERT_EQ(instanceSockets(home.path()).size(), 1u);
    // A window on show, which the loss closes.
    EXPECT_EQ(run({"tarvo://settings"}).status, 0);
    ASSERT_TRUE(companion->waitFor("tarvo: the setup window is in front")) << companion->output();

    desktop().stopXServer();
    const std::string gone = "went away — the windows are closed until a display is there again";
    ASSERT_TRUE(companion->waitFor(gone, 30s))
        << (companion->hasEnded() ? "the companion ended\n" : "") << companion->output();
    // Two more heartbeats, the tick's own 30 s apart, with no display at all.
    const std::size_t before = heartbeats();
    EXPECT_TRUE(eventually([&] { return heartbeats() >= before + 2; }, 90s)) << companion->output();
    EXPECT_FALSE(companion->hasEnded()) << companion->output();
    EXPECT_EQ(count(companion->output(), gone), 1u) << companion->output();
    for (const char* library : {"tarvo: GLib", "tarvo: Gtk", "tarvo: Gdk"}) {
        EXPECT_EQ(linesOf(companion->output(), library), 0u) << "the windows closed cleanly\n" << companion->output();
    }

    ASSERT_TRUE(desktop().startXServerAgain());
    const Ran settings = run({"tarvo://settings"});
    EXPECT_EQ(settings.status, 0) << settings.output;
    EXPECT_TRUE(eventually([&] { return windowShown(desktop().connection(), "Set up Tarvo"); }, 30s))
        << companion->output();
    EXPECT_EQ(count(companion->output(), "is there again — the windows show on it"), 1u) << companion->output();

    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
    EXPECT_EQ(instanceSockets(home.path()), std::vector<fs::path>{});
}

// Headless: a nudge goes to the notification service on the session bus, and is said to be
// posted only once the service has taken it.
TEST(CompanionNotices, ANudgeReachesTheNotificationServiceAndIsSaidPostedOnceItAnswered) {
    needPrivateBus();
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
    struct Home : CompanionHome {
        using CompanionHome::environment;
        using CompanionHome::home;
        using CompanionHome::moreEnvironment;
        using CompanionHome::start;
        using CompanionHome::useService;
    } home;
    PrivateBus bus;
    StandInNotificationService notices(bus.address());
    FakeService service;
    service.answerJson("POST", heartbeatPath, 200, heartbeatAnswer(true));
    home.useService(service.baseURL());
    home.moreEnvironment["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    home.moreEnvironment["DISPLAY"] = "";
    const auto companion = home.start({});
    ASSERT_TRUE(companion->waitFor("notices through tarvo-stand-in-notices")) << companion->output();

    ASSERT_TRUE(eventually([&] { return !notices.notices().empty(); }, 60s)) << companion->output();
    const StandInNotificationService::Notice shown = notices.notices().front();
    EXPECT_EQ(shown.summary, "Reply to Ana?");
    EXPECT_EQ(shown.body, "She asked about Friday");
    EXPECT_TRUE(companion->waitFor("nudge notice posted, notifications allowed true", 30s)) << companion->output();

    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

} // namespace
} // namespace tarvo::testing
