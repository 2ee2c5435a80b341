#pragma once

#include "TarvoCore/Ports/ColourScheme.h"

namespace tarvo {

// The desktop's colour scheme as the settings portal on the session bus says it, for the operating
// bar and the windows' toolkit alike: read when asked, and each watch heard on a thread of its
// own. Light wherever there is no bus or no portal.
class DesktopColourScheme {
public:
    static ColourScheme ofThePortal();
};

} // namespace tarvo
