#pragma once

#include <string>
#include <vector>

namespace tarvo {

// One entry of the tray item's menu as the desktop's menu protocol carries it: a line, a
// divider, or a submenu of entries. An entry with an action is chosen by it.
struct TrayEntry {
    enum class Toggle { none, checkmark, radio };

    std::string label;
    bool divider = false;
    bool enabled = true;
    Toggle toggle = Toggle::none;
    bool checked = false;
    // What choosing the entry asks for; empty for an entry nothing happens on.
    std::string action;
    std::vector<TrayEntry> children;

    bool operator==(const TrayEntry&) const = default;
};

// How the tray item looks: its icon by name in the icon theme, whether it asks for attention,
// and its tooltip's title.
struct TrayLook {
    std::string iconName;
    bool attention = false;
    std::string tooltip;

    bool operator==(const TrayLook&) const = default;
};

} // namespace tarvo
