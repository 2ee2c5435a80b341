/*
 * Checks how the counters of a WhatsApp read map to the JSON a capture report sends on the wire.
 */
#include <gtest/gtest.h>

#include "TarvoCompanion/CompanionCaptureReport.h"

namespace tarvo {
namespace {

// Each counter of a read reaches the wire under its own name, none under another's.
TEST(CompanionCaptureReport, EachCounterOfTheReadReachesTheWireUnderItsOwnName) {
    // Each counter gets a distinct value, so a swapped field shows. rowsSeen is set to 99 but is
    // absent from the expected JSON, so it does not reach the wire.
    const WhatsAppWeb::ReadResult read{
        .stage = WhatsAppWeb::Stage::read,
        .skipped = 13,
        .chatsInList = 1,
        .changedChats = 2,
        .openedChats = 3,
        .unopenableChats = 4,
        .noPressTarget = 6,
        .neverSelected = 7,
        .openedEmpty = 8,
        .raced = 9,
        .rowsSeen = 99,
        .rowsWithoutTarget = 5,
        .sharedKeyRows = 12,
        .nonConversationRows = 10,
        .rowsWithoutChatId = 11,
    };
    const Json expected{{"chatsInList", 1},         {"changedChats", 2},       {"openedChats", 3},
                        {"unopenableChats", 4},     {"rowsWithoutTarget", 5},  {"noPressTarget", 6},
                        {"neverSelected", 7},       {"openedEmpty", 8},        {"raced", 9},
                        {"nonConversationRows", 10}, {"rowsWithoutChatId", 11}, {"sharedKeyRows", 12},
                        {"skipped", 13},            {"stage", "read"}};
    EXPECT_EQ(CompanionCaptureReport::of(read).wire(), expected);
    // A default read result puts no stage value on the wire; the lookup finds null.
    EXPECT_EQ(CompanionCaptureReport::of(WhatsAppWeb::ReadResult{}).wire()["stage"], nullptr);
}

} // namespace
} // namespace tarvo
