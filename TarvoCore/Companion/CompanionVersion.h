#pragma once

#include <cstdint>
#include <string>

#include "TarvoClient/ClientIdentity.h"
#include "TarvoCore/Companion/CompanionVersionNumbers.h"
#include "TarvoCore/Ports/ComputerName.h"

namespace tarvo {

// Which release of the companion runs, and how this computer introduces itself to the service.
class CompanionVersion {
public:
    static constexpr const char* version = companionVersionNumbers::version;
    static constexpr std::int64_t build = companionVersionNumbers::build;

    // The computer's name as `computer` gives it now, or "Mac" when it gives none or there is no
    // `computer`.
    static std::string deviceName(const ComputerName* computer);
    static ClientIdentity identity(const ComputerName* computer);
};

} // namespace tarvo
