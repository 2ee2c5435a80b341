#pragma once

#include <memory>
#include <string_view>
#include <utility>

namespace tarvo {

// The first-run setup window as the companion keeps it: made once, kept when closed, and shown
// again with what it held. Its content is the setup view's. Where there is a display its
// `Surface` puts it on screen; where there is none it is a window nobody sees.
class SetupWindow {
public:
    static constexpr std::string_view title = "Set up Tarvo";
    static constexpr int width = 540;
    static constexpr int height = 460;

    // The window on the desktop. It tells the window of a close the person made through
    // `closedOnScreen`.
    class Surface {
    public:
        virtual ~Surface() = default;
        virtual void front() = 0;
        virtual void hide() = 0;
    };

    explicit SetupWindow(std::unique_ptr<Surface> surface = nullptr) : surface_(std::move(surface)) {}

    bool isVisible() const { return visible_; }
    // Whether a display shows it.
    bool onScreen() const { return surface_ != nullptr; }
    // How often it was brought to the front.
    int timesFronted() const { return timesFronted_; }

    void makeKeyAndOrderFront() {
        visible_ = true;
        ++timesFronted_;
        if (surface_) surface_->front();
    }
    void close() {
        visible_ = false;
        if (surface_) surface_->hide();
    }
    void closedOnScreen() { visible_ = false; }

private:
    std::unique_ptr<Surface> surface_;
    bool visible_ = false;
    int timesFronted_ = 0;
};

} // namespace tarvo
