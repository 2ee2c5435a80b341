#include "Platform/Apps/MacAppLister.h"

#include <utility>

#include "Platform/X11/EwmhDesktop.h"
#include "Platform/X11/EwmhWorkspace.h"
#include "TarvoBase/OnWorker.h"

namespace tarvo {

MacAppLister::MacAppLister(std::shared_ptr<X11EventConnection> events, std::shared_ptr<EwmhDesktop> desktop)
    : connection_(std::move(events)), desktop_(std::move(desktop)) {
    follow();
}

void MacAppLister::follow() {
    if (events_ && !events_->lost() && !events_->display().lost() && watch_.active()) return;
    events_ = connection_ ? connection_->current() : nullptr;
    if (!events_) return;
    X11Display& display = events_->display();
    const Atom activeAtom = display.atom("_NET_ACTIVE_WINDOW");
    watch_ = events_->watch(display.root(), [this, activeAtom](const XEvent& event) {
        if (event.type == PropertyNotify && event.xproperty.atom == activeAtom) noteFront();
    });
    // Added to what the companion's connection already hears on the root, its grabs' events.
    display.checked([&](Display* x) {
        XWindowAttributes attributes{};
        const long heard = XGetWindowAttributes(x, display.root(), &attributes) ? attributes.your_event_mask : 0;
        XSelectInput(x, display.root(), heard | PropertyChangeMask);
    });
    noteFront();
}

void MacAppLister::noteFront() {
    X11Display& display = events_->display();
    const auto active = EwmhWorkspace::activeWindow(display);
    if (!active) return;
    EwmhWorkspace::Client front;
    display.checked([&](Display*) { front = EwmhWorkspace::client(display, *active); });
    if (!front.pid || EwmhWorkspace::isOwn(front) || display.lost()) return;
    const std::lock_guard hold(lock_);
    lastOtherFront_ = front.pid;
}

Task<std::vector<RunningApp>> MacAppLister::runningApps() {
    follow();
    auto work = [desktop = desktop_] { return desktop->runningApps(); };
    co_return co_await onWorker(work);
}

Task<std::optional<std::int32_t>> MacAppLister::frontmostBeforeTarvo() {
    follow();
    auto work = [desktop = desktop_] { return desktop->ownInFront(); };
    const bool ownInFront = co_await onWorker(work);
    if (!ownInFront) co_return std::nullopt;
    const std::lock_guard hold(lock_);
    co_return lastOtherFront_;
}

} // namespace tarvo
