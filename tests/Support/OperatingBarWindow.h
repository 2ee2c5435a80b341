#pragma once

#include <optional>
#include <string>

#include <X11/Xlib.h>

#include "Platform/X11/X11Display.h"

namespace tarvo::testing {

// The operating bar's window on the display, once it is on screen: no window manager lists it, so
// it is found among the root's children by its name.
inline std::optional<Window> operatingBarWindow(X11Display& x) {
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x.get(), x.root(), &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        const bool isBar = XFetchName(x.get(), children[i], &name) && name && std::string(name) == "Tarvo";
        if (name) XFree(name);
        XWindowAttributes attributes{};
        if (isBar && XGetWindowAttributes(x.get(), children[i], &attributes) && attributes.map_state == IsViewable) {
            found = children[i];
        }
    }
    if (children) XFree(children);
    return found;
}

} // namespace tarvo::testing
