/*
 * Remembers which captured messages have already been posted, and whether each post still owes
 * media bytes. It keeps the ids as a set for lookup, an oldest-first list for the file and for
 * trimming, and a set of owed ids. The constructor loads the JSON file once. Each record then
 * folds the message into memory through remember, which trims to `memory` ids, and rewrites the
 * whole file. Once a file error has been logged, the path is dropped and later stores do nothing.
 */
#include "TarvoCore/WhatsApp/SentMessages.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "TarvoBase/AtomicFile.h"
#include "TarvoBase/FileCalls.h"
#include "TarvoBase/Json.h"
#include "TarvoBase/JsonReader.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/RegularFile.h"

namespace tarvo::WhatsAppWeb {
namespace {

bool hasBytes(const Message& message) {
    return std::any_of(message.attachments.begin(), message.attachments.end(),
                       [](const Attachment& attachment) { return attachment.bytes.has_value(); });
}

// Only a peek can come back for what it missed: an opened chat's message is not read again.
// View-once media is never readable twice, so it is never owed.
bool owesBytes(const Message& message) {
    // A peeked message with two attachments, one holding bytes and one without bytes and not
    // ephemeral, owes bytes; one without bytes but ephemeral does not.
    return message.peeked &&
           std::any_of(message.attachments.begin(), message.attachments.end(), [](const Attachment& attachment) {
               return !attachment.bytes && !attachment.ephemeral;
           });
}

} // namespace

// If making the folder or loading throws, fileFailed logs it and drops the path, so the object
// keeps working in memory only.
SentMessages::SentMessages(std::filesystem::path file) : file_(std::move(file)) {
    try {
        FileCalls::makeFolders(file_->parent_path(), 0700);
        load();
    } catch (const std::exception& failure) {
        fileFailed(failure);
    }
}

// The file is a JSON array of [id, owed] pairs, oldest first; an entry of another shape is
// passed over, a file that is not such an array is read as empty.
void SentMessages::load() {
    std::string text;
    try {
        // Refused (too large, or not a regular file) moves the file aside and starts empty; a
        // missing file is a first run and is not logged; any other error reaches the constructor's
        // handler.
        text = RegularFile::read(*file_, readLimit);
    } catch (const RegularFile::Refused& refused) {
        const std::filesystem::path aside = RegularFile::keepAside(*file_);
        PlainLog::error("tarvo: the record of WhatsApp messages posted in " + file_->string() + " could not be read (" +
                        refused.what() + "); kept it as " + aside.string() + " and started a new one");
        return;
    } catch (const std::system_error& failure) {
        if (failure.code().value() == ENOENT) return;
        throw;
    }
    const std::optional<Json> entries = JsonReader::parse(text);
    if (!entries || !entries->is_array()) return;
    for (const Json& entry : *entries) {
        if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_boolean()) continue;
        // Loading through remember applies the same cap, so a file longer than `memory` keeps only
        // its last 800 entries.
        remember(entry[0].get<std::string>(), entry[1].get<bool>());
    }
}

void SentMessages::record(const Message& message) {
    const std::string& id = message.externalId;
    // Starts from the earlier flag, so a later post that neither owes nor carries bytes leaves it
    // unchanged; owing wins when a message both lacks some bytes and holds others.
    bool owed = bytesOwed_.contains(id);
    if (owesBytes(message)) {
        owed = true;
    } else if (hasBytes(message)) {
        owed = false;
    }
    remember(id, owed);
    store();
}

void SentMessages::remember(const std::string& id, bool owed) {
    if (owed) {
        bytesOwed_.insert(id);
    } else {
        bytesOwed_.erase(id);
    }
    // A known id only has its flag updated and keeps its place in order_, so a repost does not
    // make it newer.
    if (!ids_.insert(id).second) return;
    order_.push_back(id);
    if (order_.size() <= memory) return;
    // Ids arrive one at a time, so this drops exactly one: the 801st id pushes out the oldest from
    // all three containers.
    const auto forgotten = order_.begin() + static_cast<std::ptrdiff_t>(order_.size() - memory);
    for (auto oldest = order_.begin(); oldest != forgotten; ++oldest) {
        ids_.erase(*oldest);
        bytesOwed_.erase(*oldest);
    }
    order_.erase(order_.begin(), forgotten);
}

void SentMessages::store() {
    if (!file_) return;
    Json entries = Json::array();
    for (const std::string& id : order_) entries.push_back(Json::array({id, bytesOwed_.contains(id)}));
    try {
        // The replace handler writes invalid UTF-8 in an id as a replacement character rather than
        // throwing, so one odd id cannot stop the whole record being saved.
        AtomicFile::write(*file_, entries.dump(-1, ' ', false, Json::error_handler_t::replace));
    } catch (const std::exception& failure) {
        fileFailed(failure);
    }
}

void SentMessages::fileFailed(const std::exception& failure) {
    PlainLog::error("tarvo: the record of WhatsApp messages posted cannot be kept in " + file_->string() + " (" +
                    failure.what() + "); after a restart recent messages may be posted again");
    file_.reset();
}

std::int64_t SentMessages::unposted(const LeftOutRows& rows) const {
    // With olderIds [a, b, c, d] and only c posted, the reverse scan stops one step in and gives 1
    // (d); with none posted it gives all 4.
    if (rows.oldestReadId && ids_.contains(*rows.oldestReadId)) return 0;
    const auto newestPosted = std::find_if(rows.olderIds.rbegin(), rows.olderIds.rend(),
                                           [this](const std::string& id) { return ids_.contains(id); });
    return static_cast<std::int64_t>(newestPosted - rows.olderIds.rbegin());
}

bool SentMessages::alreadySent(const Message& message) const {
    if (!ids_.contains(message.externalId)) return false;
    // Known and owed, and now carrying bytes, counts as not sent, so the message is posted again
    // with its media.
    return !(bytesOwed_.contains(message.externalId) && hasBytes(message));
}

} // namespace tarvo::WhatsAppWeb
