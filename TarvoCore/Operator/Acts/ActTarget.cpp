/*
 * Names an act target by the spoken name ActPolicy gives, else its role, else "control", and asks
 * AXSnapshot whether it is secure.
 */
#include "TarvoCore/Operator/Acts/ActTarget.h"

#include "TarvoCore/Operator/Accessibility/AXSnapshot.h"
#include "TarvoCore/Operator/Acts/ActPolicy.h"

namespace tarvo {

std::string ActTarget::name() const {
    if (auto spoken = ActPolicy::spokenName(*this)) return *std::move(spoken);
    return role.value_or("control");
}

bool ActTarget::isSecure() const { return AXSnapshot::isSecure(role, subrole); }

} // namespace tarvo
