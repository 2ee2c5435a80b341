#pragma once

#include "Platform/AtSpi/AXUISource.h"
#include "TarvoBase/Json.h"
#include "TarvoCore/Operator/Accessibility/AXSnapshot.h"
#include "TarvoCore/Operator/Acts/ActTarget.h"

namespace tarvo {

// A read and an element's description as the accessibility process hands them to the companion.
// A member left out is a value the reading did not give; reading back throws `Json::exception`
// for anything else than what writing made.
struct AccessibilityWire {
    static Json snapshot(const AXSnapshot& snapshot);
    static AXSnapshot snapshot(const Json& wire);
    static Json target(const ActTarget& target);
    static ActTarget target(const Json& wire);
    static Json pressing(const AXUISource::Pressing& pressing);
    static AXUISource::Pressing pressing(const Json& wire);
};

} // namespace tarvo
