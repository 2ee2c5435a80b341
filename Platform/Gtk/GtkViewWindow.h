#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Gtk/GtkLoop.h"
#include "Platform/Gtk/GtkViewNode.h"
#include "TarvoDesign/Tokens/TarvoColour.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkCssProvider GtkCssProvider;

namespace tarvo {

// A window of the desktop that shows a `GtkViewNode` as its content: titled, closable and
// minimisable, not resizable, centred on the screen when it first appears. Closing it only hides
// it. Its buttons and switches report their ids, and its closing, as work posted to the loop, so
// that what they start never runs inside GLib's dispatch. While GTK has no display there is no
// window: the next `front` that finds a display makes it again, with the content last shown. On the
// loop's thread.
class GtkViewWindow {
public:
    struct Look {
        std::string title;
        int width = 0;
        int height = 0;
        TarvoColour background;
    };

    GtkViewWindow(std::shared_ptr<GtkLoop> gtk, Look look);
    ~GtkViewWindow();
    GtkViewWindow(const GtkViewWindow&) = delete;
    GtkViewWindow& operator=(const GtkViewWindow&) = delete;

    // Shows `content` when it differs from what is shown, at `height`.
    void show(const GtkViewNode& content, int height);
    // Brings the window on screen and in front of the others.
    void front();
    void hide();
    bool isVisible() const;

    std::function<void(const std::string& id)> onPress;
    std::function<void()> onClosed;

private:
    struct Built;

    void make();
    void letGo();
    void draw();
    void report(std::function<void()> work);
    GtkWidget* build(const GtkViewNode& node, Built& built);
    GtkWidget* buildBox(const GtkViewNode& node, Built& built);

    std::shared_ptr<GtkLoop> gtk_;
    Look look_;
    std::uint64_t displayWatch_ = 0;
    GtkWidget* window_ = nullptr;
    GtkWidget* content_ = nullptr;
    GtkCssProvider* style_ = nullptr;
    // What was last asked for, and what the window shows.
    std::optional<GtkViewNode> wanted_;
    int wantedHeight_ = 0;
    std::optional<GtkViewNode> shown_;
    int height_ = 0;
    // Reached by the signals' posts only while this lives.
    std::shared_ptr<GtkViewWindow*> self_;
};

} // namespace tarvo
