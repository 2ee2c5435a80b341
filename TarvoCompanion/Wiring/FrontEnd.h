#pragma once

#include <functional>
#include <memory>

#include "Platform/Gtk/GtkColourScheme.h"
#include "Platform/Gtk/GtkLoop.h"
#include "TarvoBase/UserEnvironment.h"
#include "TarvoCompanion/AppDelegate.h"
#include "TarvoCompanion/Companion.h"
#include "TarvoCompanion/Control/ControlAlertPresenter.h"
#include "TarvoCompanion/Control/ControlCommand.h"
#include "TarvoCompanion/Extension/SafariStatus.h"
#include "TarvoCompanion/Menu/MenuTray.h"
#include "TarvoCompanion/Operator/DesktopOperatingWindow.h"
#include "TarvoCompanion/Operator/OperatingSetupModel.h"
#include "TarvoCompanion/Setup/SetupModel.h"
#include "TarvoCompanion/Setup/SetupWindow.h"
#include "TarvoCompanion/Updates/Updater.h"
#include "TarvoCore/Ports/HeadlessAlertPresenter.h"

namespace tarvo {

// The menu and the windows, made once the companion is; the control command is their front end,
// and the person at it is asked the companion's questions.
struct FrontEnd {
    UserEnvironment environment;
    std::shared_ptr<ControlAlertPresenter> alerts =
        std::make_shared<ControlAlertPresenter>(std::make_shared<HeadlessAlertPresenter>());
    std::shared_ptr<SafariStatus> safari;
    std::shared_ptr<SetupModel> setup;
    std::shared_ptr<OperatingSetupModel> operating;
    std::shared_ptr<ControlCommand> control;
    // The windows on the desktop, where there is a display.
    std::shared_ptr<GtkLoop> gtk;
    std::unique_ptr<GtkColourScheme> colourScheme;
    std::unique_ptr<DesktopOperatingWindow> operatingWindow;

    // The browser extension's switch, made on first use.
    const std::shared_ptr<SafariStatus>& safariStatus();

    // The setup window's content, one for the window and the control command alike, made on
    // first use: the companion shows the window before the rest of the front end is made.
    const std::shared_ptr<SetupModel>& setupModel(const std::shared_ptr<Companion>& companion);
};

// The setup window on the desktop's screen; nothing without a display.
std::function<std::unique_ptr<SetupWindow::Surface>()> setupWindowSurface(const std::shared_ptr<FrontEnd>& front,
                                                                          const std::shared_ptr<Companion>& companion);

AppDelegate::Neighbours frontEndNeighbours(const std::shared_ptr<FrontEnd>& front);

void makeFrontEnd(FrontEnd& front, const std::shared_ptr<Companion>& companion, Updater& updater,
                  AppDelegate& delegate, const std::shared_ptr<MenuTray>& tray);

} // namespace tarvo
