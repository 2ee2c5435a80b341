#pragma once

#include "Platform/X11/X11OperatorBarSurface.h"

namespace tarvo {

// The desktop's colour scheme for the operating bar as the settings portal on the session bus says
// it: read as the bar shows and hides, and heard on a thread of its own while the bar's window is
// there. Light wherever there is no bus or no portal.
class DesktopColourScheme {
public:
    static X11OperatorBarSurface::ColourScheme ofThePortal();
};

} // namespace tarvo
