#pragma once

#include <memory>
#include <string>

#include "Platform/Readings/LinuxOperatorReadings.h"
#include "Platform/X11/X11EventConnection.h"
#include "TarvoBase/SettingsStore.h"
#include "TarvoBase/UserEnvironment.h"
#include "TarvoCompanion/Operator/LiveOperatorLink.h"
#include "TarvoCore/Operator/Readiness/MacSystemCalls.h"

namespace tarvo {

// The operator link over this desktop. The bar and the stop key are the desktop's, over the
// companion's own X connection (nothing without a display: the bar is then never shown, so every
// step is refused with its sentence). The running apps, finding and opening them, and the screen
// are the desktop's, each on a connection of its own (without a display nothing runs and no
// screen is connected); so are the reader and the hands, which take finding and opening apps
// from the same finder. Every one of them opens its display again when the display went away
// and came back. The readiness is the caller's: the program's permissions, a test's own.
class DesktopOperator {
public:
    struct Inputs {
        std::shared_ptr<SettingsStore> settings;
        LiveOperatorLink::Readiness readiness;
        std::shared_ptr<const MacSystemCalls> system;
        // Also asked, before each act, whether the accessibility bus answers and the X server
        // takes synthetic input.
        std::shared_ptr<LinuxOperatorReadings> readings;
        // The companion's own connection to the display, opened again when the display comes
        // back; null without a display.
        std::shared_ptr<X11EventConnection> desktopEvents;
        // The program's own file, which reads documents in a child of its own.
        std::string executable;
        // Where the desktop's applications, programs, display and buses are.
        UserEnvironment environment;
    };

    static std::shared_ptr<LiveOperatorLink> link(Inputs inputs);
};

} // namespace tarvo
