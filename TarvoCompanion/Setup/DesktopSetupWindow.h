#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "Platform/Gtk/GtkLoop.h"
#include "Platform/Gtk/GtkViewWindow.h"
#include "TarvoBase/ChangeSignal.h"
#include "TarvoCompanion/Setup/SetupModel.h"
#include "TarvoCompanion/Setup/SetupWindow.h"

namespace tarvo {

// The first-run setup window on the desktop, drawn from `SetupModel`: the same page the control
// command shows, so the two always agree. While it is on screen it reads the page again whenever
// the model says it changed, and redraws what changed, so it follows the sign-in and the
// permission readings as they happen; a press redraws at once. On the main loop.
class DesktopSetupWindow final : public SetupWindow::Surface {
public:
    // `closedOnScreen` hears of a close the person made.
    DesktopSetupWindow(std::shared_ptr<GtkLoop> gtk, std::shared_ptr<SetupModel> model,
                       std::function<void()> closedOnScreen);
    ~DesktopSetupWindow() override;

    void front() override;
    void hide() override;

private:
    void refresh();

    // The front end owns the model, which holds the companion that holds this window.
    std::weak_ptr<SetupModel> model_;
    GtkViewWindow window_;
    ChangeSignal::Listening changes_;
};

} // namespace tarvo
