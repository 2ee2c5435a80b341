/*
 * Parses a compiled message catalogue kept in one owned heap buffer. parse moves the bytes into
 * that buffer, and read checks the header and walks the two string tables. Every Message holds
 * views into the buffer, so the views stay valid for as long as the catalogue lives, moves
 * included. word and string do every bounds check against the buffer's size.
 */
#include "TarvoCore/Operator/Acts/MessageCatalog.h"

#include <cstring>
#include <memory>
#include <utility>

namespace tarvo {
namespace {

constexpr std::uint32_t magic = 0x950412de;
// The same number with its four bytes reversed: seeing it means the file was written in the other
// byte order, so every later word is swapped.
constexpr std::uint32_t swappedMagic = 0xde120495;
constexpr char contextEnd = '\x04';
// A string's length and offset.
constexpr std::size_t tableEntry = 2 * sizeof(std::uint32_t);

// Splits at each NUL into plural forms. A text without a NUL is one form, and a trailing NUL adds
// an empty last form: "a\0" gives {"a", ""}.
std::vector<std::string_view> forms(std::string_view text) {
    std::vector<std::string_view> out;
    for (;;) {
        const auto end = text.find('\0');
        out.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return out;
        text.remove_prefix(end + 1);
    }
}

} // namespace

std::optional<MessageCatalog> MessageCatalog::parse(std::string bytes) {
    MessageCatalog catalog;
    catalog.bytes_ = std::make_unique<const std::string>(std::move(bytes));
    if (!catalog.read()) return std::nullopt;
    return catalog;
}

bool MessageCatalog::read() {
    const auto first = word(0);
    if (!first || (*first != magic && *first != swappedMagic)) return false;
    // Set before any further word call, because word consults it; the first word was read
    // unswapped and compared with both orders.
    swapped_ = *first == swappedMagic;
    const auto revision = word(4);
    const auto count = word(8);
    const auto originals = word(12);
    const auto translations = word(16);
    // Only the major revision changes the layout read here.
    if (!revision || (*revision >> 16) > 1 || !count || !originals || !translations) return false;
    // A header may claim any count: nothing is made for more entries than the file's bytes hold.
    if (!holdsTable(*originals, *count) || !holdsTable(*translations, *count)) return false;
    messages_.reserve(*count);
    for (std::uint32_t index = 0; index < *count; ++index) {
        const auto key = string(*originals, index);
        const auto translated = string(*translations, index);
        if (!key || !translated) return false;
        // The empty original is the catalogue's header, not a message.
        if (key->empty()) continue;
        const auto context = key->find(contextEnd);
        // The context ends at the first 0x04 byte: "menu\x04Open" keeps "Open" as the original,
        // while key keeps all of it.
        const std::string_view original = context == std::string_view::npos ? *key : key->substr(context + 1);
        messages_.push_back(Message{forms(original), forms(*translated), *key});
    }
    return true;
}

bool MessageCatalog::holdsTable(std::uint32_t table, std::uint32_t count) const {
    // Subtracts before dividing, so nothing can overflow: a table at offset 100 in a 116-byte file
    // holds (116 - 100) / 8 = 2 entries.
    return table <= bytes_->size() && (bytes_->size() - table) / tableEntry >= count;
}

std::optional<std::uint32_t> MessageCatalog::word(std::size_t at) const {
    // Compares at with the size first, so the subtraction cannot wrap; four bytes must remain from
    // at.
    if (at > bytes_->size() || bytes_->size() - at < sizeof(std::uint32_t)) return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, bytes_->data() + at, sizeof value);
    return swapped_ ? __builtin_bswap32(value) : value;
}

std::optional<std::string_view> MessageCatalog::string(std::uint32_t table, std::uint32_t index) const {
    // holdsTable has already bounded every index reaching here, so entry + 8 stays within the
    // buffer.
    const std::size_t entry = std::size_t{table} + tableEntry * index;
    const auto length = word(entry);
    const auto offset = word(entry + 4);
    // Each string is followed by a NUL that its length leaves out.
    if (!length || !offset || *offset > bytes_->size() || bytes_->size() - *offset <= *length) return std::nullopt;
    return std::string_view(*bytes_).substr(*offset, *length);
}

} // namespace tarvo
