/*
 * Reads window facts from the EWMH properties on the root window and on each window, and turns
 * them into running applications. `read` gathers the stacking list, the mapping order and the
 * active window. It then builds a `Client` for each stacked window inside `checked`, so a window
 * that vanishes costs only errors. `client` fills in the pid, program, title, class, type, state
 * and framed area. `apps` merges the clients into one entry per process, and `bundleId`, `name`
 * and `aliases` take names from desktop entries first and window properties after.
 */
#include "Platform/X11/EwmhWorkspace.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <map>
#include <memory>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "Platform/X11/X11Property.h"
#include "TarvoBase/BundleIdentifier.h"
#include "TarvoBase/Text.h"

namespace tarvo {
namespace {

// The last-resort name in `name`, used when no entry, application id or class names the window.
constexpr std::string_view unnamedApp = "An app";

// WM_NAME in whatever encoding the window gave it, as UTF-8.
std::string legacyName(X11Display& display, Window window) {
    XTextProperty name{};
    // When XGetWMName fails or gives no value there is nothing to free, so it returns before any
    // conversion.
    if (!XGetWMName(display.get(), window, &name) || !name.value) return {};
    char** list = nullptr;
    int count = 0;
    std::string text;
    // Xutf8TextPropertyToTextList gives a negative code on failure and otherwise the count of
    // characters it could not convert, so `>= Success` also accepts a partly converted name.
    if (Xutf8TextPropertyToTextList(display.get(), &name, &list, &count) >= Success && list && count > 0) {
        text = list[0];
    }
    // Both the list and the property value are Xlib allocations, freed here whatever the
    // conversion gave.
    if (list) XFreeStringList(list);
    XFree(name.value);
    return text;
}

std::string title(X11Display& display, Window window) {
    const std::string utf8 = X11Property::read(display, window, "_NET_WM_NAME", display.atom("UTF8_STRING")).text();
    // The UTF-8 _NET_WM_NAME is preferred; WM_NAME is read only when that is empty, and either
    // text is made well-formed.
    return Text::wellFormed(utf8.empty() ? legacyName(display, window) : utf8);
}

bool has(const std::vector<Atom>& atoms, Atom wanted) { return std::ranges::find(atoms, wanted) != atoms.end(); }

const DesktopApplications::Entry* entryOf(const EwmhWorkspace::Client& client,
                                          const std::vector<DesktopApplications::Entry>& entries) {
    // Null when no entry matches the window's keys.
    return DesktopApplications::ofWindow(entries, client.keys());
}

} // namespace

const EwmhWorkspace::Client* EwmhWorkspace::Reading::client(Window window) const {
    // A linear search; the pointer is valid only while this Reading and its vector stay unchanged.
    const auto found = std::ranges::find(clients, window, &Client::window);
    return found == clients.end() ? nullptr : &*found;
}

std::optional<std::int32_t> EwmhWorkspace::Reading::frontPid() const {
    // An active window that was left out of `clients`, or a client without a pid, gives none.
    const Client* front = active ? client(*active) : nullptr;
    return front ? front->pid : std::nullopt;
}

std::optional<Window> EwmhWorkspace::activeWindow(X11Display& display) {
    // On a lost connection, no property is read at all.
    if (display.lost()) return std::nullopt;
    const auto active = X11Property::read(display, display.root(), "_NET_ACTIVE_WINDOW", XA_WINDOW).items<Window>();
    // A value of None counts as no active window.
    if (active.empty() || active.front() == None) return std::nullopt;
    return active.front();
}

std::string EwmhWorkspace::program(std::int32_t pid) {
    std::error_code error;
    // Reading the link fails for another user's process or one that has exited, which leaves the
    // program empty.
    const auto executable = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error) return {};
    std::string name = executable.filename().string();
    // A program replaced while it runs reads as " (deleted)" after its name.
    constexpr std::string_view replaced = " (deleted)";
    // For example, "editor (deleted)" becomes "editor".
    if (name.ends_with(replaced)) name.resize(name.size() - replaced.size());
    return name;
}

EwmhWorkspace::Client EwmhWorkspace::client(X11Display& display, Window window) {
    Client client;
    client.window = window;
    // Format-32 properties come back as longs, so the first item is narrowed to a pid.
    if (const auto pid = X11Property::read(display, window, "_NET_WM_PID", XA_CARDINAL).items<long>(); !pid.empty()) {
        client.pid = static_cast<std::int32_t>(pid.front());
    }
    // The program is looked up only when there is a pid; otherwise it stays empty.
    if (client.pid) client.program = program(*client.pid);
    client.title = title(display, window);
    client.applicationId =
        Text::wellFormed(X11Property::read(display, window, "_GTK_APPLICATION_ID", display.atom("UTF8_STRING")).text());
    XClassHint hint{};
    if (XGetClassHint(display.get(), window, &hint)) {
        client.wmInstance = hint.res_name ? hint.res_name : "";
        client.wmClass = hint.res_class ? hint.res_class : "";
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    const auto types = X11Property::read(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM).items<Atom>();
    // Only the first, preferred type is checked, so a window listing another type before NORMAL is
    // not normal; a window with no type counts as normal.
    client.normal = types.empty() || types.front() == display.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    client.hidden =
        has(X11Property::read(display, window, "_NET_WM_STATE", XA_ATOM).items<Atom>(), display.atom("_NET_WM_STATE_HIDDEN"));
    XWindowAttributes attributes{};
    int x = 0;
    int y = 0;
    Window child = None;
    // When either call fails, viewable stays false and the area stays zero, and `read` then drops
    // the client.
    if (XGetWindowAttributes(display.get(), window, &attributes) &&
        XTranslateCoordinates(display.get(), window, display.root(), 0, 0, &x, &y, &child)) {
        client.viewable = attributes.map_state == IsViewable;
        client.area = {x, y, attributes.width, attributes.height};
        // Left, right, top, bottom.
        const auto frame = X11Property::read(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL).items<long>();
        if (frame.size() == 4) {
            // For example, a window at (100, 50), 800 by 600, with extents 2, 2, 30, 2 gives an
            // area at (98, 20), 804 by 632.
            client.area = {x - static_cast<int>(frame[0]), y - static_cast<int>(frame[2]),
                           attributes.width + static_cast<int>(frame[0] + frame[1]),
                           attributes.height + static_cast<int>(frame[2] + frame[3])};
        }
    }
    return client;
}

EwmhWorkspace::Reading EwmhWorkspace::read(X11Display& display) {
    Reading reading;
    if (display.lost()) return reading;
    const auto stacking = X11Property::read(display, display.root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW).items<Window>();
    // The stacking list orders `clients` bottom to top, while the mapping order later sets the
    // order of `apps`.
    reading.mappingOrder = X11Property::read(display, display.root(), "_NET_CLIENT_LIST", XA_WINDOW).items<Window>();
    reading.active = activeWindow(display);
    // A window that goes while it is read answers with errors, and has no attributes any more.
    display.checked([&](Display*) {
        for (const Window window : stacking) {
            Client found = client(display, window);
            // Keeps a window that has a width or is viewable; one whose attributes could not be
            // read has neither.
            if (found.area.width > 0 || found.viewable) reading.clients.push_back(std::move(found));
        }
    });
    // A connection lost during the reads discards the partial reading, so callers get the same
    // empty Reading as for a lost connection at the start.
    if (display.lost()) return {};
    return reading;
}

std::optional<std::string> EwmhWorkspace::bundleId(const Client& client,
                                                   const std::vector<DesktopApplications::Entry>& entries) {
    // The desktop entry comes first, then the GTK application id, then WM_CLASS; an empty class
    // gives none rather than an empty id.
    if (const auto* entry = entryOf(client, entries)) return entry->id;
    if (!client.applicationId.empty()) return client.applicationId;
    if (client.wmClass.empty()) return std::nullopt;
    return client.wmClass;
}

std::string EwmhWorkspace::name(const Client& client, const std::vector<DesktopApplications::Entry>& entries) {
    if (const auto* entry = entryOf(client, entries)) return entry->name;
    if (!client.applicationId.empty()) return client.applicationId;
    if (!client.wmClass.empty()) return client.wmClass;
    return std::string(unnamedApp);
}

std::vector<std::string> EwmhWorkspace::aliases(const Client& client) {
    std::vector<std::string> all;
    // The order decides which spelling survives: for example, class "Gimp" and instance "gimp"
    // keep only "Gimp".
    for (const std::string* key : {&client.applicationId, &client.wmClass, &client.wmInstance, &client.program}) {
        const auto same = [&](const std::string& kept) { return Text::lowercased(kept) == Text::lowercased(*key); };
        if (!key->empty() && std::ranges::none_of(all, same)) all.push_back(*key);
    }
    return all;
}

bool EwmhWorkspace::isAmong(const Client& client, const std::vector<DesktopApplications::Entry>& entries,
                            const std::set<std::string>& ids) {
    std::set<std::string> lowered;
    // The ids are lowercased afresh at each call, and both sides are compared lowercased.
    for (const std::string& id : ids) lowered.insert(Text::lowercased(id));
    const auto among = [&](const std::string& name) { return lowered.contains(Text::lowercased(name)); };
    const auto id = bundleId(client, entries);
    return (id && among(*id)) || std::ranges::any_of(aliases(client), among);
}

// An exact comparison in which letter case counts, unlike `isAmong`.
bool EwmhWorkspace::isOwn(const Client& client) { return client.wmClass == bundleIdentifier; }

std::vector<RunningApp> EwmhWorkspace::apps(const Reading& reading,
                                            const std::vector<DesktopApplications::Entry>& entries) {
    // Windows in the stacking list but missing from the mapping order are appended, so every kept
    // client has a place in the order.
    std::vector<Window> order = reading.mappingOrder;
    for (const Client& client : reading.clients) {
        if (std::ranges::find(order, client.window) == order.end()) order.push_back(client.window);
    }
    const std::optional<std::int32_t> front = reading.frontPid();
    std::vector<RunningApp> apps;
    std::map<std::int32_t, std::size_t> byPid;
    for (const Window window : order) {
        const Client* client = reading.client(window);
        // One app per pid: the first normal window in this order creates it, and later windows of
        // the same process are merged in the second pass.
        if (!client || !client->pid || !client->normal || byPid.contains(*client->pid)) continue;
        byPid.emplace(*client->pid, apps.size());
        RunningApp app;
        app.pid = *client->pid;
        app.bundleId = bundleId(*client, entries);
        app.name = name(*client, entries);
        app.aliases = aliases(*client);
        app.frontmost = front == app.pid;
        // Stays hidden unless the second pass finds one of its normal windows not hidden.
        app.hidden = true;
        apps.push_back(std::move(app));
    }
    // Reversing bottom to top gives front to back, which orders each app's titles. `at` finds
    // every pid here, because each normal client with a pid got an app in the first pass.
    for (auto client = reading.clients.rbegin(); client != reading.clients.rend(); ++client) {
        if (!client->pid || !client->normal) continue;
        RunningApp& app = apps[byPid.at(*client->pid)];
        if (!client->hidden) app.hidden = false;
        // Only viewable, unhidden windows add titles, so an app whose windows are all hidden lists
        // none.
        if (client->onScreen()) app.windowTitles.push_back(client->title);
    }
    return apps;
}

} // namespace tarvo
