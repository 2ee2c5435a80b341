// gtest comes before Xlib, whose macros None and Bool would break it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "Platform/X11/EwmhWorkspace.h"
#include "Platform/X11/X11OperatorBarSurface.h"
#include "Platform/X11/X11Property.h"
#include "Support/DecodedJpeg.h"
#include "Support/DesktopOperatorRig.h"
#include "Support/DesktopSessionWait.h"
#include "Support/FakeService.h"
#include "Support/HandedSteps.h"
#include "Support/OperatingBarWindow.h"
#include "Support/X11TestWindow.h"
#include "Support/XTestFingers.h"
#include "TarvoBase/Base64.h"
#include "TarvoClient/JSONValue.h"
#include "TarvoCompanion/Operator/OperatedAppTest.h"
#include "TarvoCompanion/Operator/TypedText.h"
#include "TarvoCore/Operator/Acts/OperatorPress.h"
#include "TarvoDesign/Tokens/TarvoPalette.h"

namespace tarvo::testing {
namespace {

using namespace std::chrono_literals;

// Generous: the machine may be busy, and a step reads the app over the accessibility bus.
constexpr auto stepLimit = std::chrono::milliseconds(60s);

// The window of process `pid` the window manager keeps.
std::optional<Window> windowOf(X11Display& display, std::int32_t pid) {
    for (const EwmhWorkspace::Client& client : EwmhWorkspace::read(display).clients) {
        if (client.pid == pid) return client.window;
    }
    return std::nullopt;
}

// The program's own operator link over this desktop against a service on 127.0.0.1, with the
// test app on the screen.
class DesktopOperatorTest : public OperatedAppTest {
protected:
    void SetUp() override {
        OperatedAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The app is on the accessibility bus before the service asks for it.
        firstRead();
        rig = std::make_unique<DesktopOperatorRig>(loop, service);
        ASSERT_EQ(rig->ready().gaps(), std::vector<OperatorGap>{}) << TarvoLog::operatorLine(rig->ready());
    }
    void TearDown() override {
        rig.reset();
        OperatedAppTest::TearDown();
    }

    // Hands the answer to the next poll and gives the body of the result posted for its step.
    Json run(const Json& answer) {
        steps.hand(answer);
        const std::string path = "/v1/mac/operator/steps/" + answer["stepId"].get<std::string>() + "/result";
        EXPECT_TRUE(waitOnLoop(loop, [&] { return !service.requests("POST", path).empty(); }, stepLimit)) << path;
        const auto posted = service.requests("POST", path);
        return posted.empty() ? Json() : Json::parse(posted.front().body);
    }
    Json run(const std::string& runId, const std::string& stepId, const Json& step) {
        return run(HandedSteps::step(runId, stepId, step));
    }

    // The body of the stop report of the run, once `act` made one within a while; the act is
    // made again now and then, since the bar and the key come up on the desktop's own time.
    template <typename Act>
    Json stopReportAfter(const std::string& runId, Act act) {
        const std::string path = "/v1/mac/operator/runs/" + runId + "/stopped";
        const auto reported = [&] { return !service.requests("POST", path).empty(); };
        for (int attempt = 0; attempt < 20 && !reported(); ++attempt) {
            act();
            waitOnLoop(loop, reported, 3s);
        }
        const auto posted = service.requests("POST", path);
        return posted.empty() ? Json() : Json::parse(posted.front().body);
    }

    std::optional<Window> barWindow() const { return operatingBarWindow(desktop().connection()); }
    Window topWindow() const { return windowOnTop(desktop().connection()); }
    // The bar's top-left corner, once it is on screen.
    std::optional<std::pair<int, int>> barCorner() const {
        const std::optional<Window> bar = barWindow();
        if (!bar) return std::nullopt;
        X11Display& x = desktop().connection();
        int left = 0, top = 0;
        Window child = 0;
        XTranslateCoordinates(x.get(), *bar, x.root(), 0, 0, &left, &top, &child);
        return std::pair{left, top};
    }
    void clickStop() const {
        if (const auto corner = barCorner()) {
            clickAt(desktop().connection().get(), corner->first + X11OperatorBarSurface::width - 30,
                    corner->second + X11OperatorBarSurface::height / 2);
        }
    }

    // The test app's name as a list of apps gives it.
    static std::string operatedName(const Json& apps) {
        for (const Json& listed : apps["result"]["apps"]) {
            for (const Json& window : listed["windows"]) {
                if (window["title"] == "Operated") return listed["name"];
            }
        }
        ADD_FAILURE() << "the app is not listed: " << apps.dump();
        return {};
    }

    // The id of the element of `role` labelled `label` among what a step read.
    static std::string idIn(const Json& screen, const std::string& role, const std::string& label) {
        for (const Json& element : screen["elements"]) {
            if (element["role"] == role && element["label"] == label) return element["id"];
        }
        ADD_FAILURE() << "no " << role << " \"" << label << "\" in " << screen.dump();
        return {};
    }

    FakeService service;
    HandedSteps steps{service};
    std::unique_ptr<DesktopOperatorRig> rig;
};

TEST_F(DesktopOperatorTest, TheServiceListsReadsPressesTypesAndLooksAtTheApp) {
    const Json apps = run("r1", "s1", {{"kind", "list_apps"}});
    ASSERT_EQ(apps["outcome"], "done") << apps.dump();
    std::string name;
    for (const Json& app : apps["result"]["apps"]) {
        for (const Json& window : app["windows"]) {
            if (window["title"] == "Operated") name = app["name"];
        }
    }
    ASSERT_FALSE(name.empty()) << apps.dump();

    const Json read = run("r1", "s2", {{"kind", "read_screen_text"}, {"app", name}});
    ASSERT_EQ(read["outcome"], "done") << read.dump();
    // A button that sends waits for the user's press in the service; the step handed again with
    // that press goes through.
    const Json press{{"kind", "press_element"}, {"app", name}, {"element", idIn(read["result"], "AXButton", "Send")}};
    const Json held = run("r1", "s3", press);
    EXPECT_EQ(held["outcome"], "needs_press") << held.dump();
    Json approved = HandedSteps::step("r1", "s4", press);
    approved["pressed"] = {{"digest", OperatorPress::digest("r1", JSONValue::objectFromJson(press))},
                           {"at", "2026-12-12T14:00:00Z"}};
    const Json pressed = run(approved);
    EXPECT_EQ(pressed["outcome"], "done") << pressed.dump();
    EXPECT_TRUE(app().waitFor("pressed Send\n")) << app().output();

    // Ids are those of the latest read, here the one that followed the press.
    const Json typed = run("r1", "s5",
                           {{"kind", "type_text"}, {"app", name}, {"element", idIn(pressed["result"]["after"], "AXTextField", "Message")},
                            {"text", "héllo from the service"}});
    EXPECT_EQ(typed["outcome"], "done") << typed.dump();
    EXPECT_TRUE(app().waitFor("entry héllo from the service\n")) << app().output();

    const Json look = run("r1", "s6", {{"kind", "look"}, {"app", name}});
    ASSERT_EQ(look["outcome"], "done") << look.dump();
    const auto thumbnail = Base64::decode(look["result"]["thumbnailJpegBase64"].get<std::string>());
    ASSERT_TRUE(thumbnail);
    const BgrxImage picture = decodedJpeg(*thumbnail);
    EXPECT_EQ(picture.width, look["result"]["width"]);
    EXPECT_EQ(picture.height, look["result"]["height"]);
    EXPECT_GT(picture.width, 0);
}

// Two copies of the app under one name, the second started last and so in front: a read that
// names the app reads the one the user sees in front.
TEST_F(DesktopOperatorTest, OfTwoAppsOfOneNameTheOneInFrontIsRead) {
    RunningProgram second(TARVO_OPERATED_APP, {"--title", "In front"}, {});
    ASSERT_TRUE(second.waitFor("ready ")) << second.output();
    ASSERT_TRUE(eventually(
        [&] { return EwmhWorkspace::read(desktop().connection()).frontPid() == second.pid(); }, 20s));
    const std::string name = operatedName(run("r1", "s1", {{"kind", "list_apps"}}));
    ASSERT_FALSE(name.empty());
    // The second copy registers on the accessibility bus a moment after its window shows.
    Json read;
    for (int attempt = 2; attempt < 60; ++attempt) {
        read = run("r1", "s" + std::to_string(attempt), {{"kind", "read_screen_text"}, {"app", name}});
        if (read["outcome"] == "done") break;
        waitOnLoop(loop, [] { return false; }, 200ms);
    }
    ASSERT_EQ(read["outcome"], "done") << read.dump();
    const std::string text = read["result"]["text"];
    EXPECT_NE(text.find("AXWindow In front"), std::string::npos) << text.substr(0, 200);
    EXPECT_EQ(text.find("AXWindow Operated"), std::string::npos) << text.substr(0, 200);
}

TEST_F(DesktopOperatorTest, TheBarsStopEndsOneRunAndTheHotKeyTheNext) {
    ASSERT_EQ(run("r1", "s1", {{"kind", "list_apps"}})["outcome"], "done");
    EXPECT_EQ(stopReportAfter("r1", [&] { clickStop(); })["by"], "bar");
    EXPECT_EQ(rig->link().liveRunId(), std::nullopt);

    ASSERT_EQ(run("r2", "s2", {{"kind", "list_apps"}})["outcome"], "done");
    Display* display = desktop().connection().get();
    EXPECT_EQ(stopReportAfter("r2", [&] { pressKeys(display, {XK_Control_L, XK_Alt_L, XK_Super_L, XK_period}); })["by"],
              "hotkey");
    EXPECT_EQ(rig->link().liveRunId(), std::nullopt);
    EXPECT_EQ(service.requests("POST", "/v1/mac/operator/runs/r1/stopped").size(), 1u);
}

// The app made full-screen while a run is live stays under the bar: the screen shows the bar, and
// the next step, seeing it, runs.
TEST_F(DesktopOperatorTest, AFullScreenAppStaysUnderTheBarAndTheStepsGoOn) {
    const Json apps = run("r1", "s1", {{"kind", "list_apps"}});
    ASSERT_EQ(apps["outcome"], "done");
    const std::string name = operatedName(apps);
    ASSERT_TRUE(waitOnLoop(loop, [&] { return barCorner().has_value(); }, 10s));
    X11Display& x = desktop().connection();
    const auto window = windowOf(x, operated.pid);
    ASSERT_TRUE(window);
    XEvent fullScreen{};
    fullScreen.xclient.type = ClientMessage;
    fullScreen.xclient.window = *window;
    fullScreen.xclient.message_type = x.atom("_NET_WM_STATE");
    fullScreen.xclient.format = 32;
    fullScreen.xclient.data.l[0] = 1;
    fullScreen.xclient.data.l[1] = static_cast<long>(x.atom("_NET_WM_STATE_FULLSCREEN"));
    fullScreen.xclient.data.l[3] = 1;
    XSendEvent(x.get(), x.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &fullScreen);
    XSync(x.get(), False);
    const int screenWidth = DisplayWidth(x.get(), x.screen());
    ASSERT_TRUE(waitOnLoop(loop, [&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(x.get(), *window, &attributes) && attributes.width == screenWidth;
    }, 10s)) << "the window manager made the app full-screen";

    ASSERT_TRUE(waitOnLoop(loop, [&] { return barWindow() && topWindow() == *barWindow(); }, 10s));
    // What the screen shows beside the bar's top edge, clear of its text, is the bar's face.
    const auto corner = barCorner();
    ASSERT_TRUE(corner);
    XImage* image = XGetImage(x.get(), x.root(), corner->first + X11OperatorBarSurface::width / 2, corner->second + 4,
                              1, 1, AllPlanes, ZPixmap);
    ASSERT_TRUE(image);
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    const auto byte = [](double channel) { return static_cast<unsigned long>(std::lround(channel * 65535)) >> 8; };
    const auto face = [&](const TarvoColour& colour) {
        return (byte(colour.red) << 16) | (byte(colour.green) << 8) | byte(colour.blue);
    };
    EXPECT_TRUE((pixel & 0xffffff) == face(TarvoPalette::light.surface) ||
                (pixel & 0xffffff) == face(TarvoPalette::dark.surface))
        << std::hex << pixel;

    const Json scrolled = run("r1", "s2", {{"kind", "scroll"}, {"app", name}, {"direction", "down"}});
    EXPECT_EQ(scrolled["outcome"], "done") << scrolled.dump();
}

// Stop pressed on the bar while a long text is typed ends the typing there, and the step says how
// much of the text went in.
TEST_F(DesktopOperatorTest, StopDuringTypingEndsItAndTheStepSaysHowMuchWasTyped) {
    const std::string name = operatedName(run("r1", "s0", {{"kind", "list_apps"}}));
    const Json read = run("r1", "s1", {{"kind", "read_screen_text"}, {"app", name}});
    ASSERT_EQ(read["outcome"], "done") << read.dump();
    constexpr std::size_t length = 1500;
    steps.hand(HandedSteps::step("r1", "s2",
                                 {{"kind", "type_text"}, {"app", name},
                                  {"element", idIn(read["result"], "AXTextField", "Message")},
                                  {"text", std::string(length, 'a')}}));
    const auto typedSoFar = [&] {
        const std::string output = app().output();
        const std::size_t line = output.rfind("entry ");
        if (line == std::string::npos) return std::size_t{0};
        const std::size_t end = output.find('\n', line);
        return (end == std::string::npos ? output.size() : end) - line - 6;
    };
    ASSERT_TRUE(waitOnLoop(loop, [&] { return typedSoFar() >= 100; }, stepLimit)) << "typing began";
    const std::size_t atStop = typedSoFar();
    clickStop();

    const std::string path = "/v1/mac/operator/steps/s2/result";
    ASSERT_TRUE(waitOnLoop(loop, [&] { return !service.requests("POST", path).empty(); }, stepLimit));
    const Json result = Json::parse(service.requests("POST", path).front().body);
    waitOnLoop(loop, [] { return false; }, 500ms);
    const std::size_t typed = typedSoFar();
    // Each chunk went only once the app had taken the one before: nothing was left queued, and
    // after the test read the app only the chunk then on its way and the one sent before the
    // stop landed can have come.
    EXPECT_LE(typed - atStop, 2 * TypedText::chunkUnits);
    RecordProperty("typedAfterTheTestReadTheApp", static_cast<int>(typed - atStop));
    EXPECT_LT(typed, length);
    EXPECT_EQ(result["outcome"], "failed") << result.dump();
    EXPECT_EQ(result["reason"], MacActor::stoppedTypingPartWaySentence(typed, length)) << result.dump();
    EXPECT_EQ(stopReportAfter("r1", [] {})["by"], "bar");
}

// With the companion's own window open, as the user has it when the press is asked of them.
class DesktopOperatorDialogTest : public DesktopOperatorTest {
protected:
    std::vector<std::string> appArguments() const override { return {"--dialog"}; }
    bool companionWindowOpen() const override { return true; }

    // The app shows its dialog after it said it is ready, and the window manager may leave the
    // focus where it was: the steps begin once the dialog is the app's active window, as the user
    // would have it to answer it.
    void SetUp() override {
        DesktopOperatorTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const auto deadline = std::chrono::steady_clock::now() + registrationLimit;
        std::optional<Window> dialog;
        while (!(dialog = dialogWindow())) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the dialog never showed";
            waitOnLoop(loop, [] { return false; }, 50ms);
        }
        ASSERT_TRUE(X11TestWindow::activate(desktop().connection(), *dialog));
        for (std::int64_t generation = 100; read(generation).text.find("Delete the draft?") == std::string::npos; ++generation) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the dialog never came to the front";
            waitOnLoop(loop, [] { return false; }, 50ms);
        }
    }

    std::optional<Window> dialogWindow() const {
        for (const EwmhWorkspace::Client& client : EwmhWorkspace::read(desktop().connection()).clients) {
            if (client.pid == operated.pid && client.title == "Confirm") return client.window;
        }
        return std::nullopt;
    }
};

// A press in a dialog waits for the user's press like any other, and the step handed again with
// that press goes through, once.
TEST_F(DesktopOperatorDialogTest, TheDialogsDeleteApprovedIsPressedOnce) {
    const std::string name = operatedName(run("r1", "s1", {{"kind", "list_apps"}}));
    const Json read = run("r1", "s2", {{"kind", "read_screen_text"}, {"app", name}});
    ASSERT_EQ(read["outcome"], "done") << read.dump();
    const Json press{{"kind", "press_element"}, {"app", name}, {"element", idIn(read["result"], "AXButton", "Delete")}};
    const Json held = run("r1", "s3", press);
    ASSERT_EQ(held["outcome"], "needs_press") << held.dump();
    Json approved = HandedSteps::step("r1", "s4", press);
    approved["pressed"] = {{"digest", OperatorPress::digest("r1", JSONValue::objectFromJson(press))},
                           {"at", "2026-12-12T14:00:00Z"}};
    const Json pressed = run(approved);
    EXPECT_EQ(pressed["outcome"], "done") << pressed.dump();
    EXPECT_TRUE(app().waitFor("pressed Delete\n")) << app().output();
    waitOnLoop(loop, [] { return false; }, 500ms);
    EXPECT_EQ(app().output().find("pressed Delete"), app().output().rfind("pressed Delete")) << app().output();
}

class DesktopOperatorMovedDialogTest : public DesktopOperatorDialogTest {
protected:
    std::vector<std::string> appArguments() const override { return {"--dialog", "--second-window"}; }
};

// The press was for the dialog over the app's main window: the same dialog now over another
// window waits for a press of its own.
TEST_F(DesktopOperatorMovedDialogTest, APressForTheDialogOverOneWindowDoesNotPressItOverAnother) {
    const std::string name = operatedName(run("r1", "s1", {{"kind", "list_apps"}}));
    const Json shown = run("r1", "s2", {{"kind", "read_screen_text"}, {"app", name}});
    ASSERT_EQ(shown["outcome"], "done") << shown.dump();
    const Json press{{"kind", "press_element"}, {"app", name}, {"element", idIn(shown["result"], "AXButton", "Delete")}};
    ASSERT_EQ(run("r1", "s3", press)["outcome"], "needs_press");

    ASSERT_EQ(outcome([&] { return actor->press(idOf(read(7), "AXButton", "Move"), operated); }), "done");
    ASSERT_TRUE(app().waitFor("moved\n")) << app().output();
    Json approved = HandedSteps::step("r1", "s4", press);
    approved["pressed"] = {{"digest", OperatorPress::digest("r1", JSONValue::objectFromJson(press))},
                           {"at", "2026-12-12T14:00:00Z"}};
    EXPECT_EQ(run(approved)["outcome"], "needs_press");
    waitOnLoop(loop, [] { return false; }, 500ms);
    EXPECT_EQ(app().output().find("pressed Delete"), std::string::npos) << app().output();
}

} // namespace
} // namespace tarvo::testing
