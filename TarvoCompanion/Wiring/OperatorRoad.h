#pragma once

#include <memory>
#include <string>

#include "Platform/X11/X11EventConnection.h"
#include "TarvoBase/SettingsStore.h"
#include "TarvoBase/UserEnvironment.h"
#include "TarvoCompanion/Operator/LiveOperatorLink.h"
#include "TarvoCompanion/Operator/OperatorPermissions.h"

namespace tarvo {

// The operator's road: its link to the service over this desktop, and the permissions it runs
// under. The link reads the permissions, which tell the link of every change of the switches.
struct OperatorRoad {
    std::shared_ptr<LiveOperatorLink> link;
    std::shared_ptr<OperatorPermissions> permissions;
};

OperatorRoad operatorRoad(std::shared_ptr<SettingsStore> defaults, const std::string& executable,
                          std::shared_ptr<X11EventConnection> desktopEvents, const UserEnvironment& environment);

} // namespace tarvo
