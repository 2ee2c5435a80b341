/*
 * Answers questions about the desktop's windows over a reconnecting X connection. Each call takes
 * `turn_` before touching the connection, and answers empty, none or false when `connection` gives
 * nothing. Reading and naming are left to EwmhWorkspace, while `activate` sends the EWMH
 * activation request to the root window. Server errors are gathered through `checked`, and a
 * connection found lost after a call voids the answer.
 */
#include "Platform/X11/EwmhDesktop.h"

#include <algorithm>

namespace tarvo {

// Null means there is no connection now; every caller checks it before use.
X11Display* EwmhDesktop::connection() { return display_.get(); }

EwmhWorkspace::Reading EwmhDesktop::reading() {
    const std::lock_guard hold(turn_);
    X11Display* x = connection();
    return x ? EwmhWorkspace::read(*x) : EwmhWorkspace::Reading{};
}

std::vector<RunningApp> EwmhDesktop::runningApps() {
    // Takes `turn_` only inside `reading`; matching the clients to the application list happens
    // after the lock is released.
    const EwmhWorkspace::Reading now = reading();
    if (now.clients.empty()) return {};
    return EwmhWorkspace::apps(now, applications_.list());
}

std::optional<RunningApp> EwmhDesktop::front(const std::vector<DesktopApplications::Entry>& entries) {
    const std::lock_guard hold(turn_);
    X11Display* x = connection();
    const auto active = x ? EwmhWorkspace::activeWindow(*x) : std::nullopt;
    if (!active) return std::nullopt;
    EwmhWorkspace::Client client;
    // Errors from a window that vanishes mid-read are gathered rather than fatal; any such error,
    // a missing pid or a lost connection gives no front app.
    const auto errors = x->checked([&](Display*) { client = EwmhWorkspace::client(*x, *active); });
    if (!client.pid || !errors.empty() || x->lost()) return std::nullopt;
    RunningApp app;
    app.name = EwmhWorkspace::name(client, entries);
    app.bundleId = EwmhWorkspace::bundleId(client, entries);
    app.aliases = EwmhWorkspace::aliases(client);
    app.pid = *client.pid;
    app.frontmost = true;
    app.hidden = client.hidden;
    return app;
}

bool EwmhDesktop::ownInFront() {
    const std::lock_guard hold(turn_);
    X11Display* x = connection();
    const auto active = x ? EwmhWorkspace::activeWindow(*x) : std::nullopt;
    if (!active) return false;
    bool own = false;
    // Errors are not checked here; only a lost connection voids the answer.
    x->checked([&](Display*) { own = EwmhWorkspace::isOwn(EwmhWorkspace::client(*x, *active)); });
    return own && !x->lost();
}

bool EwmhDesktop::activate(std::int32_t pid) {
    const std::lock_guard hold(turn_);
    X11Display* x = connection();
    if (!x) return false;
    // Read afresh under the same turn, so the chosen window is one that is present now.
    const EwmhWorkspace::Reading now = EwmhWorkspace::read(*x);
    // Its topmost window of its own, a minimised one too: activating it shows it again.
    const auto window = std::ranges::find_if(now.clients.rbegin(), now.clients.rend(), [&](const auto& client) {
        return client.pid == pid && client.normal;
    });
    if (window == now.clients.rend()) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window->window;
    event.xclient.message_type = x->atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    // As a pager asks, which the window manager does not hold back as a window stealing the focus.
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    // Sent to the root with the substructure masks, which is where EWMH has the window manager
    // listen for such requests.
    const auto errors = x->checked([&](Display* d) {
        XSendEvent(d, x->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    });
    return errors.empty() && !x->lost();
}

} // namespace tarvo
