/*
 * Maps a Mac's marketing name or model identifier to one of seven coarse kinds, and each kind to
 * its wire code and its laptop flag. The name is lowercased and matched against the name prefixes.
 * Failing that, the identifier is matched case-sensitively against prefixes that must be followed
 * by a digit. The first match wins.
 */
#include "TarvoCore/Operator/Readiness/MacKind.h"

#include <utility>

#include "TarvoBase/Text.h"

namespace tarvo {
namespace {

using Prefix = std::pair<std::string_view, MacKind::Case>;

// Order matters here: "macbook pro" and "macbook air" must come before "macbook", or every MacBook
// Pro name would match the plain "macbook" prefix first.
constexpr std::array<Prefix, 7> namePrefixes{{
    {"mac mini", MacKind::macMini},
    {"mac studio", MacKind::macStudio},
    {"mac pro", MacKind::macPro},
    {"imac", MacKind::iMac},
    {"macbook pro", MacKind::macBookPro},
    {"macbook air", MacKind::macBookAir},
    {"macbook", MacKind::macBook},
}};

constexpr std::array<Prefix, 8> identifierPrefixes{{
    {"Macmini", MacKind::macMini},
    {"MacStudio", MacKind::macStudio},
    {"MacPro", MacKind::macPro},
    {"iMacPro", MacKind::iMac},
    {"iMac", MacKind::iMac},
    {"MacBookPro", MacKind::macBookPro},
    {"MacBookAir", MacKind::macBookAir},
    {"MacBook", MacKind::macBook},
}};

// A prefix counts only when it ends on a character boundary: "iMac" does not begin
// "iMa" followed by a combining mark on its "c".
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix) && Text::graphemePrefix(text, Text::graphemeCount(prefix)) == prefix;
}

std::optional<MacKind> fromName(std::string_view name) {
    const std::string lowered = Text::lowercased(name);
    for (const auto& [prefix, kind] : namePrefixes) {
        if (startsWith(lowered, prefix)) return kind;
    }
    return std::nullopt;
}

std::optional<MacKind> fromIdentifier(std::string_view identifier) {
    for (const auto& [prefix, kind] : identifierPrefixes) {
        if (!startsWith(identifier, prefix)) continue;
        // Only the first character after the prefix is checked. "Macmini9,1" leaves "9" and gives
        // macMini. A prefix that is followed by a letter, or by nothing, is skipped, and the next
        // prefix is tried.
        const auto rest = Text::graphemePrefix(identifier.substr(prefix.size()), 1);
        if (!rest.empty() && Text::isNumericCharacter(rest)) return kind;
    }
    return std::nullopt;
}

} // namespace

std::string_view MacKind::rawValue() const {
    switch (value_) {
    case macMini: return "mac_mini";
    case macStudio: return "mac_studio";
    case macPro: return "mac_pro";
    case iMac: return "imac";
    case macBookPro: return "macbook_pro";
    case macBookAir: return "macbook_air";
    case macBook: return "macbook";
    }
    return {};
}

bool MacKind::isLaptop() const { return value_ == macBookPro || value_ == macBookAir || value_ == macBook; }

std::optional<MacKind> MacKind::from(const std::optional<std::string>& modelName,
                                     const std::optional<std::string>& hardwareModel) {
    // A name that names no kind does not end the search; it falls through to the identifier.
    if (modelName) {
        const std::string name = Text::trimmingWhitespaceAndNewlines(*modelName);
        if (!name.empty()) {
            if (auto kind = fromName(name)) return kind;
        }
    }
    if (hardwareModel) {
        const std::string identifier = Text::trimmingWhitespaceAndNewlines(*hardwareModel);
        // A present identifier that matches no prefix gives nothing, the same as an absent one.
        if (!identifier.empty()) return fromIdentifier(identifier);
    }
    return std::nullopt;
}

} // namespace tarvo
