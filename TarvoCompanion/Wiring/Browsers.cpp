/*
 * Builds the browser pieces the companion wires in, both read from the user's environment.
 */
#include "TarvoCompanion/Wiring/Browsers.h"

#include "Platform/Chromium/ChromiumPageHost.h"
#include "Platform/Chromium/DesktopBrowserLocator.h"
#include "Platform/Process/LinuxProcessRunner.h"
#include "Platform/Xdg/XdgDataFolders.h"

namespace tarvo {

std::string browserExecutable(const UserEnvironment& environment) {
    // An empty browser setting means Chromium's default name; any other value is used as given.
    return environment.browser.empty() ? std::string(ChromiumPageHost::defaultBrowser) : environment.browser;
}

std::shared_ptr<BrowserLocator> browserLocator(const UserEnvironment& environment) {
    // The locator searches the XDG data folders and the search path, and is told whether a display
    // exists.
    return std::make_shared<DesktopBrowserLocator>(
        xdgDataFolders(environment.dataHome.c_str(), environment.home.c_str(), environment.dataDirs.c_str()),
        environment.searchPath, std::make_shared<LinuxProcessRunner>(), environment.hasDisplay());
}

} // namespace tarvo
