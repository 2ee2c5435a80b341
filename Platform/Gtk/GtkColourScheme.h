#pragma once

#include <cstdint>
#include <memory>

#include "Platform/Gtk/GtkLoop.h"
#include "TarvoCore/Ports/ColourScheme.h"

namespace tarvo {

// What the toolkit draws in its own look (the desktop's dialogs, the switches' knobs) is dark or
// light as the desktop's colour scheme, which its maker hands it, prefers, and turns with it. The setup windows' content
// keeps the setup palette whatever the desktop prefers. Made and destroyed on the loop's thread,
// once GTK is open.
class GtkColourScheme {
public:
    GtkColourScheme(std::shared_ptr<GtkLoop> gtk, const ColourScheme& scheme);
    ~GtkColourScheme();
    GtkColourScheme(const GtkColourScheme&) = delete;
    GtkColourScheme& operator=(const GtkColourScheme&) = delete;

private:
    void apply(bool dark);

    std::shared_ptr<GtkLoop> gtk_;
    // Applied again to a display opened anew.
    bool dark_ = false;
    std::uint64_t displayWatch_ = 0;
    std::shared_ptr<void> changes_;
};

} // namespace tarvo
