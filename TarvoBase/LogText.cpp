/*
 * Escapes text for one log line by decoding it with ICU's `U8_NEXT`, copying untouched runs in
 * bulk and building a new string only once a character needing escape is met.
 */
#include "TarvoBase/LogText.h"

#include <cstdint>

#include <fmt/format.h>
#include <unicode/utf8.h>

namespace tarvo {
namespace {

bool isControl(UChar32 c) { return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f); }

bool isSeparator(UChar32 c) { return c == 0x2028 || c == 0x2029; }

bool needsEscape(UChar32 c) { return c < 0 || isControl(c) || isSeparator(c); }

void appendEscaped(std::string& out, UChar32 c) {
    switch (c) {
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default: out += isSeparator(c) ? fmt::format("\\u{:04x}", c) : fmt::format("\\x{:02x}", c);
    }
}

} // namespace

std::string LogText::oneLine(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::string out;
    std::int32_t copied = 0;
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 c = 0;
        // `U8_NEXT` moves `at` past one code point, or past a malformed sequence, in which case it
        // sets `c` negative.
        U8_NEXT(bytes, at, length, c);
        if (!needsEscape(c)) continue;
        out.append(text.substr(copied, start - copied));
        if (c >= 0) {
            appendEscaped(out, c);
        } else {
            // Bytes that are not UTF-8 are written as bytes, so the line stays UTF-8.
            for (std::int32_t byte = start; byte < at; ++byte) out += fmt::format("\\x{:02x}", bytes[byte]);
        }
        copied = at;
    }
    // `copied` stays 0 only when nothing was escaped, so the input comes back unchanged.
    if (copied == 0) return std::string(text);
    return out.append(text.substr(copied));
}

} // namespace tarvo
