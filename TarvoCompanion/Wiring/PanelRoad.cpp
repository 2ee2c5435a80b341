/*
 * Makes the panel's cookie jar and its browser host, both kept in the program's data folder. The
 * cookie jar always exists, but the browser host is null without a display or a data folder, so
 * callers must accept a missing panel.
 */
#include "TarvoCompanion/Wiring/PanelRoad.h"

#include <utility>

#include "Platform/Process/LinuxProcessRunner.h"
#include "Platform/Xdg/XdgSavedFiles.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoCompanion/PanelWindow.h"
#include "TarvoCompanion/Wiring/Browsers.h"
#include "TarvoCompanion/Wiring/ProgramFolders.h"

namespace tarvo {

std::shared_ptr<CookieJar> panelCookies(const UserEnvironment& environment) {
    const auto data = programData(environment);
    // With a data folder D, the cookies persist in D/panel-cookies.json; without one, the jar has
    // no file.
    if (data) return std::make_shared<CookieJar>(*data / "panel-cookies.json");
    return std::make_shared<CookieJar>();
}

std::shared_ptr<ChromiumPanelHost> panelWebView(std::shared_ptr<CookieJar> cookies, std::shared_ptr<Opener> opener,
                                                const UserEnvironment& environment) {
    const XdgSavedFiles::Places places = XdgSavedFiles::Places::fromEnvironment(environment);
    // The display is checked before the data folder, so a computer with neither logs only the
    // missing display.
    if (!places.hasDisplay) {
        PlainLog::write("tarvo: no display — the panel has no window, and its browser does not start");
        return nullptr;
    }
    const auto data = programData(environment);
    if (!data) {
        PlainLog::error("tarvo: neither XDG_DATA_HOME nor HOME names an absolute folder — the panel has no browser "
                        "profile and shows nothing");
        return nullptr;
    }
    // The browser's window takes the panel window's default size.
    const PanelWindow window;
    ChromiumPanelHost::Options options{.profileFolder = (*data / "panel-browser").string(),
                                       .browser = browserExecutable(environment),
                                       .window = std::pair(window.width, window.height)};
    auto files = std::make_shared<XdgSavedFiles>(places, std::make_shared<LinuxProcessRunner>(), std::move(opener));
    return std::make_shared<ChromiumPanelHost>(std::move(options), std::move(cookies), std::move(files));
}

} // namespace tarvo
