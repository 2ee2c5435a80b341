/*
 * Reads and writes the keep-awake switch, with a default chosen by the kind of computer.
 */
#include "TarvoCore/Operator/KeepAwake/KeepAwakeSetting.h"

namespace tarvo {

bool KeepAwakeSetting::isOn(const SettingsStore& in, std::optional<bool> isLaptop) {
    // A stored value of any other JSON type is ignored, as if the switch were unset.
    if (const auto stored = in.object(key); stored && stored->is_boolean()) return stored->get<bool>();
    return defaultValue(isLaptop);
}

bool KeepAwakeSetting::defaultValue(std::optional<bool> isLaptop) { return isLaptop == false; }

void KeepAwakeSetting::set(bool on, SettingsStore& in) { in.set(Json(on), key); }

} // namespace tarvo
