#pragma once

#include <memory>
#include <string>

#include "TarvoBase/UserEnvironment.h"
#include "TarvoCompanion/Arrivals/DesktopNotificationCenter.h"
#include "TarvoCompanion/Menu/MenuTray.h"
#include "TarvoCompanion/Ports/BadgeIndicator.h"
#include "TarvoCompanion/Ports/MemoryBadgeIndicator.h"
#include "TarvoCompanion/Ports/NotificationCenter.h"

namespace tarvo {

// The desktop's side of the menu, the badge and the notices, made before the companion so that
// the start-up lines say which of them are real: the tray item over the session bus with its icons
// in the user's hicolor theme, and the desktop's notification service.
struct DesktopSide {
    std::shared_ptr<BadgeIndicator> badge = std::make_shared<MemoryBadgeIndicator>();
    std::shared_ptr<MenuTray> tray;
    std::shared_ptr<DesktopNotificationCenter> notices;

    explicit DesktopSide(const UserEnvironment& environment);

    bool sessionBus() const { return tray || notices; }

    bool trayShown() const { return tray && tray->shownAtStart(); }
    bool noticesShown() const { return notices && notices->serverAtStart(); }
    std::shared_ptr<NotificationCenter> notificationCenter() const;
    // "tarvo: on this desktop: …", the tray and the notices as they are.
    std::string line() const;
};

} // namespace tarvo
