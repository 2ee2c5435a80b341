#include "Platform/Gtk/GtkColourScheme.h"

#include <utility>

#include <gtk/gtk.h>

#include "Platform/X11/X11DesktopLook.h"

namespace tarvo {

GtkColourScheme::GtkColourScheme(std::shared_ptr<GtkLoop> gtk)
    : gtk_(std::move(gtk)), changes_([this](bool dark) { apply(dark); }) {
    apply(X11DesktopLook::portalPrefersDark().value_or(false));
}

void GtkColourScheme::apply(bool dark) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    gtk_->nudge();
}

} // namespace tarvo
