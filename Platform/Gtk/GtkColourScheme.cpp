/*
 * Keeps GTK's prefer-dark setting as the colour scheme wants it. It is applied at construction, on
 * each change reported through `follow`, and again from `dark_` when a display comes back.
 * `changes_` holds the subscription for the object's life, and the destructor drops the display
 * watch.
 */
#include "Platform/Gtk/GtkColourScheme.h"

#include <utility>

#include <gtk/gtk.h>

namespace tarvo {

GtkColourScheme::GtkColourScheme(std::shared_ptr<GtkLoop> gtk, const ColourScheme& scheme)
    : gtk_(std::move(gtk)),
      displayWatch_(gtk_->watchDisplay({.lost = {}, .back = [this] { apply(dark_); }})),
      changes_(scheme.follow([this](bool dark) { apply(dark); })) {
    apply(scheme.prefersDark());
}

GtkColourScheme::~GtkColourScheme() { gtk_->unwatchDisplay(displayWatch_); }

void GtkColourScheme::apply(bool dark) {
    dark_ = dark;
    // No settings while GTK has no display.
    GtkSettings* settings = gtk_settings_get_default();
    // Without a display only `dark_` is kept, which the `back` watcher applies later.
    if (!settings) return;
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    // Lets GTK redraw in the new look on the loop's next turn.
    gtk_->nudge();
}

} // namespace tarvo
