#pragma once

#include <optional>
#include <string_view>

#include "Platform/X11/X11Display.h"

namespace tarvo {

// How the X desktop asks windows to move: without motion when the XSETTINGS manager's
// "Gtk/EnableAnimations" is 0; with motion wherever the desktop does not say.
class X11DesktopLook {
public:
    static bool reducesMotion(X11Display& display);

    // The integer setting `name` in the XSETTINGS manager's data; nothing when it is missing,
    // not an integer, or the data is malformed.
    static std::optional<int> integerSetting(std::string_view data, std::string_view name);
};

} // namespace tarvo
