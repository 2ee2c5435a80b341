#include "TarvoBase/LogText.h"

#include <fmt/format.h>

namespace tarvo {
namespace {

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

// The length of the UTF-8 sequence at `at` that must be escaped, or 0: a C1 control (U+0080 to
// U+009F) or a line or paragraph separator.
std::size_t escapedSequence(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t offset) {
        return at + offset < text.size() ? static_cast<unsigned char>(text[at + offset]) : 0;
    };
    if (byte(0) == 0xc2 && byte(1) >= 0x80 && byte(1) <= 0x9f) return 2;
    if (byte(0) == 0xe2 && byte(1) == 0x80 && (byte(2) == 0xa8 || byte(2) == 0xa9)) return 3;
    return 0;
}

bool needsEscape(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (isControl(static_cast<unsigned char>(text[at])) || escapedSequence(text, at) > 0) return true;
    }
    return false;
}

void appendControl(std::string& out, unsigned char byte) {
    switch (byte) {
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default: out += fmt::format("\\x{:02x}", byte);
    }
}

} // namespace

std::string LogText::oneLine(std::string_view text) {
    if (!needsEscape(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t sequence = escapedSequence(text, at);
        if (sequence == 2) {
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[at + 1]));
        } else if (sequence == 3) {
            out += text[at + 2] == '\xa8' ? "\\u2028" : "\\u2029";
        } else if (isControl(byte)) {
            appendControl(out, byte);
        } else {
            out.push_back(text[at]);
        }
        at += sequence > 0 ? sequence : 1;
    }
    return out;
}

} // namespace tarvo
