// gtest comes before Xlib, whose macros None and Bool would break it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "Platform/X11/X11EventConnection.h"
#include "Platform/Readings/DesktopColourScheme.h"
#include "Platform/X11/X11OperatorBarSurface.h"
#include "Platform/X11/X11Property.h"
#include "Support/DesktopSessionTest.h"
#include "Support/X11TestWindow.h"
#include "Support/XTestFingers.h"
#include "Support/DesktopSessionWait.h"
#include "Support/StandInSettingsPortal.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"
#include "TarvoCompanion/Operator/OperatorBar.h"
#include "TarvoDesign/Tokens/TarvoPalette.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using testing::waitOnLoop;

// Reads a window-list property of the root window, such as _NET_CLIENT_LIST or _NET_ACTIVE_WINDOW,
// as window ids.
std::vector<Window> windowsProperty(X11Display& display, const char* name) {
    return X11Property::read(display, display.root(), name, XA_WINDOW).items<Window>();
}

// The bar's X11 connection runs on `loop`; the surface draws on it and the OperatorBar drives the
// surface. TearDown drops them in the reverse order of SetUp.
class OperatorBarDesktopTests : public testing::DesktopSessionTest {
protected:
    void SetUp() override {
        DesktopSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        events = std::make_shared<X11EventConnection>(desktop().display(), loop);
        surface = std::make_shared<X11OperatorBarSurface>(events, DesktopColourScheme::ofThePortal());
        bar = std::make_unique<OperatorBar>(surface);
    }
    void TearDown() override {
        bar.reset();
        surface.reset();
        events.reset();
    }

    // The bar answers asynchronously, so the loop is run until the answer arrives.
    bool isShown() { return runUntilDone(loop, bar->isShown()); }
    bool showAndWait() {
        // Each stop the bar runs is counted, so a test can tell one click from two.
        bar->show([this] { ++stops; });
        return waitOnLoop(loop, [&] { return isShown(); });
    }
    // The bar's top-left corner on the screen, as the test's own connection sees it.
    std::pair<int, int> barPosition() const {
        X11Display& x = desktop().connection();
        int rootX = 0, rootY = 0;
        Window child = None;
        // Uses the test's own connection, which sees the server's state whatever the bar's
        // connection believes.
        XTranslateCoordinates(x.get(), surface->window(), x.root(), 0, 0, &rootX, &rootY, &child);
        return {rootX, rootY};
    }
    Window normalWindow(int left, int top) const {
        X11Display& x = desktop().connection();
        // A plain 600 by 200 window; USPosition asks the window manager to keep it where it was
        // placed, and InputHint with input True lets it take the focus.
        const Window window = XCreateSimpleWindow(x.get(), x.root(), left, top, 600, 200, 0, 0, 0);
        XSizeHints hints{};
        hints.flags = USPosition;
        hints.x = left;
        hints.y = top;
        XSetWMNormalHints(x.get(), window, &hints);
        XWMHints wm{};
        wm.flags = InputHint | StateHint;
        wm.input = True;
        wm.initial_state = NormalState;
        XSetWMHints(x.get(), window, &wm);
        XMapRaised(x.get(), window);
        // The map has to reach the server before a test waits on the window manager.
        XSync(x.get(), False);
        return window;
    }
    // Whether the window manager has taken the window in and put it on screen: until then it
    // ignores requests about it, such as making it the active one.
    bool managed(Window window) const {
        X11Display& x = desktop().connection();
        const auto clients = windowsProperty(x, "_NET_CLIENT_LIST");
        XWindowAttributes attributes{};
        return std::find(clients.begin(), clients.end(), window) != clients.end() &&
               XGetWindowAttributes(x.get(), window, &attributes) && attributes.map_state == IsViewable;
    }
    // The colour of the bar's face, beside its top edge and clear of its text, as red, green and
    // blue bytes.
    std::array<int, 3> surfaceColour() const {
        X11Display& x = desktop().connection();
        // One pixel, half the bar's width across and 4 pixels down, clear of the text.
        XImage* image = XGetImage(x.get(), surface->window(), X11OperatorBarSurface::width / 2, 4, 1, 1, AllPlanes,
                                  ZPixmap);
        if (!image) return {-1, -1, -1};
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        // Red is taken from bits 16 to 23, green from 8 to 15, blue from the lowest byte.
        return {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
                static_cast<int>(pixel & 0xff)};
    }
    static std::array<int, 3> expected(const TarvoColour& colour) {
        // Scales a 0 to 1 channel to 16 bits and keeps the top byte: 0.5 gives lround(32767.5) =
        // 32768, and 32768 >> 8 = 128.
        const auto byte = [](double channel) { return static_cast<int>(std::lround(channel * 65535)) >> 8; };
        return {byte(colour.red), byte(colour.green), byte(colour.blue)};
    }
    void click(int x, int y) const { testing::clickAt(desktop().connection().get(), x, y); }
    Window topWindow() const { return testing::windowOnTop(desktop().connection()); }

    RunLoop loop;
    std::shared_ptr<X11EventConnection> events;
    std::shared_ptr<X11OperatorBarSurface> surface;
    std::unique_ptr<OperatorBar> bar;
    int stops = 0;
};

// A normal window is made active first, so the test can show that the bar does not take the
// activity away from it.
TEST_F(OperatorBarDesktopTests, AppearsAtTheTopCentreWithoutTakingTheFocusAndStaysAboveOthers) {
    X11Display& x = desktop().connection();
    const Window before = normalWindow(100, 100);
    ASSERT_TRUE(waitOnLoop(loop, [&] { return managed(before); }));
    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = before;
    activate.xclient.message_type = x.atom("_NET_ACTIVE_WINDOW");
    activate.xclient.format = 32;
    // In EWMH, source indication 2 marks the request as coming from a pager, which window managers
    // carry out.
    activate.xclient.data.l[0] = 2;
    XSendEvent(x.get(), x.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &activate);
    XSync(x.get(), False);
    ASSERT_TRUE(waitOnLoop(loop, [&] { return windowsProperty(x, "_NET_ACTIVE_WINDOW") == std::vector{before}; }));

    ASSERT_TRUE(showAndWait());
    // The expected corner, reported in the failure message if the bar never gets there.
    ASSERT_TRUE(waitOnLoop(loop, [&] { return barPosition() == std::pair{780, 8}; }))
        << barPosition().first << "," << barPosition().second;
    EXPECT_EQ(windowsProperty(x, "_NET_ACTIVE_WINDOW"), std::vector{before});

    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(x.get(), surface->window(), &hint));
    EXPECT_STREQ(hint.res_class, "com.tarvo.companion");
    // XGetClassHint allocates both strings, so both are freed.
    XFree(hint.res_name);
    XFree(hint.res_class);

    // A second window raised over the bar's area must not end up above it.
    const Window over = normalWindow(700, 0);
    ASSERT_TRUE(waitOnLoop(loop, [&] { return managed(over); }));
    XRaiseWindow(x.get(), over);
    XSync(x.get(), False);
    ASSERT_TRUE(waitOnLoop(loop, [&] { return topWindow() == surface->window(); }));
    const auto clients = windowsProperty(x, "_NET_CLIENT_LIST");
    // Being absent from the client list shows that the bar is not a window the manager takes in.
    EXPECT_EQ(std::find(clients.begin(), clients.end(), surface->window()), clients.end())
        << "no window manager lists it";
}

TEST_F(OperatorBarDesktopTests, StaysAboveAFullScreenWindowAndACoveredBarIsNotShownTillItRoseAgain) {
    X11Display& x = desktop().connection();
    const Window app = normalWindow(100, 100);
    ASSERT_TRUE(waitOnLoop(loop, [&] { return managed(app); }));
    ASSERT_TRUE(showAndWait());
    std::vector<bool> reports;
    // Wraps the surface's own handler so the bar is still told, while every report is recorded.
    const auto told = surface->onVisibility;
    surface->onVisibility = [&reports, told](bool onScreen) {
        reports.push_back(onScreen);
        told(onScreen);
    };

    XEvent fullScreen{};
    fullScreen.xclient.type = ClientMessage;
    fullScreen.xclient.window = app;
    fullScreen.xclient.message_type = x.atom("_NET_WM_STATE");
    fullScreen.xclient.format = 32;
    // EWMH action 1 adds the state, here full screen.
    fullScreen.xclient.data.l[0] = 1;
    fullScreen.xclient.data.l[1] = static_cast<long>(x.atom("_NET_WM_STATE_FULLSCREEN"));
    XSendEvent(x.get(), x.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &fullScreen);
    XSync(x.get(), False);
    ASSERT_TRUE(waitOnLoop(loop, [&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(x.get(), app, &attributes) &&
               attributes.width == DisplayWidth(x.get(), x.screen());
    }));
    // A pause long enough for the manager to restack after going full screen.
    waitOnLoop(loop, [] { return false; }, 300ms);
    EXPECT_EQ(topWindow(), surface->window());
    EXPECT_TRUE(isShown());

    // Something that covers it, even a window no manager stacks, makes it not shown until it
    // rose above it again.
    reports.clear();
    // An override-redirect window is not stacked by any window manager, so only the bar itself can
    // rise above it.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window cover = XCreateWindow(x.get(), x.root(), 700, 0, 600, 100, 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(x.get(), cover);
    XSync(x.get(), False);
    // Covered, then risen again: exactly one false and then one true.
    ASSERT_TRUE(waitOnLoop(loop, [&] { return reports == std::vector<bool>{false, true}; }))
        << reports.size();
    EXPECT_EQ(topWindow(), surface->window());
    EXPECT_TRUE(isShown());
}

// The first click lands on the bar's left part; the second lands 30 pixels in from its right edge,
// where stop is.
TEST_F(OperatorBarDesktopTests, AClickOnStopRunsTheStopOnce) {
    ASSERT_TRUE(showAndWait());
    ASSERT_TRUE(waitOnLoop(loop, [&] { return barPosition() == std::pair{780, 8}; }));
    // Elsewhere on the bar nothing happens.
    click(780 + 40, 8 + 20);
    click(780 + X11OperatorBarSurface::width - 30, 8 + 20);
    ASSERT_TRUE(waitOnLoop(loop, [&] { return stops > 0; }));
    // A further pause would catch a second run of stop.
    waitOnLoop(loop, [] { return false; }, 300ms);
    EXPECT_EQ(stops, 1);
}

// hide() makes isShown false at once, even while the surface fades; a show during the fade keeps
// the surface up.
TEST_F(OperatorBarDesktopTests, HideCountsAtOnceAndAShowDuringTheFadeKeepsItUp) {
    ASSERT_TRUE(showAndWait());
    bar->hide();
    EXPECT_FALSE(isShown());
    bar->show([] {});
    EXPECT_TRUE(isShown());
    waitOnLoop(loop, [] { return false; }, 400ms);
    EXPECT_TRUE(isShown());
    EXPECT_TRUE(surface->isVisible());

    // A hide left alone ends with the surface gone, and a later show still brings it back.
    bar->hide();
    ASSERT_TRUE(waitOnLoop(loop, [&] { return !surface->isVisible(); }));
    EXPECT_FALSE(isShown());
    ASSERT_TRUE(showAndWait());
}

TEST_F(OperatorBarDesktopTests, TurnsDarkOrLightAsTheDesktopsColourSchemeChangesWhileItIsUp) {
    const char* sessionBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(sessionBus);
    // In this test the portal's scheme 1 gives the dark surface and 2 the light one, as the
    // expectations below check.
    testing::StandInSettingsPortal portal(sessionBus, 1);
    ASSERT_TRUE(showAndWait());
    EXPECT_TRUE(waitOnLoop(loop, [&] { return surfaceColour() == expected(TarvoPalette::dark.surface); }))
        << "the portal prefers dark as the bar appears";

    portal.changeColourScheme(2);
    EXPECT_TRUE(waitOnLoop(loop, [&] { return surfaceColour() == expected(TarvoPalette::light.surface); }));
    portal.changeColourScheme(1);
    EXPECT_TRUE(waitOnLoop(loop, [&] { return surfaceColour() == expected(TarvoPalette::dark.surface); }));
}

// After the X server is gone the bar reports it cannot show, hide and show do nothing, and a
// posted task still runs on the loop.
TEST_F(OperatorBarDesktopTests, ALostXServerTakesTheBarDownAndTheLoopRunsOn) {
    ASSERT_TRUE(showAndWait());
    desktop().stopXServer();
    ASSERT_TRUE(waitOnLoop(loop, [&] { return !isShown(); }));
    EXPECT_FALSE(surface->canShow());
    bar->hide();
    bar->show([] {});
    EXPECT_FALSE(isShown());
    bool ran = false;
    loop.post([&] { ran = true; });
    EXPECT_TRUE(waitOnLoop(loop, [&] { return ran; }));
}

class OperatorBarWithoutWindowManagerTests : public OperatorBarDesktopTests {
protected:
    // The desktop starts with no window manager, so nothing places or restacks the bar but the bar
    // itself.
    testing::DesktopSession::Options desktopOptions() const override { return {.windowManager = false}; }
};

TEST_F(OperatorBarWithoutWindowManagerTests, PlacesItselfOnTheMonitorAndRisesAgainWhenCovered) {
    ASSERT_TRUE(showAndWait());
    ASSERT_TRUE(waitOnLoop(loop, [&] { return barPosition() == std::pair{780, 8}; }));
    X11Display& x = desktop().connection();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window cover = XCreateWindow(x.get(), x.root(), 700, 0, 600, 100, 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(x.get(), cover);
    XSync(x.get(), False);
    ASSERT_TRUE(waitOnLoop(loop, [&] {
        Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(x.get(), x.root(), &root, &parent, &children, &count);
        // XQueryTree lists the root's children from bottom to top, so the last one is the topmost
        // window.
        const bool onTop = count > 0 && children[count - 1] == surface->window();
        if (children) XFree(children);
        return onTop;
    }));
}

} // namespace
} // namespace tarvo
