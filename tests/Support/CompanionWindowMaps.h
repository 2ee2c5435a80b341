#pragma once

// Xlib's macros None and Bool break gtest: a test includes gtest before this.
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include <poll.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "Platform/X11/X11Display.h"

namespace tarvo::testing {

// Every map of a window of the companion's class on the display, from the moment this is made
// on, once each: a window shown for a moment between two looks is counted too. Reads a connection of its
// own on a thread of its own.
class CompanionWindowMaps {
public:
    explicit CompanionWindowMaps(const std::string& display) : x_(X11Display::open(display)) {
        if (!x_) return;
        XSelectInput(x_->get(), x_->root(), SubstructureNotifyMask);
        XFlush(x_->get());
        reader_ = std::thread([this] { read(); });
    }
    ~CompanionWindowMaps() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
    }
    CompanionWindowMaps(const CompanionWindowMaps&) = delete;
    CompanionWindowMaps& operator=(const CompanionWindowMaps&) = delete;

    bool watching() const { return x_ != nullptr; }
    std::size_t count() const { return maps_; }

private:
    bool isCompanionWindow(Window window) const {
        XClassHint hint{};
        if (!XGetClassHint(x_->get(), window, &hint)) return false;
        const bool ours = hint.res_class && std::string(hint.res_class) == "com.tarvo.companion";
        XFree(hint.res_name);
        XFree(hint.res_class);
        return ours;
    }

    void read() {
        Display* display = x_->get();
        while (!stop_) {
            pollfd readable{ConnectionNumber(display), POLLIN, 0};
            if (XPending(display) == 0 && ::poll(&readable, 1, 100) <= 0) continue;
            while (XPending(display) > 0) {
                XEvent event{};
                XNextEvent(display, &event);
                if (event.type == CreateNotify) {
                    // Its own map is heard, also once the window manager has put it in a frame;
                    // one made before this heard of it is counted here.
                    XSelectInput(display, event.xcreatewindow.window, StructureNotifyMask);
                    XWindowAttributes attributes{};
                    if (XGetWindowAttributes(display, event.xcreatewindow.window, &attributes) &&
                        attributes.map_state != IsUnmapped && isCompanionWindow(event.xcreatewindow.window)) {
                        ++maps_;
                    }
                } else if (event.type == MapNotify && event.xmap.event == event.xmap.window &&
                           isCompanionWindow(event.xmap.window)) {
                    // Each map once, as its own window hears it: not again as the root hears it,
                    // nor as the window manager's frame around it.
                    ++maps_;
                }
            }
        }
    }

    std::shared_ptr<X11Display> x_;
    std::atomic<std::size_t> maps_{0};
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

} // namespace tarvo::testing
