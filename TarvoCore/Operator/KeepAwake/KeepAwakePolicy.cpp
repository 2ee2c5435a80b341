/*
 * Decides whether to hold the computer awake, and for which reason.
 */
#include "TarvoCore/Operator/KeepAwake/KeepAwakePolicy.h"

namespace tarvo {

std::optional<KeepAwakeReason> KeepAwakePolicy::wanted(bool settingOn, bool switchOn, bool signedIn,
                                                       std::optional<bool> acPower, bool runLive) {
    // Comparing with true also rejects an unknown power source. A live run outranks plain
    // reachability.
    if (!settingOn || !switchOn || !signedIn || acPower != true) return std::nullopt;
    return runLive ? KeepAwakeReason::runLive : KeepAwakeReason::reachable;
}

} // namespace tarvo
