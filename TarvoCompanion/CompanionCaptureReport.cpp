/*
 * Copies the counters of a WhatsApp read into a report and turns the report into JSON, both by
 * walking one table of member pointers. Each row pairs a wire name with the report's field and the
 * read's field, so a new counter needs one new row plus the array size given in both the header
 * and here.
 */
#include "TarvoCompanion/CompanionCaptureReport.h"

#include "TarvoCore/WhatsApp/Stage.h"

namespace tarvo {

using Read = WhatsAppWeb::ReadResult;
using Report = CompanionCaptureReport;

const std::array<Report::Counter, 13> Report::counters{{
    {"chatsInList", &Report::chatsInList, &Read::chatsInList},
    {"changedChats", &Report::changedChats, &Read::changedChats},
    {"openedChats", &Report::openedChats, &Read::openedChats},
    {"unopenableChats", &Report::unopenableChats, &Read::unopenableChats},
    {"rowsWithoutTarget", &Report::rowsWithoutTarget, &Read::rowsWithoutTarget},
    {"noPressTarget", &Report::noPressTarget, &Read::noPressTarget},
    {"neverSelected", &Report::neverSelected, &Read::neverSelected},
    {"openedEmpty", &Report::openedEmpty, &Read::openedEmpty},
    {"raced", &Report::raced, &Read::raced},
    {"nonConversationRows", &Report::nonConversationRows, &Read::nonConversationRows},
    {"rowsWithoutChatId", &Report::rowsWithoutChatId, &Read::rowsWithoutChatId},
    {"sharedKeyRows", &Report::sharedKeyRows, &Read::sharedKeyRows},
    {"skipped", &Report::skipped, &Read::skipped},
}};

Report Report::of(const Read& read) {
    Report report;
    // Each row copies one field through its member pointers; a report field with no row in the
    // table keeps its default of 0.
    for (const Counter& counter : counters) report.*counter.kept = read.*counter.read;
    // A read with no stage leaves stage empty, which wire() then sends as null.
    if (read.stage) report.stage = std::string(WhatsAppWeb::name(*read.stage));
    return report;
}

Json Report::wire() const {
    Json object = Json::object();
    for (const Counter& counter : counters) object[std::string(counter.name)] = this->*counter.kept;
    object["stage"] = stage ? Json(*stage) : Json(nullptr);
    return object;
}

} // namespace tarvo
