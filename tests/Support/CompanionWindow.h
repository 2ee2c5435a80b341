#pragma once

#include <memory>

#include "Platform/Gtk/GtkLoop.h"
#include "Platform/Gtk/GtkViewWindow.h"

namespace tarvo::testing {

// One of the companion's own windows, shown and brought to the front, as the user has one open
// while the operator works: GTK's accessibility bridge then serves the process's windows.
inline std::unique_ptr<GtkViewWindow> openCompanionWindow(std::shared_ptr<GtkLoop> gtk) {
    auto window = std::make_unique<GtkViewWindow>(std::move(gtk), GtkViewWindow::Look{"Tarvo", 320, 200, {}});
    GtkViewNode words;
    words.kind = GtkViewNode::Kind::text;
    words.text = "The companion's own window";
    window->show(words, 200);
    window->front();
    return window;
}

} // namespace tarvo::testing
