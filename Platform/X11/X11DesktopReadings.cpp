/*
 * Answers desktop questions for capability readings over the connection held by `display_`. Each
 * reading takes `turn_` and gets the connection through `connection()`. It then asks the server,
 * where needed checking the extension first, and passes the answer through `unlessLost`. A
 * connection lost during the call therefore yields nothing rather than an answer built from failed
 * requests.
 */
#include "Platform/X11/X11DesktopReadings.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>

#include "Platform/X11/X11Free.h"
#include "Platform/X11/X11Image.h"
#include "Platform/X11/X11Monitors.h"

namespace tarvo {
namespace {

using ScreenSaverInfo = X11Owned<XScreenSaverInfo>;

} // namespace

// A server that went away while it was asked gives no answer, whatever its calls returned.
template <class Value>
std::optional<Value> X11DesktopReadings::unlessLost(Value value) const {
    // The loss is checked after the requests are made, so a server that went away mid-call voids
    // the answer.
    const X11Display* display = display_.now();
    if (!display || display->lost()) return std::nullopt;
    return value;
}

X11Display* X11DesktopReadings::connection() const { return display_.get(); }

std::optional<OperatorSystemReadings::Displays> X11DesktopReadings::displays() const {
    const std::lock_guard turn(turn_);
    X11Display* x = connection();
    Display* display = x ? x->get() : nullptr;
    int eventBase = 0;
    int errorBase = 0;
    if (!display || !XRRQueryExtension(display, &eventBase, &errorBase)) return std::nullopt;
    const X11Monitors monitors = X11Monitors::read(display, x->root());
    // A failed query or a negative count is taken as no answer.
    if (!monitors.answered() || monitors.count() < 0) return std::nullopt;
    OperatorSystemReadings::Displays found{monitors.count(), std::nullopt};
    // With no main monitor, `mainPixels` stays empty while the count is still reported.
    if (const XRRMonitorInfo* main = monitors.main()) found.mainPixels = OperatorCaps::Pixels{main->width, main->height};
    return unlessLost(found);
}

std::optional<bool> X11DesktopReadings::screenCaptureAllowed() const {
    const std::lock_guard turn(turn_);
    X11Display* x = connection();
    if (!x) return std::nullopt;
    X11Image pixel;
    const auto errors =
        x->checked([&](Display* d) { pixel.reset(XGetImage(d, x->root(), 0, 0, 1, 1, AllPlanes, ZPixmap)); });
    if (x->lost()) return std::nullopt;
    // Allowed only when an image came back and no error was recorded for the read.
    return pixel != nullptr && errors.empty();
}

std::optional<bool> X11DesktopReadings::postEventAllowed() const {
    const std::lock_guard turn(turn_);
    X11Display* x = connection();
    if (!x) return std::nullopt;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return unlessLost(XTestQueryExtension(x->get(), &eventBase, &errorBase, &major, &minor) == True);
}

std::optional<std::int64_t> X11DesktopReadings::idleSeconds() const {
    const std::lock_guard turn(turn_);
    X11Display* x = connection();
    Display* display = x ? x->get() : nullptr;
    int eventBase = 0;
    int errorBase = 0;
    if (!display || !XScreenSaverQueryExtension(display, &eventBase, &errorBase)) return std::nullopt;
    const ScreenSaverInfo info(XScreenSaverAllocInfo());
    if (!info || !XScreenSaverQueryInfo(display, x->root(), info.get())) return std::nullopt;
    // The server gives idle time in milliseconds; integer division truncates, so 1999 ms reads as
    // 1 second.
    return unlessLost(static_cast<std::int64_t>(info->idle / 1000));
}

} // namespace tarvo
