#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

struct xcb_connection_t;

namespace tarvo {

// The windows on screen that no window manager lists: the children of the root that bypass it
// (menus, tooltips, the operating bar where no window manager runs) and are viewable. Read over
// an XCB connection of its own, which asks for every child's attributes before it waits for the
// first answer: two round trips to the server, where Xlib takes two for each child.
class X11UnmanagedWindows {
public:
    // Nothing when the display does not open.
    static std::unique_ptr<X11UnmanagedWindows> open(const std::string& displayName);
    ~X11UnmanagedWindows();
    X11UnmanagedWindows(const X11UnmanagedWindows&) = delete;
    X11UnmanagedWindows& operator=(const X11UnmanagedWindows&) = delete;

    // Bottom to top; a child that goes while it is read is left out. None when the connection is
    // lost.
    std::optional<std::vector<Window>> read(Window root);

private:
    explicit X11UnmanagedWindows(xcb_connection_t* connection) : connection_(connection) {}

    xcb_connection_t* connection_;
};

} // namespace tarvo
