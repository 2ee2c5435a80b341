#pragma once

#include <vector>

#include "TarvoCompanion/Menu/MenuItem.h"
#include "TarvoCore/Companion/SafariSetup.h"

namespace tarvo {

// The menu's entry for the browser extension: nothing when it is not carried, else a divider
// and one button to its settings, titled with its "on" line once the browser says it is on.
struct SafariMenuItem {
    // `browser`: the browser the extension runs in.
    static std::vector<MenuItem> items(SafariSetup setup, std::string_view browser = "Safari");
};

} // namespace tarvo
