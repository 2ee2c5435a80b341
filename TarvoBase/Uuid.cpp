/*
 * Makes, writes and reads 16-byte UUIDs. `random` fills the bytes from the random source, and
 * `fromRandom` stamps the version and variant bits. `text` writes hex pairs with dashes, and
 * `parse` checks the shape with `isWellFormed` before packing hex digits into bytes.
 */
#include "TarvoBase/Uuid.h"

#include "TarvoBase/RandomBytes.h"

namespace tarvo {
namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::uint8_t hexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    // Any byte that is not a digit or a-f is taken as A-F. Only `parse` calls it, after
    // `isWellFormed` has checked every digit.
    return static_cast<std::uint8_t>(c - 'A' + 10);
}

} // namespace

Uuid Uuid::random() {
    Bytes bytes{};
    fillWithRandomBytes(bytes);
    return fromRandom(bytes);
}

Uuid Uuid::fromRandom(Bytes bytes) {
    // The high nibble of byte 6 becomes 4, the version. For example, 0xFF becomes 0x4F.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // The top two bits of byte 8 become 10, the variant. For example, 0xFF becomes 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

std::string Uuid::text(const char* digits) const {
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 groups, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes_[i] >> 4]);
        out.push_back(digits[bytes_[i] & 0x0F]);
    }
    return out;
}

std::string Uuid::uppercased() const { return text("0123456789ABCDEF"); }

std::string Uuid::lowercased() const { return text("0123456789abcdef"); }

bool Uuid::isWellFormed(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !isHexDigit(text[i])) return false;
    }
    return true;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (!isWellFormed(text)) return std::nullopt;
    Bytes bytes{};
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '-') continue;
        // `next` counts hex digits, two per byte, high nibble first: "ab" sets 0x0A, then 0xAB.
        // The bytes are kept as written, version and variant bits included.
        bytes[next / 2] = static_cast<std::uint8_t>((bytes[next / 2] << 4) | hexValue(text[i]));
        ++next;
    }
    return Uuid(bytes);
}

} // namespace tarvo
