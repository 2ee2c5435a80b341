/*
 * Turns the JSON answer of the page's capture script into a ReadResult holding messages, counters,
 * chat lists, tag maps and left-out rows. readMessages parses the answer and hands each record of
 * "messages" to message, which takes a message's identity from parseDataId of its id or else from
 * "conv" and "fromMe", and its time, sender, title and attachment from further members. Each
 * reader of a member tolerates a missing or wrongly typed value: a counter becomes zero and an
 * optional field stays absent. A record that lacks what identifies it is counted as skipped
 * instead of failing the pass, while an answer that is not a JSON object yields only a note.
 */
#include "TarvoCore/WhatsApp/CapturedMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "TarvoBase/Base64.h"
#include "TarvoBase/JsonReader.h"
#include "TarvoBase/Text.h"
#include "TarvoCore/WhatsApp/DataId.h"
#include "TarvoCore/WhatsApp/PrePlainText.h"

namespace tarvo::WhatsAppWeb {
namespace {

using Date = std::chrono::system_clock::time_point;

// The note of a pass whose answer was not a JSON object; stage stays absent and every counter
// stays zero.
constexpr std::string_view unreadableNote =
    "WhatsApp Web returned nothing Tarvo could read — no messages were captured";
// Used as bytesNote when the record has no "bytes" object, or when that object yields no bytes and
// carries no "note" string.
constexpr std::string_view noVerdictNote =
    "the capture script returned no verdict about this file — that is a bug in Tarvo";

// The page's numbers are JavaScript doubles: only integers up to 2^53 are exact there, and keeping
// to them lets counters be added without overflow.
constexpr double largestExactInteger = 9007199254740992.0;
// The clock holds nanoseconds in 64 bits, up to the year 2262; a later time is no time at all.
constexpr double latestReadableSeconds = 9000000000.0;

// Null when the key is absent, so callers test for null before any type check.
const Json* member(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Accepts only finite whole numbers within ±2^53: 3.0 gives 3, while 3.5, NaN or 1e300 give
// absent. The bound keeps the cast to int64 from overflowing.
std::optional<std::int64_t> integer(const Json* value) {
    if (value == nullptr || !value->is_number()) return std::nullopt;
    const double number = value->get<double>();
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > largestExactInteger) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

// A missing or unreadable counter reads as zero, so the sums and copies in readMessages always
// have a value.
std::int64_t counter(const Json& object, std::string_view key) { return integer(member(object, key)).value_or(0); }

std::optional<std::string> string(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// Treats "" as absent, so an empty id, conversation, type or filename counts as not given.
std::optional<std::string> nonEmptyString(const Json& object, std::string_view key) {
    auto value = string(object, key);
    if (value && value->empty()) return std::nullopt;
    return value;
}

std::optional<bool> boolean(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

// A list the page builds from strings only; anything else in it is left out, not the whole list.
std::vector<std::string> strings(const Json* value) {
    std::vector<std::string> result;
    if (value == nullptr || !value->is_array()) return result;
    for (const auto& element : *value) {
        if (element.is_string()) result.push_back(element.get<std::string>());
    }
    return result;
}

std::vector<std::string> strings(const Json& object, std::string_view key) { return strings(member(object, key)); }

// Keeps only the chats whose value is an array. Non-string tags inside it are dropped by strings,
// and a list left empty still stays under its key.
std::map<std::string, std::vector<std::string>> tagLists(const Json& object, std::string_view key) {
    std::map<std::string, std::vector<std::string>> result;
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_object()) return result;
    for (const auto& [chatKey, tags] : value->items()) {
        if (tags.is_array()) result.emplace(chatKey, strings(&tags));
    }
    return result;
}

// Uses "t" as seconds since the epoch when it lies strictly between 0 and latestReadableSeconds.
// Otherwise the time comes from the record's place: with 10 records and "order" 7, the message is
// dated now minus 3 s. Order is clamped to 0..count, so a missing order gives now minus count
// seconds, and no record is dated after now.
Date sentAt(const Json& record, std::size_t recordCount, Date now) {
    const Json* t = member(record, "t");
    if (t != nullptr && t->is_number()) {
        const double seconds = t->get<double>();
        if (seconds > 0 && seconds < latestReadableSeconds) {
            return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
        }
    }
    const auto count = static_cast<std::int64_t>(recordCount);
    const auto order = std::clamp<std::int64_t>(counter(record, "order"), 0, count);
    return now - std::chrono::seconds(count - order);
}

// Absent for a non-object, an empty object, or a record missing a non-empty id or a string text;
// readMessages counts each absence as skipped.
std::optional<Message> message(const Json& record, std::size_t recordCount, Date now) {
    if (!record.is_object() || record.empty()) return std::nullopt;
    // An empty id or conversation names nothing: filed under it, the message would be a guess.
    const auto id = nonEmptyString(record, "id");
    auto text = string(record, "text");
    if (!id || !text) return std::nullopt;

    Message result;
    // When the id parses as a data id, its message id, conversation and direction win and "conv"
    // and "fromMe" are ignored. Otherwise both must be present, or the record is dropped.
    if (auto legacy = parseDataId(*id)) {
        result.externalId = std::move(legacy->messageId);
        result.conversationRef = std::move(legacy->conversationRef);
        result.isFromMe = legacy->isFromMe;
    } else {
        auto conversation = nonEmptyString(record, "conv");
        const auto fromMe = boolean(record, "fromMe");
        if (!conversation || !fromMe) return std::nullopt;
        result.externalId = *id;
        result.conversationRef = std::move(*conversation);
        result.isFromMe = *fromMe;
    }
    result.text = std::move(*text);
    result.sentAt = sentAt(record, recordCount, now);
    // A "pre" that parsePrePlainText cannot read leaves senderName absent.
    if (const auto pre = string(record, "pre")) {
        if (auto parsed = parsePrePlainText(*pre)) result.senderName = std::move(parsed->sender);
    }
    result.authorRef = string(record, "author");
    // A title of only whitespace leaves conversationTitle absent.
    if (const auto title = string(record, "title")) {
        auto trimmed = Text::trimmingWhitespaceAndNewlines(*title);
        if (!trimmed.empty()) result.conversationTitle = std::move(trimmed);
    }
    // The attachment's id is built from externalId, so this must come after externalId is set.
    if (auto file = attachment(record, result.externalId)) result.attachments.push_back(std::move(*file));
    result.chatKey = string(record, "chat");
    result.peeked = boolean(record, "peek").value_or(false);
    return result;
}

// Builds one LeftOutRows per object in "leftOut" and skips non-objects. A chat whose "older" holds
// no strings is dropped, since unposted starts as the count of those ids and would be zero.
std::vector<LeftOutRows> leftOut(const Json& answer) {
    std::vector<LeftOutRows> result;
    const Json* chats = member(answer, "leftOut");
    if (chats == nullptr || !chats->is_array()) return result;
    for (const Json& chat : *chats) {
        if (!chat.is_object()) continue;
        LeftOutRows rows;
        rows.chatKey = string(chat, "chat");
        rows.conversationRef = nonEmptyString(chat, "conv");
        // A missing title becomes an empty string.
        rows.title = Text::trimmingWhitespaceAndNewlines(string(chat, "title").value_or(std::string()));
        rows.olderIds = strings(chat, "older");
        rows.oldestReadId = nonEmptyString(chat, "firstRead");
        rows.readCount = counter(chat, "read");
        rows.unposted = static_cast<std::int64_t>(rows.olderIds.size());
        if (rows.unposted > 0) result.push_back(std::move(rows));
    }
    return result;
}

ReadResult unreadableAnswer() {
    ReadResult result;
    result.note = std::string(unreadableNote);
    return result;
}

} // namespace

// Absent unless the record has a "media" object with a non-empty "type". The bytes come from the
// record's own "bytes" object, not from "media".
std::optional<Attachment> attachment(const Json& record, std::string_view messageId) {
    const Json* media = member(record, "media");
    if (media == nullptr || !media->is_object()) return std::nullopt;
    const auto type = nonEmptyString(*media, "type");
    if (!type) return std::nullopt;

    Attachment result;
    const Json* bytes = member(record, "bytes");
    if (bytes != nullptr && bytes->is_object()) {
        if (const auto b64 = string(*bytes, "b64")) result.bytes = Base64::decode(*b64);
        // When no bytes came out of "b64", the page's own "note" explains why, or noVerdictNote
        // does when the page gave none.
        if (!result.bytes) result.bytesNote = string(*bytes, "note").value_or(std::string(noVerdictNote));
    } else {
        result.bytesNote = std::string(noVerdictNote);
    }
    const std::int64_t size = counter(*media, "size");
    // The page's size when it is at least 1, else the decoded length when there are bytes, else 0.
    // A size of 0 with 1200 decoded bytes gives 1200; a size of -5 with no bytes gives 0.
    result.sizeBytes = size < 1 && result.bytes ? static_cast<std::int64_t>(result.bytes->size()) : std::max<std::int64_t>(size, 0);
    result.externalId = std::string(messageId) + ":media";
    // The filename falls back to the media type, and the MIME type to application/octet-stream.
    result.filename = nonEmptyString(*media, "filename").value_or(*type);
    result.mimeType = nonEmptyString(*media, "mime").value_or("application/octet-stream");
    result.providerHint = *type;
    result.ephemeral = boolean(*media, "viewOnce").value_or(false);
    // A duration that is missing or not a whole number leaves durationSeconds absent.
    result.durationSeconds = integer(member(*media, "duration"));
    return result;
}

// A report that does not parse, or is not an object, gives only the unreadable note.
ReadResult readMessages(std::string_view report, Date now) {
    const auto parsed = JsonReader::parse(report);
    if (!parsed || !parsed->is_object()) return unreadableAnswer();
    const Json& answer = *parsed;

    ReadResult result;
    // An absent or non-string stage leaves stage absent, which summary shows as an unreadable
    // answer.
    if (const auto stage = string(answer, "stage")) result.stage = stageFromName(*stage);
    // Skipped starts from the page's own drop counts and grows by each record message rejects:
    // page counts of 2, 0 and 1 plus 4 rejected records give 7.
    result.skipped = counter(answer, "noId") + counter(answer, "noText") + counter(answer, "noConversation");
    // A "messages" that is not an array leaves messages empty and adds no note. Each record
    // receives the array's size so that sentAt can date a record without "t".
    if (const Json* records = member(answer, "messages"); records != nullptr && records->is_array()) {
        for (const auto& record : *records) {
            if (auto read = message(record, records->size(), now)) {
                result.messages.push_back(std::move(*read));
            } else {
                ++result.skipped;
            }
        }
    }
    result.chatsInList = counter(answer, "rowsInList");
    result.changedChats = counter(answer, "changed");
    result.openedChats = counter(answer, "opened");
    result.unopenableChats = counter(answer, "failedToOpen");
    result.noPressTarget = counter(answer, "noPressTarget");
    result.neverSelected = counter(answer, "neverSelected");
    result.openedEmpty = counter(answer, "openedEmpty");
    result.raced = counter(answer, "raced");
    result.rowsSeen = counter(answer, "rowsSeen");
    result.unidentifiedChats = counter(answer, "chatsWithNoId");
    result.undirectedRows = counter(answer, "noDirection");
    result.systemLines = counter(answer, "systemLines");
    result.deferredChats = counter(answer, "deferred");
    result.rowsWithoutTarget = counter(answer, "rowsWithoutTarget");
    result.unreadableRows = counter(answer, "unreadableRows");
    result.sharedKeyRows = counter(answer, "sharedKeyRows");
    result.nonConversationRows = counter(answer, "nonConversationRows");
    result.rowsWithoutChatId = counter(answer, "rowsWithoutChatId");
    result.mediaRows = counter(answer, "mediaRows");
    result.mediaWithBytes = counter(answer, "mediaBytes");
    result.mediaWithoutBytes = counter(answer, "mediaWithoutBytes");
    result.mediaViewOnce = counter(answer, "mediaViewOnce");
    result.unknownMediaTypes = counter(answer, "unknownMediaTypes");
    result.clockRefusedAsText = counter(answer, "clockAsText");
    result.panesStillGrowing = counter(answer, "panesStillGrowing");
    result.shortenedMessages = counter(answer, "collapsedRows");
    result.shortenedFullTextRecovered = counter(answer, "collapsedRepaired");
    result.shortenedWithoutFullText = counter(answer, "shortenedWithoutFullText");
    result.ciphertextRows = counter(answer, "ciphertextRows");
    result.heldBackChats = strings(answer, "heldBack");
    result.peekedChats = strings(answer, "peeked");
    result.peekBlindChats = strings(answer, "peekBlind");
    result.peekRows = counter(answer, "peekRows");
    result.peekWaiting = counter(answer, "peekWaiting");
    result.peekUnreadable = counter(answer, "peekUnreadable");
    result.harvestedChats = strings(answer, "harvested");
    result.ciphertextChats = strings(answer, "ciphertextChats");
    result.waitingTags = tagLists(answer, "waitingTags");
    result.resolvedTags = tagLists(answer, "resolvedTags");
    result.peekShallow = counter(answer, "peekShallow");
    result.idsDisagree = counter(answer, "idsDisagree");
    result.leftOut = leftOut(answer);
    result.fingerprints = strings(answer, "fingerprints");
    // The note is the page's "reason". Answered keeps its default of true here.
    result.note = string(answer, "reason");
    return result;
}

} // namespace tarvo::WhatsAppWeb
