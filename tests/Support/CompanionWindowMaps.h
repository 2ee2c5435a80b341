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
// on: a window shown for a moment between two looks is counted too. Reads a connection of its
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
    // A window the window manager framed holds the companion's window inside its frame.
    bool isOrHoldsCompanionWindow(Window window, int depth = 0) const {
        XClassHint hint{};
        if (XGetClassHint(x_->get(), window, &hint)) {
            const bool ours = hint.res_class && std::string(hint.res_class) == "com.tarvo.companion";
            XFree(hint.res_name);
            XFree(hint.res_class);
            if (ours) return true;
        }
        if (depth == 2) return false;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x_->get(), window, &root, &parent, &children, &count)) return false;
        bool found = false;
        for (unsigned i = 0; i < count && !found; ++i) found = isOrHoldsCompanionWindow(children[i], depth + 1);
        if (children) XFree(children);
        return found;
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
                    // Its own map is heard, also once the window manager has put it in a frame.
                    XSelectInput(display, event.xcreatewindow.window, StructureNotifyMask);
                    XWindowAttributes attributes{};
                    if (XGetWindowAttributes(display, event.xcreatewindow.window, &attributes) &&
                        attributes.map_state != IsUnmapped && isOrHoldsCompanionWindow(event.xcreatewindow.window)) {
                        ++maps_;
                    }
                } else if (event.type == MapNotify && isOrHoldsCompanionWindow(event.xmap.window)) {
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
