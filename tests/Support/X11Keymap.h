#pragma once

#include <vector>

#include <X11/Xlib.h>

#include "Platform/X11/X11Free.h"

namespace tarvo::testing {

// The display's whole keyboard mapping, every keysym of every key code: for telling that input
// which maps spare keys gives them back.
inline std::vector<KeySym> keymapOf(Display* x) {
    int lowest = 0, highest = 0, perCode = 0;
    XDisplayKeycodes(x, &lowest, &highest);
    const X11Owned<KeySym> map(XGetKeyboardMapping(x, static_cast<KeyCode>(lowest), highest - lowest + 1, &perCode));
    return std::vector<KeySym>(map.get(), map.get() + (highest - lowest + 1) * perCode);
}

} // namespace tarvo::testing
