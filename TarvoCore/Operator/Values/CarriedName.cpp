/*
 * Valid UTF-8 passes through unchanged. Otherwise each stray byte and each '%' becomes an
 * upper-case %XX escape. raw undoes this only when the result carries back to exactly the same
 * text through of, so an ordinary name that merely holds '%' comes back as it is.
 */
#include "TarvoCore/Operator/Values/CarriedName.h"

#include <optional>

#include "TarvoBase/Text.h"

namespace tarvo {
namespace {

constexpr std::string_view hexDigits = "0123456789ABCDEF";

std::optional<unsigned> hexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return std::nullopt;
}

// The length of the UTF-8 character at the start of `text`, 0 when none starts there.
std::size_t characterAt(std::string_view text) {
    // Lengths 1 to 4 are tried in turn and the first whole UTF-8 prefix is taken. A lead byte
    // without its continuation bytes gives 0.
    for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
        if (Text::isWellFormedUtf8(text.substr(0, length))) return length;
    }
    return 0;
}

// Upper-case hex, high nibble first: byte 0xE9 gives "%E9" and '%' gives "%25".
void escape(std::string& into, unsigned char byte) {
    into.push_back('%');
    into.push_back(hexDigits[byte >> 4]);
    into.push_back(hexDigits[byte & 0xF]);
}

} // namespace

std::string CarriedName::of(std::string_view raw) {
    if (Text::isWellFormedUtf8(raw)) return std::string(raw);
    std::string carried;
    while (!raw.empty()) {
        const std::size_t length = characterAt(raw);
        // A byte that starts no character, and every '%', is escaped one byte at a time; whole
        // characters are copied as they are.
        if (length == 0 || raw.front() == '%') {
            escape(carried, static_cast<unsigned char>(raw.front()));
            raw.remove_prefix(1);
            continue;
        }
        carried.append(raw.substr(0, length));
        raw.remove_prefix(length);
    }
    return carried;
}

std::string CarriedName::raw(std::string_view carried) {
    // With no '%' there is nothing to decode.
    if (carried.find('%') == std::string_view::npos) return std::string(carried);
    std::string decoded;
    for (std::size_t i = 0; i < carried.size(); ++i) {
        // Only escapes of '%' or of bytes 0x80 and up are decoded. "%41" stays as three
        // characters, since of never writes a plain ASCII byte that way.
        const auto high = i + 2 < carried.size() && carried[i] == '%' ? hexValue(carried[i + 1]) : std::nullopt;
        const auto low = high ? hexValue(carried[i + 2]) : std::nullopt;
        const unsigned byte = high && low ? (*high << 4) | *low : 0;
        if (low && (byte == '%' || byte >= 0x80)) {
            decoded.push_back(static_cast<char>(byte));
            i += 2;
        } else {
            decoded.push_back(carried[i]);
        }
    }
    // Only a name that is not UTF-8 is ever carried in this form.
    if (Text::isWellFormedUtf8(decoded) || of(decoded) != carried) return std::string(carried);
    return decoded;
}

} // namespace tarvo
