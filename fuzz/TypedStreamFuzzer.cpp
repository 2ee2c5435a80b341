#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "TarvoBase/Text.h"
#include "TarvoCore/Messages/ChatDatabase/ChatDatabase.h"

// Any bytes to the message-body reader (first byte even), or a well-formed body the target builds
// around the rest of the bytes (odd).
//
// A text read is well-formed UTF-8, not empty and no longer than the blob, and nothing is read
// past the blob's end (the blob is copied into a buffer of exactly its size, so such a read trips
// the address sanitizer); a body built around a text reads as exactly that text, whichever of
// the count's three widths carries its length.
namespace {

using namespace tarvo;
using fuzz::require;
using namespace std::string_view_literals;

// What the Messages app writes before the text and after it.
constexpr std::string_view head =
    "\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84\x12NSAttributedString\x00\x84\x84\x08NSObject\x00\x85\x92"
    "\x84\x84\x84\x08NSString\x01\x94\x84\x01+"sv;
constexpr std::string_view tail = "\x86\x84\x02iI\x01\x05\x92\x84\x84\x84\x0cNSDictionary\x00\x94\x84\x01i\x01\x92"sv;

// A count of the stream: one byte below 0x80, or 0x81 and two bytes, or 0x82 and four, little-endian.
std::string count(std::size_t value, int width) {
    if (width == 0 && value < 0x80) return std::string(1, static_cast<char>(value));
    if (width <= 1 && value <= 0xffff) {
        return std::string{'\x81', static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
    }
    std::string bytes = "\x82";
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((value >> shift) & 0xff));
    return bytes;
}

void readAny(std::span<const std::uint8_t> blob) {
    const std::optional<std::string> text = ChatDatabase::plainText(blob);
    if (!text) return;
    require(!text->empty() && text->size() <= blob.size());
    require(fuzz::wellFormedUtf8(*text));
}

void readBuilt(std::uint8_t width, std::string_view rest) {
    const std::string text = Text::wellFormed(rest);
    if (text.empty()) return;
    const std::string body = std::string(head) + count(text.size(), width % 3) + text + std::string(tail);
    const std::vector<std::uint8_t> blob(body.begin(), body.end());
    require(ChatDatabase::plainText(blob) == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        // A blob of exactly its size, read from where the choice ends.
        const std::vector<std::uint8_t> blob(data + 1, data + size);
        readAny(blob);
        return 0;
    }
    if (size < 2) return 0;
    readBuilt(data[1], fuzz::text(data + 2, size - 2));
    return 0;
}
