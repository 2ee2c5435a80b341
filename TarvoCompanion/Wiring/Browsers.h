#pragma once

#include <memory>
#include <string>

#include "TarvoBase/UserEnvironment.h"
#include "TarvoCore/Ports/BrowserLocator.h"

namespace tarvo {

// The system's Chromium, unless the environment names another.
std::string browserExecutable(const UserEnvironment& environment);

// The browsers installed on this desktop and its default one.
std::shared_ptr<BrowserLocator> browserLocator(const UserEnvironment& environment);

} // namespace tarvo
