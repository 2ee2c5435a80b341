/*
 * Keeps the system's idle-sleep hold in step with whether a reason is given. The hold is taken
 * through `begin_`, given back through `end_`, and released when the object is destroyed.
 */
#include "TarvoCore/Operator/KeepAwake/IdleSleepHold.h"

#include <utility>

namespace tarvo {

IdleSleepHold::IdleSleepHold(Begin begin, End end) : begin_(std::move(begin)), end_(std::move(end)) {}

IdleSleepHold::~IdleSleepHold() {
    if (assertion_) end_(*assertion_);
}

void IdleSleepHold::hold(std::optional<KeepAwakeReason> reason) {
    reason_ = reason;
    // A refused begin leaves `assertion_` empty, so the next call with a reason tries again.
    if (reason && !assertion_) {
        assertion_ = begin_(name);
    } else if (!reason && assertion_) {
        // The hold is cleared before `end_` runs, so `isHeld` is already false by then.
        end_(*std::exchange(assertion_, std::nullopt));
    }
}

} // namespace tarvo
