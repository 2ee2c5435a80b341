#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "Platform/X11/EwmhWorkspace.h"

struct xcb_connection_t;

namespace tarvo {

// The windows on screen that no window manager lists: the children of the root that bypass it
// (menus, tooltips, the operating bar where no window manager runs) and are viewable, each with
// what tells its application (its process and program, WM_CLASS, `_GTK_APPLICATION_ID`) and
// where it lies. Read over an XCB connection of its own, which sends every request before it
// waits for the first answer: two round trips to the server, where Xlib takes a dozen a window.
class X11UnmanagedWindows {
public:
    // Nothing when the display does not open.
    static std::unique_ptr<X11UnmanagedWindows> open(const std::string& displayName);
    ~X11UnmanagedWindows();
    X11UnmanagedWindows(const X11UnmanagedWindows&) = delete;
    X11UnmanagedWindows& operator=(const X11UnmanagedWindows&) = delete;

    // Bottom to top, with neither title nor type; a child that goes while it is read is left out.
    // None when the connection is lost.
    std::optional<std::vector<EwmhWorkspace::Client>> read(Window root);

    struct Atoms {
        std::uint32_t pid = 0;
        std::uint32_t applicationId = 0;
        std::uint32_t utf8 = 0;
    };

private:
    X11UnmanagedWindows(xcb_connection_t* connection, Atoms atoms) : connection_(connection), atoms_(atoms) {}

    xcb_connection_t* connection_;
    Atoms atoms_;
};

} // namespace tarvo
