#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// One compiled gettext message catalogue (a ".mo" file) as the desktop installs it: each message's
// English originals beside their translations, as views into the catalogue's bytes, which it keeps
// where a move leaves them.
class MessageCatalog {
public:
    struct Message {
        // The original and, for a message with plural forms, its plural original; the context a
        // message may carry before them is left out.
        std::vector<std::string_view> originals;
        // Each plural form on its own.
        std::vector<std::string_view> translations;
        // The whole original as the file holds it, context and plural included: the same bytes
        // stand for the same message in every language's catalogue.
        std::string_view key;
    };

    // The catalogue in `bytes`, or none where they are no catalogue: a wrong magic number or
    // revision, or a table or a string that reaches past the end. Every count and offset is
    // measured against the bytes before anything is made for it.
    static std::optional<MessageCatalog> parse(std::string bytes);

    // The messages, the header (the translation of the empty original) left out.
    const std::vector<Message>& messages() const { return messages_; }

private:
    MessageCatalog() = default;
    bool read();
    bool holdsTable(std::uint32_t table, std::uint32_t count) const;
    std::optional<std::uint32_t> word(std::size_t at) const;
    std::optional<std::string_view> string(std::uint32_t table, std::uint32_t index) const;

    std::unique_ptr<const std::string> bytes_;
    bool swapped_ = false;
    std::vector<Message> messages_;
};

} // namespace tarvo
