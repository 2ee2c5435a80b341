#pragma once

#include <memory>

#include "Platform/Gtk/GtkLoop.h"
#include "Platform/DBus/PortalColourScheme.h"

namespace tarvo {

// What the toolkit draws in its own look (the desktop's dialogs, the switches' knobs) is dark or
// light as the desktop's settings portal prefers, and turns with it. The setup windows' content
// keeps the setup palette whatever the desktop prefers. Made and destroyed on the loop's thread,
// once GTK is open.
class GtkColourScheme {
public:
    explicit GtkColourScheme(std::shared_ptr<GtkLoop> gtk);

private:
    void apply(bool dark);

    std::shared_ptr<GtkLoop> gtk_;
    PortalColourScheme changes_;
};

} // namespace tarvo
