#pragma once

#include <chrono>
#include <memory>

#include "Platform/Gtk/GtkLoop.h"
#include "Platform/Gtk/GtkViewNode.h"
#include "Platform/Gtk/GtkViewWindow.h"
#include "TarvoBase/ChangeSignal.h"
#include "TarvoCompanion/Operator/OperatingSetupModel.h"

namespace tarvo {

// The operating window on the desktop, drawn from `OperatingSetupModel`, the page the control
// command shows: the operate switch, the three permission rows and keep-awake. Each `show` of the
// model brings it to the front; while it is on screen it reads the page again whenever the model
// says it changed, so the rows follow the readings. On the main loop.
class DesktopOperatingWindow {
public:
    DesktopOperatingWindow(std::shared_ptr<GtkLoop> gtk, std::shared_ptr<OperatingSetupModel> model);
    ~DesktopOperatingWindow();
    DesktopOperatingWindow(const DesktopOperatingWindow&) = delete;
    DesktopOperatingWindow& operator=(const DesktopOperatingWindow&) = delete;

    static GtkViewNode page(const OperatingSetupModel::Page& page);

private:
    void front();
    void refresh();

    std::shared_ptr<OperatingSetupModel> model_;
    GtkViewWindow window_;
    ChangeSignal::Listening changes_;
};

} // namespace tarvo
