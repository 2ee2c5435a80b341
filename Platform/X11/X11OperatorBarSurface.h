#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <X11/Xlib.h>

#include "Platform/X11/X11EventConnection.h"
#include "Platform/X11/X11EventThread.h"
#include "TarvoCore/Operator/Steps/OperatorBarSurface.h"
#include "TarvoCore/Ports/ColourScheme.h"

namespace tarvo {

// The operating bar as a window of the X desktop: 360 × 40 px at the top centre of the work
// area, 8 px below its top, with rounded corners, the accent dot, "Tarvo is operating this Mac"
// and "Stop". It never takes the keyboard's focus. No window manager stacks or lists it: it places
// itself and, whenever another window covers any of it (a full-screen one among them), it raises
// itself again and tells that it is off screen until nothing covers it. It turns dark or light as
// the desktop's colour scheme, which its maker hands it, changes. On the main loop; made and
// destroyed there before the event thread goes.
class X11OperatorBarSurface final : public OperatorBarSurface {
public:
    static constexpr int width = 360;
    static constexpr int height = 40;
    static constexpr int cornerRadius = 12;
    static constexpr int gap = 8;
    static constexpr int padding = 14;
    static constexpr int dotSize = 8;
    static constexpr int spacing = 10;

    // `desktop` is the companion's connection; without a display the bar cannot be shown. A bar
    // whose display went away is made again on the display that came back. The colour scheme is
    // asked as the bar shows and hides, and followed while the bar's window is there.
    X11OperatorBarSurface(std::shared_ptr<X11EventConnection> desktop, ColourScheme colourScheme);
    ~X11OperatorBarSurface() override;
    X11OperatorBarSurface(const X11OperatorBarSurface&) = delete;
    X11OperatorBarSurface& operator=(const X11OperatorBarSurface&) = delete;

    bool canShow() const override;
    std::optional<Origin> place() override;
    Look look() override;
    bool isVisible() const override { return visible_; }
    Frame frame() const override { return frame_; }
    void setFrame(Frame frame) override;
    void orderFront() override;
    void orderOut() override;

    // The bar's window, None before it was made or once it is gone.
    Window window() const { return window_; }

private:
    struct Drawing;

    bool make();
    void forget();
    void handle(const XEvent& event);
    void draw();
    void colourSchemeChanged(bool dark);
    void markTheWindow() const;
    void coveredChanged(bool covered);
    void cutTheCorners() const;
    bool onStopButton(int x) const;

    std::shared_ptr<X11EventConnection> desktop_;
    // The connection the window is on, while there is one.
    std::shared_ptr<X11EventThread> events_;
    Window window_ = None;
    // Some other window covers part of it.
    bool covered_ = false;
    bool dark_ = false;
    bool visible_ = false;
    bool stopPressed_ = false;
    int stopLeft_ = width;
    // The serial of the latest map request: an unmap reported before it is an older one's.
    unsigned long mapSerial_ = 0;
    Frame frame_{};
    std::unique_ptr<Drawing> drawing_;
    X11EventThread::Watch watch_;
    ColourScheme colourScheme_;
    std::shared_ptr<void> colourWatch_;
};

} // namespace tarvo
