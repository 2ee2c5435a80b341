/*
 * Keeps one live X11EventThread for the named display. The constructor either watches the given
 * connection for loss or starts a repeating reopen timer. `current` replaces a lost connection
 * once the display opens again, and each loss or return runs every callback registered through
 * `whenChanged`.
 */
#include "Platform/X11/X11EventConnection.h"

#include <utility>

namespace tarvo {

X11EventConnection::X11EventConnection(std::string displayName, RunLoop& loop, std::shared_ptr<X11EventThread> first)
    : displayName_(std::move(displayName)), loop_(loop), events_(std::move(first)) {
    if (events_) {
        watchForLoss();
    } else {
        lookForTheDisplay();
    }
}

std::shared_ptr<X11EventThread> X11EventConnection::current() {
    // A connection counts as gone when there is no thread, when the loop has heard of the loss, or
    // when the display is marked lost before that news reaches the loop.
    const bool gone = !events_ || events_->lost() || events_->display().lost();
    // With no display name nothing is reopened, so a gone connection gives nothing; a live one is
    // handed back as it is.
    if (!gone || displayName_.empty()) return gone ? nullptr : events_;
    auto display = X11Display::open(displayName_);
    if (!display) return nullptr;
    // The old connection's loss watch is dropped before the thread is replaced.
    lossWatch_.reset();
    events_ = std::make_shared<X11EventThread>(std::move(display), loop_);
    watchForLoss();
    looking_.invalidate();
    changed();
    return events_;
}

void X11EventConnection::whenChanged(std::function<void()> onChange) { onChange_.push_back(std::move(onChange)); }

void X11EventConnection::watchForLoss() {
    // The root watch has no event handler; it only serves to hear of the loss.
    lossWatch_ = events_->watch(events_->display().root(), nullptr, [this] {
        lossWatch_.reset();
        lookForTheDisplay();
        changed();
    });
}

void X11EventConnection::lookForTheDisplay() {
    // A running timer is not started twice.
    if (displayName_.empty() || looking_.isValid()) return;
    looking_ = loop_.scheduleRepeating(reopenEvery, [this] { current(); });
}

void X11EventConnection::changed() {
    // Listeners run from a copy, so one that registers another during the call does not disturb
    // the loop.
    const std::vector<std::function<void()>> told = onChange_;
    for (const auto& onChange : told) onChange();
}

} // namespace tarvo
