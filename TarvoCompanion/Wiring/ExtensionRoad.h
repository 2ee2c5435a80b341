#pragma once

#include "TarvoBase/UserEnvironment.h"

namespace tarvo {

// The browser starts the extension's handler only when its host manifest is in the browser's
// folder; the copy there is brought up to date with the build's at every start.
void installExtensionHost(const UserEnvironment& environment);

} // namespace tarvo
