// gtest comes before Xlib, whose macros None and Bool would break it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "Platform/X11/X11EventConnection.h"
#include "Support/CapturedPlainLog.h"
#include "Support/DesktopSessionTest.h"
#include "Support/XTestFingers.h"
#include "Support/DesktopSessionWait.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoCompanion/Operator/StopHotKey.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using testing::waitOnLoop;

// Each test gets its own desktop session; the hot key listens through an event connection on the
// desktop's display, while the test types through its own connection.
class StopHotKeyTests : public testing::DesktopSessionTest {
protected:
    void SetUp() override {
        DesktopSessionTest::SetUp();
        // When the base setup skipped or failed, gtest runs no test body, so the connection and
        // hot key are left unbuilt.
        if (IsSkipped() || HasFatalFailure()) return;
        events = std::make_shared<X11EventConnection>(desktop().display(), loop);
        // The hot key shares the connection, and TearDown drops the hot key before the connection
        // it was handed.
        hotKey = std::make_unique<StopHotKey>(events);
    }
    void TearDown() override {
        hotKey.reset();
        events.reset();
    }

    // Presses and lets go of each key in turn, as fingers would, from the test's own connection.
    void type(const std::vector<KeySym>& keys) const { testing::pressKeys(desktop().connection().get(), keys); }
    // Control, Alt, Super and period, the combination the log lines name.
    void pressTheCombination() const { type({XK_Control_L, XK_Alt_L, XK_Super_L, XK_period}); }

    // Waits a while for presses that should not come.
    void settle() { waitOnLoop(loop, [] { return false; }, 300ms); }

    // The connection's loop; key events reach the callbacks only while waitOnLoop turns it.
    RunLoop loop;
    std::shared_ptr<X11EventConnection> events;
    std::unique_ptr<StopHotKey> hotKey;
    // Bumped by every callback, so a handler registered twice shows up as an extra count.
    int presses = 0;
};

TEST_F(StopHotKeyTests, ThePressRunsOnceAlsoWithCapsLockOrNumLockOn) {
    hotKey->grab([this] { ++presses; });
    // A second grab while registered must not add a second handler, or each press would count
    // twice.
    hotKey->grab([this] { ++presses; });
    ASSERT_TRUE(hotKey->isRegistered());

    pressTheCombination();
    // Waits for at least one, so the exact count of 3 checked at the end catches any extra run.
    ASSERT_TRUE(waitOnLoop(loop, [&] { return presses >= 1; }));
    // Each lock is typed once to turn it on and once to turn it off around a press: one plain
    // press plus two locked ones makes 3.
    for (const KeySym lock : {XK_Caps_Lock, XK_Num_Lock}) {
        type({lock});
        pressTheCombination();
        type({lock});
    }
    ASSERT_TRUE(waitOnLoop(loop, [&] { return presses >= 3; }));
    // Period alone, or with one modifier short, is no stop.
    type({XK_Control_L, XK_Alt_L, XK_period});
    type({XK_period});
    settle();
    EXPECT_EQ(presses, 3);
}

// After release no press runs, and a second client can grab all four lock variants without error,
// which X would refuse for any grab still held.
TEST_F(StopHotKeyTests, AfterReleasingTheKeysDoNothingAndAreFreeForOthers) {
    hotKey->grab([this] { ++presses; });
    hotKey->release();
    EXPECT_FALSE(hotKey->isRegistered());
    pressTheCombination();
    settle();
    EXPECT_EQ(presses, 0);

    const auto other = X11Display::open();
    const auto errors = other->checked([](Display* display) {
        // No lock, LockMask for Caps Lock, Mod2Mask as Num Lock, and both.
        for (const unsigned int lock : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
            XGrabKey(display, XKeysymToKeycode(display, XK_period), ControlMask | Mod1Mask | Mod4Mask | lock,
                     DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
        }
    });
    EXPECT_TRUE(errors.empty());
}

TEST_F(StopHotKeyTests, ACombinationAnotherProgramHoldsIsLoggedAndTakenOnceItLetsGo) {
    auto holder = X11Display::open();
    // The holder takes only the Num Lock variant, and that alone is enough to refuse the whole
    // grab.
    ASSERT_TRUE(holder->checked([](Display* display) {
                          XGrabKey(display, XKeysymToKeycode(display, XK_period),
                                   ControlMask | Mod1Mask | Mod4Mask | Mod2Mask, DefaultRootWindow(display), False,
                                   GrabModeAsync, GrabModeAsync);
                      }).empty());
    testing::CapturedPlainLog log;
    hotKey->grab([this] { ++presses; });
    hotKey->grab([this] { ++presses; });
    // Each refused grab logs its own line, so two attempts give two identical lines.
    EXPECT_FALSE(hotKey->isRegistered());
    EXPECT_EQ(log.lines(), (std::vector<std::string>(2, "tarvo: the stop hot key Control-Alt-Super-period is held by "
                                                        "another program; it is tried again when the next run starts")));

    // Closing the holder's connection frees its grab.
    holder.reset();
    hotKey->grab([this] { ++presses; });
    ASSERT_TRUE(hotKey->isRegistered());
    pressTheCombination();
    ASSERT_TRUE(waitOnLoop(loop, [&] { return presses >= 1; }));
    settle();
    // The refused raises left nothing behind to run the stop a second time.
    EXPECT_EQ(presses, 1);
}

TEST(StopHotKeyWithoutDisplay, DoesNothingAndSaysSoOnce) {
    RunLoop loop;
    // With no event connection, two grabs and a release log a single line.
    StopHotKey hotKey(nullptr);
    testing::CapturedPlainLog log;
    hotKey.grab([] {});
    hotKey.grab([] {});
    hotKey.release();
    EXPECT_FALSE(hotKey.isRegistered());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"tarvo: the stop hot key cannot be grabbed: there is no display"}));
}

} // namespace
} // namespace tarvo
