#pragma once

// Xlib's macros None and Bool break gtest: a test includes gtest before this.
#include <optional>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "Platform/X11/X11Display.h"
#include "Platform/X11/X11Property.h"

namespace tarvo::testing {

// A window the window manager keeps, as the test's own connection sees it.
struct ManagedWindow {
    std::string windowClass;
    std::string title;
    std::optional<long> pid;
    int width = 0;
    int height = 0;
    bool viewable = false;
};

inline std::vector<Window> clientList(X11Display& x) {
    return X11Property::read(x, x.root(), "_NET_CLIENT_LIST", XA_WINDOW).items<Window>();
}

inline ManagedWindow describe(X11Display& x, Window window) {
    ManagedWindow managed;
    XClassHint hint{};
    if (XGetClassHint(x.get(), window, &hint)) {
        managed.windowClass = hint.res_class ? hint.res_class : "";
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    managed.title = X11Property::read(x, window, "_NET_WM_NAME", XInternAtom(x.get(), "UTF8_STRING", False)).text();
    if (const auto pid = X11Property::read(x, window, "_NET_WM_PID", XA_CARDINAL).items<long>(); pid.size() == 1) {
        managed.pid = pid.front();
    }
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x.get(), window, &attributes)) {
        managed.width = attributes.width;
        managed.height = attributes.height;
        managed.viewable = attributes.map_state == IsViewable;
    }
    return managed;
}

// The windows of the companion's class that the window manager keeps.
inline std::vector<Window> companionWindows(X11Display& x) {
    std::vector<Window> found;
    for (const Window window : clientList(x)) {
        if (describe(x, window).windowClass == "com.tarvo.companion") found.push_back(window);
    }
    return found;
}

// Asks the window manager to close `window`, as its close button does.
inline void closeAsTheUserDoes(X11Display& x, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x.get(), "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;
    XSendEvent(x.get(), x.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(x.get());
}

} // namespace tarvo::testing
