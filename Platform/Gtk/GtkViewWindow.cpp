/*
 * Turns a `GtkViewNode` tree into GTK 3 widgets inside one top-level window, styling each widget
 * by giving it a unique name and adding a CSS rule for that name to one provider per window.
 * `show` records what is wanted, and `draw` rebuilds the whole widget tree only when the tree or
 * height differs from what was last drawn, then loads all of that draw's CSS at once. `make` and
 * `letGo` create and tear down the window as the display comes and goes; `letGo` clears `shown_`,
 * so the next `draw` rebuilds. Signal handlers hold a `Report` whose weak pointer reaches this
 * object, and post the callbacks to the run loop rather than calling them during the signal.
 */
#include "Platform/Gtk/GtkViewWindow.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include <gtk/gtk.h>

namespace tarvo {
namespace {

// Numbers windows across every instance, so each window's widget names, and so its CSS rules,
// differ from any other window's; the providers are added for the whole screen and would otherwise
// match each other's widgets.
int nextWindowSerial() {
    static int serial = 0;
    return ++serial;
}

// Channels run from 0 to 1 and are rounded to 0 to 255; the alpha is the colour's own times
// `opacity`, so alpha 0.5 at opacity 0.4 prints as 0.200.
std::string rgba(const TarvoColour& colour, double opacity) {
    const auto channel = [](double value) { return static_cast<int>(std::lround(value * 255)); };
    char text[64];
    std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.3f)", channel(colour.red), channel(colour.green),
                  channel(colour.blue), colour.alpha * opacity);
    return text;
}

// Two decimals, so 12.5 prints as "12.50px".
std::string px(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fpx", value);
    return text;
}

// The colour is at full opacity here; a node's `opacity` is applied to its whole widget at the end
// of `build`.
std::string font(const GtkViewNode& node) {
    std::string rules = "font-size:" + px(node.size) + ";font-weight:" + std::to_string(node.weight) + ";";
    if (node.monospace) rules += "font-family:monospace;";
    return rules + "color:" + rgba(node.colour, 1) + ";";
}

// What a signal reports: the window while it lives, and the id of the control.
struct Report {
    // Points at `self_`: it expires once the destructor resets `self_`, so work posted earlier
    // then finds no window.
    std::weak_ptr<GtkViewWindow*> window;
    std::string id;
};

// The destroy notifier given to `g_signal_connect_data`: frees the `Report` when the handler goes,
// as when its widget is destroyed.
void forgetReport(gpointer report, GClosure*) { delete static_cast<Report*>(report); }

// In a column, controls and rows of them keep their own width at the leading edge; text,
// dividers, columns and rows that push their children apart or hold text take the column's width.
// A row of wrapping text must: the text asks no width of its own, and would wrap at every letter.
bool keepsItsWidth(const GtkViewNode& node) {
    // A row keeps its width unless any child is a spacer, a column or wrapping text.
    switch (node.kind) {
    case GtkViewNode::Kind::row:
        for (const GtkViewNode& child : node.children) {
            if (child.kind == GtkViewNode::Kind::spacer || child.kind == GtkViewNode::Kind::column) return false;
            if (child.kind == GtkViewNode::Kind::text && child.wrap) return false;
        }
        return true;
    case GtkViewNode::Kind::button:
    case GtkViewNode::Kind::toggle:
    case GtkViewNode::Kind::mark:
    case GtkViewNode::Kind::spinner: return true;
    case GtkViewNode::Kind::column:
    case GtkViewNode::Kind::text:
    case GtkViewNode::Kind::divider:
    case GtkViewNode::Kind::spacer: return false;
    }
    return false;
}

} // namespace

// Gathers the CSS of one draw; names are the window's name, a dash and a count from 1 in build
// order, so each widget of the tree gets its own.
struct GtkViewWindow::Built {
    std::string prefix;
    std::string css;
    int count = 0;

    // Returns the name so that callers can add rules for parts inside the widget, as buttons do
    // for their label.
    std::string name(GtkWidget* widget, const std::string& rules) {
        const std::string widgetName = prefix + "-" + std::to_string(++count);
        gtk_widget_set_name(widget, widgetName.c_str());
        css += "#" + widgetName + "{" + rules + "}\n";
        return widgetName;
    }
};

GtkViewWindow::GtkViewWindow(std::shared_ptr<GtkLoop> gtk, Look look)
    : gtk_(std::move(gtk)), look_(std::move(look)), self_(std::make_shared<GtkViewWindow*>(this)) {
    // Losing the display tears the window down; `back` is empty, so the window is made again only
    // by a later `front`.
    displayWatch_ = gtk_->watchDisplay({.lost = [this] { letGo(); }, .back = {}});
    if (gtk_->displayOpen()) make();
}

GtkViewWindow::~GtkViewWindow() {
    // Reset first, so that work already posted finds the pointer expired and never reaches a
    // destroyed object.
    self_.reset();
    gtk_->unwatchDisplay(displayWatch_);
    letGo();
    gtk_->nudge();
}

void GtkViewWindow::make() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Takes a reference of this object's own, which the `g_object_unref` after
    // `gtk_widget_destroy` in `letGo` gives back.
    g_object_ref_sink(window_);
    gtk_window_set_title(GTK_WINDOW(window_), look_.title.c_str());
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_NORMAL);
    // The name serves as `Built`'s prefix and as the selector of the background rule.
    const std::string windowName = "tarvo-window-" + std::to_string(nextWindowSerial());
    gtk_widget_set_name(window_, windowName.c_str());
    // One provider per window, whose rules each `draw` replaces wholesale.
    style_ = gtk_css_provider_new();
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window_), GTK_STYLE_PROVIDER(style_),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The closing report has an empty id.
    auto* closed = new Report{self_, {}};
    // Hides instead of closing: returning TRUE stops the default handling from destroying the
    // window, so its content stays for a later `front`.
    g_signal_connect_data(window_, "delete-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) {
                              gtk_widget_hide(widget);
                              const auto* report = static_cast<Report*>(data);
                              if (const auto window = report->window.lock()) {
                                  (*window)->report([window = report->window] {
                                      // Locked again when the work runs, since the window may have
                                      // gone between posting and running.
                                      const auto held = window.lock();
                                      if (held && (*held)->onClosed) (*held)->onClosed();
                                  });
                              }
                              return TRUE;
                          }),
                          closed, forgetReport, GConnectFlags(0));
}

// The content is built afresh on the window made next.
void GtkViewWindow::letGo() {
    // Nothing to do when there is no window, as in the destructor after the display was lost.
    if (!window_) return;
    gtk_style_context_remove_provider_for_screen(gtk_widget_get_screen(window_), GTK_STYLE_PROVIDER(style_));
    g_object_unref(style_);
    gtk_widget_destroy(window_);
    g_object_unref(window_);
    window_ = nullptr;
    content_ = nullptr;
    style_ = nullptr;
    // Clearing `shown_` but keeping `wanted_` makes the next `draw` after `make` rebuild the same
    // content.
    shown_.reset();
}

// Posts to the loop of the calling thread, so the callbacks run after GLib's dispatch has
// returned.
void GtkViewWindow::report(std::function<void()> work) { RunLoop::current().post(std::move(work)); }

void GtkViewWindow::show(const GtkViewNode& content, int height) {
    wanted_ = content;
    wantedHeight_ = height;
    // Without a window the content is only stored; `front` draws it after `make`.
    if (!window_) return;
    draw();
}

void GtkViewWindow::draw() {
    // Compares whole trees by value through the defaulted `==`, so an unchanged tree at an
    // unchanged height costs nothing.
    if (!wanted_ || (shown_ == wanted_ && height_ == wantedHeight_)) return;
    const GtkViewNode& content = *wanted_;
    const int height = wantedHeight_;
    shown_ = content;
    height_ = height;
    // Destroying the old content also drops its signal handlers, which frees their reports.
    if (content_) gtk_widget_destroy(content_);
    Built built{gtk_widget_get_name(window_), {}, 0};
    // The first rule paints the window's background; the content's rules follow.
    built.css = "#" + built.prefix + "{background-color:" + rgba(look_.background, 1) + ";}\n";
    content_ = build(content, built);
    gtk_widget_set_size_request(content_, look_.width, height);
    // Replaces every earlier rule of this window's provider with this draw's.
    gtk_css_provider_load_from_data(style_, built.css.c_str(), -1, nullptr);
    gtk_container_add(GTK_CONTAINER(window_), content_);
    gtk_widget_show_all(content_);
    gtk_->nudge();
}

void GtkViewWindow::front() {
    if (!window_) {
        // With no display the window stays absent until a later call finds one.
        if (!gtk_->displayOpen()) return;
        make();
        draw();
    }
    gtk_window_present(GTK_WINDOW(window_));
    gtk_->nudge();
}

void GtkViewWindow::hide() {
    if (!window_) return;
    gtk_widget_hide(window_);
    gtk_->nudge();
}

bool GtkViewWindow::isVisible() const { return window_ && gtk_widget_get_visible(window_) == TRUE; }

GtkWidget* GtkViewWindow::build(const GtkViewNode& node, Built& built) {
    GtkWidget* widget = nullptr;
    switch (node.kind) {
    case GtkViewNode::Kind::column:
    case GtkViewNode::Kind::row: widget = buildBox(node, built); break;
    case GtkViewNode::Kind::text: {
        widget = gtk_label_new(node.text.c_str());
        gtk_label_set_xalign(GTK_LABEL(widget), 0);
        gtk_label_set_selectable(GTK_LABEL(widget), node.selectable);
        if (node.wrap) {
            gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
            gtk_label_set_line_wrap_mode(GTK_LABEL(widget), PANGO_WRAP_WORD_CHAR);
            // Wrapped text takes the width it is given, never asks for its one-line width.
            gtk_label_set_max_width_chars(GTK_LABEL(widget), 1);
            gtk_widget_set_hexpand(widget, TRUE);
        }
        // Both limits set to the same count make the label as wide as that many characters, say
        // 40, and wrap past them.
        if (node.wrapChars > 0) {
            gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
            gtk_label_set_line_wrap_mode(GTK_LABEL(widget), PANGO_WRAP_WORD_CHAR);
            gtk_label_set_width_chars(GTK_LABEL(widget), node.wrapChars);
            gtk_label_set_max_width_chars(GTK_LABEL(widget), node.wrapChars);
        }
        built.name(widget, font(node));
        break;
    }
    case GtkViewNode::Kind::button: {
        widget = gtk_button_new_with_label(node.text.c_str());
        gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
        if (!node.accessibleName.empty()) {
            atk_object_set_name(gtk_widget_get_accessible(widget), node.accessibleName.c_str());
        }
        // Clears the theme's gradient, shadows and least sizes so only these rules draw it; a
        // 999px radius rounds its ends fully at any height.
        const std::string name = built.name(
            widget, "background-image:none;box-shadow:none;text-shadow:none;min-height:0;min-width:0;"
                    "background-color:" + rgba(node.fill, node.fillOpacity) + ";border:" + px(node.strokeWidth) +
                        " solid " + rgba(node.stroke, node.strokeOpacity) + ";border-radius:999px;padding:" +
                        px(node.verticalPadding) + " " + px(node.horizontalPadding) + ";");
        // The label inside the button gets a rule of its own for font and colour.
        built.css += "#" + name + " label{" + font(node) + "}\n";
        auto* report = new Report{self_, node.id};
        g_signal_connect_data(widget, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                                  const auto* report = static_cast<Report*>(data);
                                  if (const auto window = report->window.lock()) {
                                      (*window)->report([window = report->window, id = report->id] {
                                          const auto held = window.lock();
                                          if (held && (*held)->onPress) (*held)->onPress(id);
                                      });
                                  }
                              }),
                              report, forgetReport, GConnectFlags(0));
        break;
    }
    case GtkViewNode::Kind::toggle: {
        widget = gtk_switch_new();
        gtk_switch_set_active(GTK_SWITCH(widget), node.on);
        gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
        gtk_widget_set_halign(widget, GTK_ALIGN_END);
        atk_object_set_name(gtk_widget_get_accessible(widget), node.text.c_str());
        built.name(widget, "");
        // `count` was raised by `name`, so this rebuilds the name just given; the switch's colour
        // applies only while it is on.
        built.css += "#" + built.prefix + "-" + std::to_string(built.count) +
                     ":checked{background-color:" + rgba(node.colour, 1) + ";background-image:none;}\n";
        auto* report = new Report{self_, node.id};
        // Returning FALSE lets the default handling move the switch; the report carries only the
        // id, not the new state.
        g_signal_connect_data(widget, "state-set", G_CALLBACK(+[](GtkSwitch*, gboolean, gpointer data) {
                                  const auto* report = static_cast<Report*>(data);
                                  if (const auto window = report->window.lock()) {
                                      (*window)->report([window = report->window, id = report->id] {
                                          const auto held = window.lock();
                                          if (held && (*held)->onPress) (*held)->onPress(id);
                                      });
                                  }
                                  return FALSE;
                              }),
                              report, forgetReport, GConnectFlags(0));
        break;
    }
    case GtkViewNode::Kind::mark:
        widget = gtk_label_new(node.text.c_str());
        gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
        // With least sizes of `diameter` and a 50% radius, the label is a circle while its text
        // fits, and grows wider than round past that.
        built.name(widget, font(node) + "min-width:" + px(node.diameter) + ";min-height:" + px(node.diameter) +
                               ";border-radius:50%;background-color:" + rgba(node.fill, node.fillOpacity) + ";");
        break;
    case GtkViewNode::Kind::spinner:
        widget = gtk_spinner_new();
        gtk_spinner_start(GTK_SPINNER(widget));
        built.name(widget, "color:" + rgba(node.colour, 1) + ";");
        break;
    case GtkViewNode::Kind::divider:
        widget = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
        built.name(widget, "min-height:1px;background-color:" + rgba(node.colour, 1) + ";");
        break;
    // An empty box; `buildBox` decides which way it expands.
    case GtkViewNode::Kind::spacer: widget = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0); break;
    }
    // Set only below 1, leaving fully opaque widgets at GTK's default.
    if (node.opacity < 1) gtk_widget_set_opacity(widget, node.opacity);
    return widget;
}

GtkWidget* GtkViewWindow::buildBox(const GtkViewNode& node, Built& built) {
    const bool column = node.kind == GtkViewNode::Kind::column;
    GtkWidget* box = gtk_box_new(column ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL,
                                 static_cast<int>(std::lround(node.spacing)));
    // CSS padding goes top, right, bottom, left, with `leadingPadding` added to the left:
    // horizontal 12, vertical 8 and leading 4 give 8, 12, 8 and 16 pixels.
    std::string rules = "padding:" + px(node.verticalPadding) + " " + px(node.horizontalPadding) + " " +
                        px(node.verticalPadding) + " " + px(node.horizontalPadding + node.leadingPadding) + ";";
    if (node.cornerRadius > 0) {
        rules += "background-color:" + rgba(node.fill, node.fillOpacity) + ";border:" + px(node.strokeWidth) +
                 " solid " + rgba(node.stroke, node.strokeOpacity) + ";border-radius:" + px(node.cornerRadius) + ";";
    }
    built.name(box, rules);
    for (const GtkViewNode& child : node.children) {
        GtkWidget* made = build(child, built);
        if (column && keepsItsWidth(child)) gtk_widget_set_halign(made, GTK_ALIGN_START);
        if (!column && node.centred) gtk_widget_set_valign(made, GTK_ALIGN_CENTER);
        // A spacer takes the room along its box only, so that it asks no room of the box's box.
        if (child.kind == GtkViewNode::Kind::spacer) {
            if (column) {
                gtk_widget_set_vexpand(made, TRUE);
            } else {
                gtk_widget_set_hexpand(made, TRUE);
            }
        }
        // Only a spacer expands in its box; every child fills what it is given, with no extra
        // padding.
        gtk_box_pack_start(GTK_BOX(box), made, child.kind == GtkViewNode::Kind::spacer, TRUE, 0);
    }
    return box;
}

} // namespace tarvo
