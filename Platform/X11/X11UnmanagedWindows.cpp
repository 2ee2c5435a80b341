#include "Platform/X11/X11UnmanagedWindows.h"

#include <cstdlib>

#include <xcb/xcb.h>

namespace tarvo {
namespace {

// What XCB hands out to be given back with free.
struct XcbFree {
    void operator()(void* reply) const { std::free(reply); }
};

template <class Reply>
using XcbReply = std::unique_ptr<Reply, XcbFree>;

} // namespace

std::unique_ptr<X11UnmanagedWindows> X11UnmanagedWindows::open(const std::string& displayName) {
    xcb_connection_t* connection = xcb_connect(displayName.c_str(), nullptr);
    // A failed connection is still an object to disconnect.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11UnmanagedWindows>(new X11UnmanagedWindows(connection));
}

X11UnmanagedWindows::~X11UnmanagedWindows() { xcb_disconnect(connection_); }

std::optional<std::vector<Window>> X11UnmanagedWindows::read(Window root) {
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, static_cast<xcb_window_t>(root)), nullptr));
    if (!tree || xcb_connection_has_error(connection_)) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    asked.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) asked.push_back(xcb_get_window_attributes(connection_, children[i]));
    std::vector<Window> unmanaged;
    for (int i = 0; i < count; ++i) {
        xcb_generic_error_t* gone = nullptr;
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection_, asked[static_cast<std::size_t>(i)], &gone));
        std::free(gone);
        if (attributes && attributes->override_redirect && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            unmanaged.push_back(children[i]);
        }
    }
    if (xcb_connection_has_error(connection_)) return std::nullopt;
    return unmanaged;
}

} // namespace tarvo
