#pragma once

#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tarvo::testing {

// Input as a user's hands make it, sent through XTest on the test's own connection.
inline void clickAt(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
}

// Presses each key in turn and lets go of them the other way round, as fingers would.
inline void pressKeys(Display* display, const std::vector<KeySym>& keys) {
    for (const KeySym key : keys) XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, 0);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *key), False, 0);
    }
    XSync(display, False);
}

} // namespace tarvo::testing
