/*
 * Makes the desktop's tray and notification service at start and says which of them came up. The
 * constructor installs the tray icons when a user icon folder resolves, then makes the tray and
 * the notification center; either may be null afterwards. `notificationCenter()` and `line()` only
 * read what the constructor left.
 */
#include "TarvoCompanion/Wiring/DesktopSide.h"

#include <optional>
#include <system_error>

#include "TarvoBase/PlainLog.h"
#include "TarvoBase/PrivateFolder.h"
#include "TarvoCompanion/Menu/MenuIcons.h"
#include "TarvoCompanion/Ports/LoggingNotificationCenter.h"

namespace tarvo {

DesktopSide::DesktopSide(const UserEnvironment& environment) {
    const auto icons = MenuIcons::userFolder(environment.dataHome.c_str(), environment.home.c_str());
    // With no icon folder the tray is still made, with an empty theme path.
    if (icons) {
        try {
            MenuIcons::install(*icons);
        } catch (const std::system_error& failure) {
            PlainLog::error("tarvo: could not put the tray's icons into " + icons->string() + ": " + failure.what());
        } catch (const PrivateFolder::Unsafe& unsafe) {
            PlainLog::error(std::string("tarvo: did not put the tray's icons anywhere — ") + unsafe.what());
        }
    }
    tray = MenuTray::make(
        {.badge = badge, .iconThemePath = icons ? icons->string() : std::string(), .busAddress = std::nullopt});
    notices = DesktopNotificationCenter::make(std::string(MenuIcons::appIconName), std::nullopt);
    // Without a session bus neither could be made: the desktop's line says that once.
    if (!tray && notices) PlainLog::write(MenuTray::noTrayLine());
}

std::shared_ptr<NotificationCenter> DesktopSide::notificationCenter() const {
    if (notices) return notices;
    // With no notification service, notices go to a logging center, a new one on each call.
    return std::make_shared<LoggingNotificationCenter>();
}

std::string DesktopSide::line() const {
    // This branch means no tray and no notices, since `sessionBus()` checks only those two.
    if (!sessionBus()) {
        return "tarvo: on this desktop: no session bus, so no tray and no notification service — the menu is at "
               "`tarvo-companion menu`, and each notice is logged";
    }
    return std::string("tarvo: on this desktop: ") +
           (trayShown() ? "the menu and the badge in the tray" : "no tray") + ", " +
           (noticesShown() ? "notices through " + *notices->serverAtStart() : "no notification service");
}

} // namespace tarvo
