#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::WhatsAppWeb {

// The message rows of one opened conversation that came before the newest rows a pass reads of
// it, and so were not read.
struct LeftOutRows {
    std::optional<std::string> chatKey{};
    std::optional<std::string> conversationRef{};
    std::string title{};
    // Their ids, oldest first.
    std::vector<std::string> olderIds{};
    // The oldest row that was read, when it has an id.
    std::optional<std::string> oldestReadId{};
    // How many rows the pass read of the conversation.
    std::int64_t readCount = 0;
    // How many of them were never posted; all of them until the sent messages have been asked.
    std::int64_t unposted = 0;

    bool operator==(const LeftOutRows&) const = default;
};

} // namespace tarvo::WhatsAppWeb
