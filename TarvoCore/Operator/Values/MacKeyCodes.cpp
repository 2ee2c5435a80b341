/*
 * Looks up key codes and modifier flags by name in tables of name-value pairs, and recognises the
 * stop key combination.
 */
#include "TarvoCore/Operator/Values/MacKeyCodes.h"

#include <algorithm>

namespace tarvo {

namespace {

// A linear search on each pair's first element; nothing when the key is absent.
std::optional<std::uint16_t> lookUp(const auto& table, std::string_view key) {
    const auto* found = std::ranges::find(table, key, &MacKeyCodes::Code::first);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

} // namespace

std::optional<std::uint16_t> MacKeyCodes::code(std::string_view key) {
    // Named keys are tried before single characters, so a name found in both tables takes the
    // named code.
    if (auto found = lookUp(named, key)) return found;
    return lookUp(characters, key);
}

std::uint64_t MacKeyCodes::flags(const std::vector<std::string>& modifiers) {
    std::uint64_t bits = 0;
    for (const std::string& modifier : modifiers) {
        const auto* found = std::ranges::find(modifierFlags, modifier, &Flag::first);
        // Unknown modifier names are ignored, and a repeated name only sets the same bit again.
        if (found != modifierFlags.end()) bits |= found->second;
    }
    return bits;
}

bool MacKeyCodes::isStopKeys(std::uint16_t code, const std::vector<std::string>& modifiers) {
    const auto has = [&](std::string_view name) { return std::ranges::find(modifiers, name) != modifiers.end(); };
    // Needs the period key with control, option and command all present; any other modifiers in
    // the list don't change the result.
    return code == periodCode && has("control") && has("option") && has("command");
}

} // namespace tarvo
