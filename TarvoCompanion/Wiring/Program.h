#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Chromium/ChromiumPageHost.h"
#include "Platform/Chromium/ChromiumPanelHost.h"
#include "Platform/Host/LinuxComputerName.h"
#include "Platform/X11/X11EventConnection.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/SettingsStore.h"
#include "TarvoBase/UserEnvironment.h"
#include "TarvoClient/HttpTransport.h"
#include "TarvoCompanion/Companion.h"
#include "TarvoCompanion/Wiring/DesktopSide.h"
#include "TarvoCompanion/Wiring/FrontEnd.h"
#include "TarvoCore/Ports/ComputerName.h"

namespace tarvo {

// The one copy of the program that runs: what it is made of, in the order it is made. Each part
// is made by the step named for it; the companion once this copy holds the claim.
struct Program {
    Program(const UserEnvironment& environment, std::string executable, std::filesystem::path instanceFolder,
            RunLoop& loop);

    // The companion's own windows and grabs on the desktop, read on one thread for the loop, and
    // made again on a display that comes back.
    static std::shared_ptr<X11EventConnection> desktopEventsOn(const UserEnvironment& environment, RunLoop& loop);

    // The settings, the road to the service, the windows' toolkit and the desktop's side, with the
    // start-up lines that say what this computer has; once this copy holds the claim.
    void prepare();

    // The desktop's windows, their colour scheme and their questions, where there is a display.
    void openWindows();

    std::shared_ptr<Companion> makeCompanion();

    // `why` is said in the log; the loop ends after the turn that said it.
    void stop(std::string_view why);

    // The face goes first: the tray's item and the windows leave the desktop at once, before the
    // browsers are given their time to write their profiles.
    void end();

    const UserEnvironment& environment;
    const std::string executable;
    const std::filesystem::path instanceFolder;
    RunLoop& loop;
    const std::shared_ptr<X11EventConnection> desktopEvents;
    const std::shared_ptr<const ComputerName> computerName = std::make_shared<LinuxComputerName>();
    // Made once this copy holds the claim, and shared by the companion and the updater.
    std::shared_ptr<SettingsStore> defaults;
    std::shared_ptr<HttpTransport> transport;
    std::shared_ptr<Companion> companion;
    const std::shared_ptr<FrontEnd> front = std::make_shared<FrontEnd>();
    std::optional<std::filesystem::path> whatsAppBrowserProfile;
    std::vector<std::string> simulatedServices;
    std::shared_ptr<ChromiumPageHost> whatsAppPage;
    std::shared_ptr<ChromiumPanelHost> panelPage;
    std::optional<DesktopSide> desktop;
};

} // namespace tarvo
