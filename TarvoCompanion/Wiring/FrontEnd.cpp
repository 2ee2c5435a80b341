/*
 * Builds the companion's menu, windows and control command, and gives the desktop the callbacks
 * that reach them. The `SafariStatus` and `SetupModel` are made on first use and then reused, so
 * the setup window the companion may show early and the control command share one model.
 * `makeFrontEnd` fills in the rest once the companion exists; until then the control callback
 * answers that Tarvo is still starting. The desktop callbacks hold the front end strongly, while
 * the setup window factory holds both the front end and the companion weakly.
 */
#include "TarvoCompanion/Wiring/FrontEnd.h"

#include <string>
#include <utility>
#include <vector>

#include "Platform/Logind/LogindIdleInhibitor.h"
#include "Platform/Process/LinuxProcessRunner.h"
#include "Platform/Xclip/XclipClipboard.h"
#include "Platform/Xdg/DesktopApplications.h"
#include "Platform/Xdg/XdgDataFolders.h"
#include "TarvoBase/BundleInfo.h"
#include "TarvoBase/XdgBaseFolder.h"
#include "TarvoCompanion/Menu/MenuModel.h"
#include "TarvoCompanion/Operator/DesktopPermissionsHere.h"
#include "TarvoCompanion/Operator/StopHotKey.h"
#include "TarvoCompanion/Setup/DesktopSetupWindow.h"
#include "TarvoCompanion/Wiring/Browsers.h"

namespace tarvo {

const std::shared_ptr<SafariStatus>& FrontEnd::safariStatus() {
    // Made once; every later call answers the same pointer.
    if (!safari) {
        const auto config = XdgBaseFolder::resolve(environment.configHome.c_str(), environment.home.c_str(), ".config");
        // When no config folder resolves, the switch is built from nothing, a null locator and an
        // empty string.
        safari = SafariStatus::make(config ? SafariSwitch::inChromiumBrowser(BundleInfo::main(), *config,
                                                                             browserLocator(environment))
                                           : SafariSwitch(std::nullopt, nullptr, ""));
    }
    return safari;
}

const std::shared_ptr<SetupModel>& FrontEnd::setupModel(const std::shared_ptr<Companion>& companion) {
    // Makes sure `safari` exists first, because the model is built with it.
    safariStatus();
    // Once the model exists, the companion passed on later calls is not used.
    if (!setup) {
        auto clipboard = std::make_shared<XclipClipboard>(
            XclipClipboard::current(environment.searchPath.c_str(), environment.display.c_str()));
        setup = std::make_shared<SetupModel>(companion, safari, std::move(clipboard));
    }
    return setup;
}

std::function<std::unique_ptr<SetupWindow::Surface>()> setupWindowSurface(const std::shared_ptr<FrontEnd>& front,
                                                                          const std::shared_ptr<Companion>& companion) {
    // The front end holds the companion: held weakly here, as the companion keeps this.
    return [weakFront = std::weak_ptr(front), weak = std::weak_ptr(companion)]() -> std::unique_ptr<SetupWindow::Surface> {
        const auto front = weakFront.lock();
        const auto held = weak.lock();
        // Gives no surface when the front end or the companion is gone, or when there is no GTK
        // loop, as without a display.
        if (!front || !front->gtk || !held) return nullptr;
        // The close callback captures only the weak companion, so the window does not keep the
        // companion alive.
        return std::make_unique<DesktopSetupWindow>(front->gtk, front->setupModel(held), [weak] {
            const auto companion = weak.lock();
            if (!companion) return;
            // Tells the companion's setup window, while it still has one, that the window on
            // screen was closed.
            if (SetupWindow* window = companion->setupWindow()) window->closedOnScreen();
        });
    };
}

AppDelegate::Neighbours frontEndNeighbours(const std::shared_ptr<FrontEnd>& front) {
    return {
        .showSafariExtensionSettings =
            [front] {
                // Each callback checks its piece first, since the desktop may call it before
                // `makeFrontEnd` has made that piece.
                if (front->safari) front->safari->safariSwitch().showInSafari();
            },
        .showOperatingSetup =
            [front] {
                if (front->operating) front->operating->show();
            },
        .control =
            [front](std::vector<std::string> words, SingleInstance::Reply reply) {
                if (!front->control) {
                    // Replies at once with a fixed answer rather than leaving the request waiting.
                    reply(ControlAnswer::encoded({1, "Tarvo is still starting.\n"}));
                    return;
                }
                front->control->answer(words, std::move(reply));
            },
        .didBecomeActive =
            [front] {
                if (front->safari) front->safari->activated();
                // The extension's status is read again here, apart from the companion's roads.
                if (front->setup) front->setup->changes().raise();
            },
    };
}

void makeFrontEnd(FrontEnd& front, const std::shared_ptr<Companion>& companion, Updater& updater,
                  AppDelegate& delegate, const std::shared_ptr<MenuTray>& tray) {
    // Called first, so the setup model exists, or an earlier one is reused, before the control
    // command takes it.
    front.setupModel(companion);
    const UserEnvironment& environment = front.environment;
    const DesktopApplications applications(xdgDataFolders(
        environment.dataHome.c_str(), environment.home.c_str(), environment.dataDirs.c_str()));
    // The permissions check gets the desktop's accessibility settings application, a process
    // runner, the search path and whether logind runs here.
    front.operating = std::make_shared<OperatingSetupModel>(
        companion, DesktopPermissionsHere::here(
                       DesktopPermissionsHere::accessibilitySettings(environment.currentDesktop.c_str(), applications),
                       std::make_shared<LinuxProcessRunner>(), environment.searchPath,
                       LogindIdleInhibitor::logindRunsHere()));
    // The operating window exists only with a display; the operating model works without it.
    if (front.gtk) front.operatingWindow = std::make_unique<DesktopOperatingWindow>(front.gtk, front.operating);
    auto menu = std::make_shared<MenuModel>(MenuModel::Sources{
        .companion = companion,
        .safari = front.safari,
        .updater = &updater,
        .stopKeysSpoken = StopHotKey::spoken,
        .showOperatingSetup = [operating = front.operating] { operating->show(); },
    });
    // Without a tray, the same menu still reaches the user through the control command.
    if (tray) tray->show(menu);
    // Made last, so until here the control neighbour answers that Tarvo is still starting. The
    // `activate` part captures the delegate by reference, so the delegate must outlive this
    // command.
    front.control = std::make_shared<ControlCommand>(ControlCommand::Parts{
        .menu = std::move(menu),
        .operating = front.operating,
        .setup = front.setup,
        .companion = companion,
        .activate = [&delegate] { delegate.applicationDidBecomeActive(); },
        .alerts = front.alerts,
    });
}

} // namespace tarvo
