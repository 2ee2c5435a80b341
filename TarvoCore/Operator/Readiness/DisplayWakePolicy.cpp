/*
 * True only when all four conditions hold; a step of class `files` never wakes the display.
 */
#include "TarvoCore/Operator/Readiness/DisplayWakePolicy.h"

namespace tarvo {

bool DisplayWakePolicy::shouldWake(MacCapabilityClass klass, std::optional<bool> displayAsleep,
                                   bool unlockedAtScreen, bool keepAwakeOn) {
    return keepAwakeOn && displayAsleep == true && unlockedAtScreen && klass != MacCapabilityClass::files;
}

} // namespace tarvo
