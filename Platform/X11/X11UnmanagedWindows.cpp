/*
 * Lists the root window's viewable override-redirect children as EwmhWorkspace clients, on an XCB
 * connection of its own. open interns the three atoms the reads need and gives nothing if any of
 * them fails. read asks for the tree, then sends every child's five requests before taking any
 * answer, so the replies come back in one stream rather than one round trip each. A window that
 * vanished in between only gives failed answers and is left out.
 */
#include "Platform/X11/X11UnmanagedWindows.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <xcb/xcb.h>

#include "TarvoBase/Text.h"

namespace tarvo {
namespace {

// What XCB hands out to be given back with free.
struct XcbFree {
    void operator()(void* reply) const { std::free(reply); }
};

template <class Reply>
using XcbReply = std::unique_ptr<Reply, XcbFree>;

// Longer names than this are no application's: 4 KiB, in the 32-bit units the request counts.
constexpr std::uint32_t longestName = 1024;

// The five requests sent for one child, kept in the children's order so each answer is matched to
// its window.
struct Asked {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_get_property_cookie_t pid;
    xcb_get_property_cookie_t wmClass;
    xcb_get_property_cookie_t applicationId;
};

// The property's bytes when it is text of `type`.
std::string_view textOf(const xcb_get_property_reply_t* reply, xcb_atom_t type) {
    // A missing reply, the wrong type or another format gives an empty view. The view points into
    // the reply, so it is valid only while the reply lives.
    if (!reply || reply->type != type || reply->format != 8) return {};
    return {static_cast<const char*>(xcb_get_property_value(reply)), static_cast<std::size_t>(xcb_get_property_value_length(reply))};
}

// The answer to the request `cookie` stands for, taken by `take`; none when the request failed
// (its window went).
template <class Reply, class Cookie>
XcbReply<Reply> answer(Reply* (*take)(xcb_connection_t*, Cookie, xcb_generic_error_t**), xcb_connection_t* connection,
                       Cookie cookie) {
    xcb_generic_error_t* gone = nullptr;
    XcbReply<Reply> reply(take(connection, cookie, &gone));
    // The error is dropped, since a failed request shows only as a missing reply.
    std::free(gone);
    return reply;
}

} // namespace

std::unique_ptr<X11UnmanagedWindows> X11UnmanagedWindows::open(const std::string& displayName) {
    xcb_connection_t* connection = xcb_connect(displayName.c_str(), nullptr);
    // A failed connection is still an object to disconnect.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // The atoms array keeps this order: pid, application id, then the UTF-8 type.
    constexpr std::array<std::string_view, 3> names = {"_NET_WM_PID", "_GTK_APPLICATION_ID", "UTF8_STRING"};
    std::array<xcb_intern_atom_cookie_t, names.size()> asked{};
    // All three intern requests go out before any reply is waited on.
    for (std::size_t i = 0; i < names.size(); ++i) {
        asked[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(names[i].size()), names[i].data());
    }
    std::array<std::uint32_t, names.size()> atoms{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto reply = answer(xcb_intern_atom_reply, connection, asked[i]);
        // A failed intern leaves 0, and the check below then gives up the connection.
        atoms[i] = reply ? reply->atom : 0;
    }
    if (xcb_connection_has_error(connection) || std::ranges::find(atoms, 0u) != atoms.end()) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11UnmanagedWindows>(new X11UnmanagedWindows(connection, {atoms[0], atoms[1], atoms[2]}));
}

X11UnmanagedWindows::~X11UnmanagedWindows() { xcb_disconnect(connection_); }

std::optional<std::vector<EwmhWorkspace::Client>> X11UnmanagedWindows::read(Window root) {
    const auto tree = answer(xcb_query_tree_reply, connection_,
                                                     xcb_query_tree(connection_, static_cast<xcb_window_t>(root)));
    // A root that cannot be queried, or a broken connection, gives no list at all, which differs
    // from an empty list.
    if (!tree || xcb_connection_has_error(connection_)) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const auto count = static_cast<std::size_t>(xcb_query_tree_children_length(tree.get()));
    std::vector<Asked> asked;
    asked.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const xcb_window_t window = children[i];
        // The pid asks for one 32-bit item; WM_CLASS and the application id ask for up to
        // longestName items each.
        asked.push_back({xcb_get_window_attributes(connection_, window), xcb_get_geometry(connection_, window),
                         xcb_get_property(connection_, 0, window, atoms_.pid, XCB_ATOM_CARDINAL, 0, 1),
                         xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, longestName),
                         xcb_get_property(connection_, 0, window, atoms_.applicationId, atoms_.utf8, 0, longestName)});
    }
    std::vector<EwmhWorkspace::Client> unmanaged;
    for (std::size_t i = 0; i < count; ++i) {
        // Every answer is taken, so that none is left waiting in the connection.
        const auto attributes = answer(xcb_get_window_attributes_reply, connection_, asked[i].attributes);
        const auto geometry = answer(xcb_get_geometry_reply, connection_, asked[i].geometry);
        const auto pid = answer(xcb_get_property_reply, connection_, asked[i].pid);
        const auto wmClass = answer(xcb_get_property_reply, connection_, asked[i].wmClass);
        const auto applicationId = answer(xcb_get_property_reply, connection_, asked[i].applicationId);
        // Only viewable override-redirect windows are kept; the others still had their answers
        // taken above.
        if (!attributes || !geometry || !attributes->override_redirect || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue;
        }
        EwmhWorkspace::Client client;
        client.window = children[i];
        client.viewable = true;
        // Inside the border, as the managed windows' areas are.
        client.area = {geometry->x + geometry->border_width, geometry->y + geometry->border_width, geometry->width,
                       geometry->height};
        // The pid counts only as a 32-bit CARDINAL of at least 4 bytes; otherwise pid and program
        // keep the Client's defaults.
        if (pid && pid->type == XCB_ATOM_CARDINAL && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4) {
            std::int32_t value = 0;
            std::memcpy(&value, xcb_get_property_value(pid.get()), sizeof value);
            client.pid = value;
            client.program = EwmhWorkspace::program(value);
        }
        // The instance name, then the class, each ended by a zero byte.
        const std::string_view classes = textOf(wmClass.get(), XCB_ATOM_STRING);
        // Without a zero byte everything is the instance. For example, "xterm\0XTerm\0" splits at
        // 5 into "xterm" and "XTerm".
        const std::size_t split = std::min(classes.find('\0'), classes.size());
        client.wmInstance = std::string(classes.substr(0, split));
        if (split < classes.size()) {
            const std::string_view rest = classes.substr(split + 1);
            // The class stops at its own zero byte, or at the end when the property has none.
            client.wmClass = std::string(rest.substr(0, std::min(rest.find('\0'), rest.size())));
        }
        client.applicationId = Text::wellFormed(textOf(applicationId.get(), atoms_.utf8));
        unmanaged.push_back(std::move(client));
    }
    // A connection that broke while the answers were taken gives no list, rather than a partial
    // one.
    if (xcb_connection_has_error(connection_)) return std::nullopt;
    return unmanaged;
}

} // namespace tarvo
