#pragma once

#include <string>
#include <vector>

#include "TarvoCompanion/Extension/SafariSwitch.h"

namespace tarvo {

// What this computer does not have, so that the start-up line and `status` name all of it.
std::vector<std::string> simulatedHere(bool hostsWhatsApp, bool tray, bool notices, bool hasWindows,
                                       const SafariSwitch& extension);

} // namespace tarvo
