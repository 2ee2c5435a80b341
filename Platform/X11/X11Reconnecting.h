#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "Platform/X11/X11Display.h"

namespace tarvo {

// A connection to one display that is opened again once it was lost: the desktop's server may
// end and a new one start on the same display, and what reads or drives the desktop works on
// the new one. For one thread at a time; its user takes turns.
class X11Reconnecting {
public:
    // `displayName` empty: no display, so nothing is ever opened. `first` is a connection to it
    // opened already, if any.
    explicit X11Reconnecting(std::string displayName, std::shared_ptr<X11Display> first = nullptr)
        : displayName_(std::move(displayName)), display_(std::move(first)) {}

    // The connection, a new one when there was none or the last was lost and the display opens
    // now; nothing when it does not. A server that went while the connection was idle is found
    // out by a round trip first, so the first use after a new server started is not lost on the
    // old connection.
    X11Display* get() {
        if (display_ && !display_->lost()) display_->checked([](Display* display) { XNoOp(display); });
        if (!displayName_.empty() && (!display_ || display_->lost())) {
            display_ = X11Display::open(displayName_);
            if (display_) ++opened_;
        }
        return display_.get();
    }

    // How many connections `get` opened: a connection is new when this changed.
    std::uint64_t opened() const { return opened_; }

    // The connection as it is, lost or not; nothing is opened.
    X11Display* now() const { return display_.get(); }

    const std::string& displayName() const { return displayName_; }

private:
    std::string displayName_;
    std::shared_ptr<X11Display> display_;
    std::uint64_t opened_ = 0;
};

} // namespace tarvo
