#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarvo::testing {

// Compiled message catalogues (".mo" files) as gettext writes them, for the press gate's tests.
struct MessageCatalogFile {
    // One message: its original as the file keys it (a context before "\x04", a plural original
    // after "\0") and its translations, each plural form after "\0".
    struct Message {
        std::string original;
        std::string translated;
    };

    // The catalogue of the messages, sorted as gettext writes them, in the byte order of the
    // computer or the other.
    static std::string bytes(std::vector<Message> messages, bool swapped = false) {
        messages.push_back({"", "Content-Type: text/plain; charset=UTF-8\n"});
        std::ranges::sort(messages, {}, &Message::original);
        std::string out;
        const auto word = [&](std::uint32_t value) {
            if (swapped) value = __builtin_bswap32(value);
            out.append(reinterpret_cast<const char*>(&value), sizeof value);
        };
        const auto count = static_cast<std::uint32_t>(messages.size());
        const std::uint32_t originals = 28;
        const std::uint32_t translations = originals + 8 * count;
        const std::uint32_t strings = translations + 8 * count;
        word(0x950412de);
        // Revision, count, the two tables, and an empty hash table.
        for (const std::uint32_t value : {0U, count, originals, translations, 0U, strings}) word(value);
        std::string text;
        std::vector<std::uint32_t> tables;
        for (const auto member : {&Message::original, &Message::translated}) {
            for (const Message& message : messages) {
                const std::string& written = message.*member;
                tables.push_back(static_cast<std::uint32_t>(written.size()));
                tables.push_back(strings + static_cast<std::uint32_t>(text.size()));
                text.append(written).push_back('\0');
            }
        }
        for (const std::uint32_t value : tables) word(value);
        return out + text;
    }

    static void write(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

} // namespace tarvo::testing
