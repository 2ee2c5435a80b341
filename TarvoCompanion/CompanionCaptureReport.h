#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TarvoBase/Json.h"
#include "TarvoCore/WhatsApp/ReadResult.h"

namespace tarvo {

// The counters of the last WhatsApp read, which every heartbeat carries to the service.
struct CompanionCaptureReport {
    std::int64_t chatsInList = 0;
    std::int64_t changedChats = 0;
    std::int64_t openedChats = 0;
    std::int64_t unopenableChats = 0;
    std::int64_t rowsWithoutTarget = 0;
    std::int64_t noPressTarget = 0;
    std::int64_t neverSelected = 0;
    std::int64_t openedEmpty = 0;
    std::int64_t raced = 0;
    std::int64_t nonConversationRows = 0;
    std::int64_t rowsWithoutChatId = 0;
    std::int64_t sharedKeyRows = 0;
    std::int64_t skipped = 0;
    std::optional<std::string> stage;

    // Each counter: its name on the wire, where the report keeps it and where the read has it.
    struct Counter {
        std::string_view name;
        std::int64_t CompanionCaptureReport::*kept;
        std::int64_t WhatsAppWeb::ReadResult::*read;
    };
    static const std::array<Counter, 13> counters;

    // The read's counters and the name of its stage.
    static CompanionCaptureReport of(const WhatsAppWeb::ReadResult& read);

    // Every counter under its own name, and "stage" (null when there is none): 14 members.
    Json wire() const;

    bool operator==(const CompanionCaptureReport&) const = default;
};

} // namespace tarvo
