/*
 * Reads and writes the switch as a JSON boolean under key in the given settings store.
 */
#include "TarvoCore/Operator/Switch/OperatorSwitch.h"

namespace tarvo {

bool OperatorSwitch::isOn(const SettingsStore& in) { return in.isTrue(key); }

void OperatorSwitch::set(bool on, SettingsStore& in) { in.set(Json(on), key); }

} // namespace tarvo
