// gtest comes before Xlib, whose macros None and Bool would break it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xatom.h>

#include "Platform/X11/X11Property.h"
#include "Support/DesktopSessionTest.h"
#include "Support/DesktopSessionWait.h"
#include "Support/FakeService.h"
#include "Support/HandedSteps.h"
#include "Support/PrivateBus.h"
#include "Support/PrivateBusTest.h"
#include "Support/ProcessEnded.h"
#include "Support/RunningProgram.h"
#include "Support/StandInLogind.h"
#include "Support/StandInProgram.h"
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
    // Bounded, so that a companion that does not end shows what it wrote.
    ASSERT_TRUE(endedWithin(companion->pid(), 60s)) << companion->output();
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
    EXPECT_EQ(instanceSockets(home.path()), std::vector<fs::path>{});
}

// The companion, signed in with the Operate switch on, on a desktop of its own with an app to
// operate, against a service that hands operator steps one by one; only logind stands in, on a
// bus of the test's own, as an unlocked session at its seat. The X server ends at one point of
// the companion's life, which each case below names and reaches.
class CompanionDesktopGoneAt : public DesktopSessionTest, protected CompanionHome {
public:
    struct Point {
        const char* name;
        // Brings the companion to the point, where the server is stopped at once.
        void (*reach)(CompanionDesktopGoneAt& test, RunningProgram& companion);
    };

protected:
    void SetUp() override {
        DesktopSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        needPrivateBus();
        if (IsSkipped() || HasFatalFailure()) return;
        leaveTheDesktopsCachesToTheLeakChecker();
        systemBus.emplace();
        logind.emplace(systemBus->address());
        moreEnvironment["DBUS_SYSTEM_BUS_ADDRESS"] = systemBus->address();
        // The panel a paired start opens would come in front of the operated app: its browser
        // ends before it shows anything.
        moreEnvironment["TARVO_BROWSER"] = writeStandIn(home / "no-browser", "exit 1");
        useService(brain.baseURL(), true, Json{{"TarvoOperatorAllowed", true}});
        // Once its Arm button was pressed, the app stops for longer than the companion waits on a
        // call as the next press of its Slow button reaches it.
        app.emplace(TARVO_OPERATED_APP, std::vector<std::string>{"--stalling", "3000"},
                    std::map<std::string, std::string>{});
        ASSERT_TRUE(app->waitFor("ready ")) << app->output();
    }

public:
    std::size_t heartbeats() const { return brain.requests("POST", heartbeatPath).size(); }

    // The body of the result posted for the step; null when none came.
    Json result(const std::string& stepId, const RunningProgram& companion) const {
        const std::string path = "/v1/mac/operator/steps/" + stepId + "/result";
        EXPECT_TRUE(eventually([&] { return !brain.requests("POST", path).empty(); })) << companion.output();
        const auto posted = brain.requests("POST", path);
        return posted.empty() ? Json() : Json::parse(posted.front().body);
    }

    void waitUntilOperable(const RunningProgram& companion) const {
        ASSERT_TRUE(eventually([&] { return companion.output().find(operable) != std::string::npos; }))
            << companion.output();
    }

    // The operated app's name among the apps the operator lists.
    std::string operatedApp(const RunningProgram& companion) {
        steps.hand(HandedSteps::step("run-1", "list", {{"kind", "list_apps"}}));
        const Json apps = result("list", companion);
        for (const Json& listed : apps["result"]["apps"]) {
            for (const Json& window : listed["windows"]) {
                if (window["title"] == "Operated") return listed["name"];
            }
        }
        ADD_FAILURE() << apps.dump() << companion.output();
        return "";
    }

    // The id of the element of `role` labelled `label` among what a step read.
    static std::string idIn(const Json& screen, const std::string& role, const std::string& label) {
        for (const Json& element : screen["elements"]) {
            if (element["role"] == role && element["label"] == label) return element["id"];
        }
        ADD_FAILURE() << "no " << role << " \"" << label << "\" in " << screen.dump();
        return "";
    }

    // Arms the operated app's Slow button and hands a press of it, which stops the app as it
    // reaches it; returns once the app has stopped, the companion waiting on its answer.
    void pressAndWaitUntilTheAppStopped(const RunningProgram& companion) {
        const std::string name = operatedApp(companion);
        steps.hand(HandedSteps::step("run-1", "read", {{"kind", "read_screen_text"}, {"app", name}}));
        const Json read = result("read", companion);
        ASSERT_EQ(read["outcome"], "done") << read.dump() << companion.output();
        steps.hand(HandedSteps::step("run-1", "arm",
                                     {{"kind", "press_element"}, {"app", name}, {"element", idIn(read["result"], "AXButton", "Arm")}}));
        const Json armed = result("arm", companion);
        ASSERT_EQ(armed["outcome"], "done") << armed.dump() << companion.output();
        ASSERT_TRUE(app->waitFor("pressed Arm\n")) << app->output();
        handAndWaitUntilItLeft(HandedSteps::step(
            "run-1", "slow",
            {{"kind", "press_element"}, {"app", name}, {"element", idIn(armed["result"]["after"], "AXButton", "Slow")}}));
        ASSERT_TRUE(eventually([&] { return stoppedBySignal(app->pid()); }, 30s)) << companion.output();
    }

    // Asks the companion for its settings, as a link opened on the desktop does, and returns as
    // the companion takes the link up.
    void askForTheSettings(RunningProgram& companion) {
        asking = start({"tarvo://settings"});
        ASSERT_TRUE(companion.waitFor("tarvo: opening tarvo://settings")) << companion.output();
    }

    // Hands the step, and returns as it leaves the service for the companion.
    void handAndWaitUntilItLeft(const Json& step) {
        const auto before = steps.lastLeft();
        steps.hand(step);
        ASSERT_TRUE(eventually([&] { return steps.lastLeft() != before; }, 30s));
    }

    static constexpr const char* operable = "operator readiness — ready; displays 1";

    FakeService brain;
    HandedSteps steps{brain};
    std::optional<PrivateBus> systemBus;
    std::optional<StandInLogind> logind;
    std::optional<RunningProgram> app;
    std::unique_ptr<RunningProgram> asking;
};

class CompanionDesktopGoneAtEachPoint : public CompanionDesktopGoneAt,
                                        public ::testing::WithParamInterface<CompanionDesktopGoneAt::Point> {};

const CompanionDesktopGoneAt::Point pointsOfLife[] = {
    {"StartingUp", [](CompanionDesktopGoneAt&, RunningProgram& companion) {
         // Said once the windows' toolkit has its display, before the rest of the companion is made.
         ASSERT_TRUE(companion.waitFor(") started on ")) << companion.output();
     }},
    {"ReadingTheScreen", [](CompanionDesktopGoneAt& test, RunningProgram& companion) {
         test.waitUntilOperable(companion);
         const std::string app = test.operatedApp(companion);
         test.handAndWaitUntilItLeft(HandedSteps::step("run-1", "read", {{"kind", "read_screen_text"}, {"app", app}}));
     }},
    {"Pressing", [](CompanionDesktopGoneAt& test, RunningProgram& companion) {
         test.waitUntilOperable(companion);
         test.pressAndWaitUntilTheAppStopped(companion);
     }},
    {"OpeningTheSetupWindow", [](CompanionDesktopGoneAt& test, RunningProgram& companion) {
         // The server goes as the window is made and put on screen, windows of its own within it.
         test.waitUntilOperable(companion);
         test.askForTheSettings(companion);
     }},
    {"Ticking", [](CompanionDesktopGoneAt& test, RunningProgram& companion) {
         test.waitUntilOperable(companion);
         const std::size_t before = test.heartbeats();
         ASSERT_TRUE(eventually([&] { return test.heartbeats() > before; }, 60s)) << companion.output();
     }},
};

// Wherever the companion is when its display goes, it lives on: its windows close once, its
// heartbeats go on, and on a new display its windows and its operator are back.
TEST_P(CompanionDesktopGoneAtEachPoint, LivesOnAndHasEverythingBackOnANewDisplay) {
    const auto companion = start({});
    GetParam().reach(*this, *companion);
    if (HasFatalFailure()) return;

    desktop().stopXServer();
    app.reset();
    const std::string gone = "went away — the windows are closed until a display is there again";
    ASSERT_TRUE(companion->waitFor(gone, 30s))
        << (companion->hasEnded() ? "the companion ended\n" : "") << companion->output();
    const std::size_t before = heartbeats();
    EXPECT_TRUE(eventually([&] { return heartbeats() > before; }, 60s)) << companion->output();
    ASSERT_FALSE(companion->hasEnded()) << companion->output();
    EXPECT_EQ(count(companion->output(), gone), 1u) << companion->output();
    // GLib carries the accessibility bridge's word on a desktop gone too; the toolkit's own is of the windows.
    for (const char* library : {"tarvo: Gtk", "tarvo: Gdk"}) {
        EXPECT_EQ(linesOf(companion->output(), library), 0u) << "the windows closed cleanly\n" << companion->output();
    }

    // The windows come back on a bare server, as after the window manager went with the old one.
    ASSERT_TRUE(desktop().startXServerAgain());
    const Ran settings = run({"tarvo://settings"});
    EXPECT_EQ(settings.status, 0) << settings.output;
    EXPECT_TRUE(eventually([&] { return windowShown(desktop().connection(), "Set up Tarvo"); }, 30s))
        << companion->output();
    EXPECT_EQ(count(companion->output(), "is there again — the windows show on it"), 1u) << companion->output();
    ASSERT_TRUE(desktop().startWindowManagerAgain());
    EXPECT_TRUE(eventually([&] {
        const std::string& output = companion->output();
        return output.find(operable, output.find(gone)) != std::string::npos;
    })) << companion->output();

    EXPECT_EQ(run({"press", "quit"}).status, 0);
    ASSERT_TRUE(endedWithin(companion->pid(), 60s)) << companion->output();
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

INSTANTIATE_TEST_SUITE_P(Points, CompanionDesktopGoneAtEachPoint, ::testing::ValuesIn(pointsOfLife),
                         [](const ::testing::TestParamInfo<CompanionDesktopGoneAt::Point>& point) {
                             return std::string(point.param.name);
                         });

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
