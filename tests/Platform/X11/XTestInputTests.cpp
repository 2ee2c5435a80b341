/*
 * Tests XTestInput against a live X desktop session that has no window manager and no session bus.
 * The fixture creates windows, names the active window on the root and moves the input focus
 * itself, then asks keysReach whether typed keys would land in the process named. The first test
 * walks its cases in order over one XTestInput, so each case overwrites the active window and
 * focus the last one left. The other tests check that a destroyed focused window stops keys
 * reaching anything, and that spare keys mapped for missing characters are given back on request
 * or when the input goes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "Platform/X11/XTestInput.h"
#include "Support/DesktopSessionTest.h"
#include "Support/X11Keymap.h"

namespace tarvo {
namespace {

using testing::DesktopSession;
using testing::DesktopSessionTest;

// No window manager: the test itself names the active window and moves the focus, so that it can
// hold the desktop in the moment between the two that a window manager passes through.
class XTestInputTests : public DesktopSessionTest {
protected:
    // Every test here gets this session, so only the test itself sets _NET_ACTIVE_WINDOW or the
    // focus.
    DesktopSession::Options desktopOptions() const override {
        DesktopSession::Options options;
        options.windowManager = false;
        options.sessionBus = false;
        return options;
    }

    Display* x() const { return desktop().connection().get(); }

    // A mapped window inside `parent`, naming process `pid` when given.
    Window window(Window parent, std::optional<long> pid) const {
        // Each window is 100 by 100 at its parent's origin, with no border; size and colours play
        // no part in the tests.
        const Window made = XCreateSimpleWindow(x(), parent, 0, 0, 100, 100, 0, 0, 0);
        if (pid) {
            // One format-32 CARDINAL item, passed as the long inside the optional, since Xlib
            // takes 32-bit property data as longs.
            XChangeProperty(x(), made, desktop().connection().atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&*pid), 1);
        }
        XMapWindow(x(), made);
        // Syncing makes sure the server has mapped the window before XTestInput, on its own
        // connection, looks at it.
        XSync(x(), False);
        return made;
    }

    void makeActive(Window window) const {
        XChangeProperty(x(), desktop().connection().root(), desktop().connection().atom("_NET_ACTIVE_WINDOW"),
                        XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&window), 1);
        XSync(x(), False);
    }

    void focus(Window window) const {
        // RevertToPointerRoot sets where the focus goes if this window is destroyed, which the
        // test of a vanished window relies on.
        XSetInputFocus(x(), window, RevertToPointerRoot, CurrentTime);
        XSync(x(), False);
    }

    std::vector<KeySym> keymap() const { return testing::keymapOf(x()); }
};

TEST_F(XTestInputTests, KeysReachAnAppOnlyWhenItsWindowIsActiveAndHoldsTheFocus) {
    const Window root = desktop().connection().root();
    const Window editor = window(root, 111);
    const Window editorField = window(editor, std::nullopt);
    const Window chat = window(root, 222);
    // A client inside a frame of the window manager's, which names no process.
    const Window frame = window(root, std::nullopt);
    const Window framed = window(frame, 333);

    // Each row gives the window set active (none deletes the property), where the focus is, the
    // process asked about, and whether keys should reach it.
    struct Case {
        const char* what;
        std::optional<Window> active;
        Window focus;
        std::int32_t pid;
        bool reach;
    };
    // Only the first three rows reach their app: the focus is the active window, a window inside
    // it, or a client that names its process inside a frame that names none; focusing that frame
    // instead gives false.
    const Case cases[] = {
        {"its window active and focused", editor, editor, 111, true},
        {"the focus on a window inside its own", editor, editorField, 111, true},
        {"the focus on its window inside a frame", framed, framed, 333, true},
        {"the focus moved on before the active window", editor, chat, 111, false},
        {"the focus moved on, asked for the new app", editor, chat, 222, false},
        {"the active window moved on before the focus", chat, editor, 111, false},
        {"the focus on the frame", framed, frame, 333, false},
        {"no focus", editor, None, 111, false},
        {"the focus following the pointer", editor, PointerRoot, 111, false},
        {"the focus on the root", editor, root, 111, false},
        {"no active window", std::nullopt, editor, 111, false},
    };
    // The input reads the desktop through its own display connection, so it sees only what the
    // test has synced.
    XTestInput input(X11Display::open());
    for (const Case& each : cases) {
        if (each.active) {
            makeActive(*each.active);
        } else {
            XDeleteProperty(x(), root, desktop().connection().atom("_NET_ACTIVE_WINDOW"));
            XSync(x(), False);
        }
        focus(each.focus);
        EXPECT_EQ(input.keysReach(each.pid), each.reach) << each.what;
    }
}

TEST_F(XTestInputTests, KeysReachNothingOnceTheFocusedWindowHasGone) {
    const Window editor = window(desktop().connection().root(), 111);
    makeActive(editor);
    focus(editor);
    XTestInput input(X11Display::open());
    ASSERT_TRUE(input.keysReach(111));
    // With no window manager, _NET_ACTIVE_WINDOW still names the destroyed id while the focus
    // reverts to PointerRoot.
    XDestroyWindow(x(), editor);
    XSync(x(), False);
    EXPECT_FALSE(input.keysReach(111));
}

TEST_F(XTestInputTests, SpareKeysMappedForCharactersTheKeymapLacksAreGivenBack) {
    const std::vector<KeySym> before = keymap();
    {
        XTestInput input(X11Display::open());
        // Letters the keymap already holds need no spare key.
        input.type(U"ab");
        EXPECT_FALSE(input.sparesMapped());
        // Characters the keymap lacks, one of them typed twice, make the input map spare keys,
        // which changes the keymap.
        input.type(U"日本日");
        EXPECT_TRUE(input.sparesMapped());
        EXPECT_NE(keymap(), before);
        input.restoreSpares();
        EXPECT_FALSE(input.sparesMapped());
        EXPECT_EQ(keymap(), before);

        // Still mapped when the input goes: it gives them back itself.
        input.type(U"☃");
        EXPECT_NE(keymap(), before);
    }
    // Leaving the scope destroyed the input, and that alone put the keymap back.
    EXPECT_EQ(keymap(), before);
}

} // namespace
} // namespace tarvo
