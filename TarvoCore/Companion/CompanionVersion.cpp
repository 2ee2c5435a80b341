#include "TarvoCore/Companion/CompanionVersion.h"

namespace tarvo {

std::string CompanionVersion::deviceName(const ComputerName* computer) {
    auto name = computer ? computer->current() : std::nullopt;
    return name ? *name : "Mac";
}

ClientIdentity CompanionVersion::identity(const ComputerName* computer) {
    return ClientIdentity{"macos", build, version, deviceName(computer), std::nullopt};
}

} // namespace tarvo
