#include "TarvoCore/Messages/ChatDatabase/ChatDatabase.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "TarvoBase/FileCalls.h"
#include "TarvoBase/Text.h"
#include "TarvoCore/Messages/ChatDatabase/SqliteError.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view reactionExclusion =
    "and not (coalesce(m.associated_message_type, 0) between 2000 and 2006 or "
    "coalesce(m.associated_message_type, 0) between 3000 and 3006)";

// Rows of one date come in ROWID order, so that a reading can go on past any row.
constexpr std::string_view pastRowCondition = "and (m.date, m.ROWID) > (?3, ?4)";

// Run once for each range of raw dates, so that the date index leads each part straight to
// the first row after the cursor; both parts come oldest first, so merging them costs no sort.
// The chat and the handle of a row are looked up in the facts kept of those tables. A row whose
// chat is gone takes no place within the limit; joining the chat for that costs a b-tree descent
// more for each row, so the reading sends the statement that joins it only when the one that
// takes each row's chat_id from its join row met such a row.
std::string messageSelect(std::string_view dates, std::string_view exclusion, std::string_view pastRow,
                          bool joiningChats) {
    return fmt::format("select m.guid,\n"
                       "       {},\n"
                       "       m.is_from_me,\n"
                       "       m.handle_id,\n"
                       "       m.text,\n"
                       "       m.date,\n"
                       "       m.attributedBody,\n"
                       "       m.ROWID\n"
                       "from message m\n"
                       "join chat_message_join cmj on cmj.message_id = m.ROWID\n"
                       "{}"
                       "where {}\n"
                       "  {}\n"
                       "  {}\n",
                       joiningChats ? "c.ROWID as chat" : "cmj.chat_id as chat",
                       joiningChats ? "join chat c on c.ROWID = cmj.chat_id\n" : "", dates, exclusion, pastRow);
}

std::string messageStatementJoining(bool leavingOutReactions, bool pastRow, bool joiningChats) {
    const std::string_view exclusion = leavingOutReactions ? reactionExclusion : "";
    const std::string_view past = pastRow ? pastRowCondition : "";
    const auto dates = ChatDatabase::dateRanges(">");
    // By `m.date`, then `m.ROWID`: SQLite names the columns of a compound select by position.
    return messageSelect(dates.seconds, exclusion, past, joiningChats) + "union all\n" +
           messageSelect(dates.nanoseconds, exclusion, past, joiningChats) +
           "order by 6 asc, 8 asc\n"
           "limit ?2";
}

// The handle of a row whose handle_id SQLite holds as something other than an integer, which the
// comparison with a ROWID may still turn into one.
constexpr std::string_view oddHandleStatement = "select h.id\n"
                                                "from message m\n"
                                                "join handle h on h.ROWID = m.handle_id\n"
                                                "where m.ROWID = ?1";

// Message rows whose ROWIDs lie this close are read as one range of the join's index, which
// holds only the rows that have files; a wider gap starts another range, so that rows far apart
// never make a reading walk the files of the rows between them.
constexpr std::int64_t rangeGap = 64;

std::string attachmentStatement(std::string_view sensitivity) {
    return fmt::format("select j.message_id,\n"
                       "       a.guid,\n"
                       "       a.transfer_name,\n"
                       "       a.filename,\n"
                       "       a.uti,\n"
                       "       a.mime_type,\n"
                       "       a.total_bytes,\n"
                       "       a.is_sticker,\n"
                       "       {}\n"
                       "from message_attachment_join j\n"
                       "join attachment a on a.ROWID = j.attachment_id\n"
                       "where j.message_id between ?1 and ?2\n"
                       "order by j.message_id asc, a.ROWID asc",
                       sensitivity);
}

// A message row before its files are known.
struct Raw {
    std::int64_t rowId;
    bool hasText;
    ChatDatabase::Message message;
};

constexpr std::string_view objectReplacement = "\xEF\xBF\xBC";

std::string cleanedText(std::string text) {
    for (auto at = text.find(objectReplacement); at != std::string::npos; at = text.find(objectReplacement, at)) {
        text.erase(at, objectReplacement.size());
    }
    return Text::trimmingWhitespaceAndNewlines(text);
}

std::string messageText(const SqliteStatement& row) {
    std::string text = row.text(4).value_or("");
    if (text.empty()) {
        const auto body = row.blob(6);
        if (!body.empty()) text = ChatDatabase::plainText(body).value_or("");
    }
    return cleanedText(std::move(text));
}

std::optional<std::string> handleOf(const ChatDatabaseClone& copy, ChatDatabaseChatFacts& facts,
                                    const SqliteStatement& row) {
    if (row.isNull(3)) return std::nullopt;
    if (row.isInteger(3)) {
        const auto* handle = facts.handle(copy, row.int64(3));
        return handle ? *handle : std::nullopt;
    }
    SqliteStatement& odd = copy.statement(oddHandleStatement);
    odd.bindInt64(1, row.int64(7));
    return odd.step() ? odd.wellFormedText(0) : std::nullopt;
}

// What one reading asks of the message statement.
struct Rows {
    ChatDatabase::Date after;
    int limit;
    std::optional<ChatDatabase::ScanPosition> pastRow;
};

// The rows of `sql` read into `batch` and `raws`. False, with what was read so far, at the first
// row whose chat is gone where `sql` leaves such rows in: there the limit counted a row it must
// not count. A chat_id that is no integer counts as gone there: whether it names a chat is for
// SQLite's comparison with the chat's ROWID to tell. Throws `SqliteError`.
bool readRows(const ChatDatabaseClone& copy, std::string_view sql, const Rows& asked, bool chatsJoined,
              ChatDatabase::MessageBatch& batch, std::vector<Raw>& raws) {
    ChatDatabaseChatFacts& facts = copy.chatFacts();
    SqliteStatement& row = copy.statement(sql);
    row.bindInt64(1, ChatDatabase::appleSeconds(asked.after));
    row.bindInt32(2, asked.limit);
    if (asked.pastRow) {
        row.bindInt64(3, asked.pastRow->date);
        row.bindInt64(4, asked.pastRow->rowId);
    }
    while (row.step()) {
        const ChatDatabaseChatFacts::Chat* chat = row.isInteger(1) ? facts.chat(copy, row.int64(1)) : nullptr;
        if (!chat && !chatsJoined) return false;
        batch.scannedThrough = ChatDatabase::ScanPosition{row.int64(5), row.int64(7)};
        auto guid = row.wellFormedText(0);
        if (!guid || !chat || !chat->identifier) {
            ++batch.skippedWithoutText;
            continue;
        }
        std::string text = messageText(row);
        const bool hasText = !text.empty();
        raws.push_back({row.int64(7), hasText,
                        ChatDatabase::Message{.guid = std::move(*guid),
                                              .chatIdentifier = *chat->identifier,
                                              .isFromMe = row.int32(2) == 1,
                                              .handle = handleOf(copy, facts, row),
                                              .text = std::move(text),
                                              .date = ChatDatabase::appleTimeToDate(row.int64(5)),
                                              .isSMS = chat->isSMS,
                                              .isGroup = chat->isGroup,
                                              .groupName = chat->groupName,
                                              .attachments = {}}});
    }
    return true;
}

std::int64_t attachmentSize(std::int64_t totalBytes, const std::optional<std::string>& localPath) {
    std::int64_t size = totalBytes;
    if (size < 1 && localPath) {
        try {
            const auto found = FileCalls::stat(*localPath);
            if (found && S_ISREG(found->st_mode)) size = static_cast<std::int64_t>(found->st_size);
        } catch (const std::system_error&) {
            // A file that cannot be looked at keeps the size the database gives.
        }
    }
    return std::max<std::int64_t>(size, 0);
}

} // namespace

std::string ChatDatabase::messageStatement(bool leavingOutReactions, bool pastRow) {
    return messageStatementJoining(leavingOutReactions, pastRow, false);
}

std::string ChatDatabase::lastPathComponent(const std::string& path) {
    fs::path trimmed(path);
    while (trimmed.has_relative_path() && trimmed.filename().empty()) trimmed = trimmed.parent_path();
    return trimmed.filename().string();
}

// "~" and "~/…" name the user's own home folder, "~name" and "~name/…" that of the user called
// name; a user the system does not know leaves the path as it is.
std::optional<std::string> ChatDatabase::expandingTilde(const std::optional<std::string>& path) const {
    if (!path || !path->starts_with('~')) return path;
    const std::size_t slash = path->find('/');
    const std::string user = path->substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::optional<std::string> home =
        user.empty()                 ? std::optional(options_.ownHome)
        : options_.homeFolders       ? options_.homeFolders->homeFolder(user)
                                     : std::nullopt;
    if (!home) return path;
    return *home + (slash == std::string::npos ? "" : path->substr(slash));
}

ChatDatabase::MessageBatch ChatDatabase::messages(Date after, int limit, std::optional<ScanPosition> pastRow) const {
    const ChatDatabaseClone clone = openFreshClone();
    requireSchema(clone);
    return messages(clone, after, limit, pastRow);
}

ChatDatabase::MessageBatch ChatDatabase::messages(const ChatDatabaseClone& copy, Date after, int limit,
                                                  std::optional<ScanPosition> pastRow) const {
    // The live pass reads the same span again every few seconds, mostly of a copy that did not
    // change since.
    std::string key = fmt::format("messages {} {}", appleSeconds(after), limit);
    if (pastRow) key += fmt::format(" past {} {}", pastRow->date, pastRow->rowId);
    if (const auto* kept = copy.keptAnswer<MessageBatch>(key)) return *kept;
    bool sizedOnDisk = false;
    MessageBatch batch = readMessages(copy, after, limit, pastRow, sizedOnDisk);
    // A file's size read from the disk may change without the database.
    if (!sizedOnDisk && !batch.attachmentsUnavailable) copy.keepAnswer(std::move(key), batch);
    return batch;
}

ChatDatabase::MessageBatch ChatDatabase::readMessages(const ChatDatabaseClone& copy, Date after, int limit,
                                                      std::optional<ScanPosition> pastRow, bool& sizedOnDisk) const {
    const bool hasReactions = columns(copy, "message").contains("associated_message_type");
    MessageBatch batch;
    std::vector<Raw> raws;
    try {
        const Rows rows{.after = after, .limit = limit, .pastRow = pastRow};
        if (!readRows(copy, messageStatement(hasReactions, pastRow.has_value()), rows, false, batch, raws)) {
            batch = {};
            raws.clear();
            readRows(copy, messageStatementJoining(hasReactions, pastRow.has_value(), true), rows, true, batch, raws);
        }
    } catch (const SqliteError& error) {
        throw Failure::query(error.description());
    }

    std::vector<std::int64_t> rowIds;
    rowIds.reserve(raws.size());
    for (const Raw& raw : raws) rowIds.push_back(raw.rowId);
    std::map<std::int64_t, std::vector<Attachment>> files;
    try {
        files = attachments(copy, rowIds, sizedOnDisk);
    } catch (const Failure& failure) {
        batch.attachmentsUnavailable = failure.description();
    }

    for (Raw& raw : raws) {
        if (auto found = files.find(raw.rowId); found != files.end()) raw.message.attachments = found->second;
        if (!raw.hasText && raw.message.attachments.empty()) {
            ++batch.skippedWithoutText;
            continue;
        }
        batch.messages.push_back(std::move(raw.message));
    }
    return batch;
}

std::map<std::int64_t, std::vector<ChatDatabase::Attachment>>
ChatDatabase::attachments(const ChatDatabaseClone& copy, const std::vector<std::int64_t>& messageRowIds,
                          bool& sizedOnDisk) const {
    std::map<std::int64_t, std::vector<Attachment>> files;
    if (messageRowIds.empty()) return files;
    const ColumnSet& present = columns(copy, "attachment");
    requireColumns("attachment", present, attachmentRequired);
    const std::string_view sensitivity =
        present.contains("is_commsafety_sensitive") ? "a.is_commsafety_sensitive" : "0";
    std::vector<std::int64_t> ids = messageRowIds;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    try {
        SqliteStatement& row = copy.statement(attachmentStatement(sensitivity));
        for (std::size_t first = 0, last = 0; first < ids.size(); first = ++last) {
            while (last + 1 < ids.size() && ids[last + 1] - ids[last] <= rangeGap) ++last;
            row.reset();
            row.bindInt64(1, ids[first]);
            row.bindInt64(2, ids[last]);
            readAttachments(row, ids, files, sizedOnDisk);
        }
    } catch (const SqliteError& error) {
        throw Failure::query("reading attachments: " + error.description());
    }
    return files;
}

void ChatDatabase::readAttachments(SqliteStatement& row, const std::vector<std::int64_t>& messageRowIds,
                                   std::map<std::int64_t, std::vector<Attachment>>& files, bool& sizedOnDisk) const {
    while (row.step()) {
        if (!std::binary_search(messageRowIds.begin(), messageRowIds.end(), row.int64(0))) continue;
        auto guid = row.wellFormedText(1);
        if (!guid) continue;
        const auto transferName = row.wellFormedText(2);
        // The stored name stays as it is where it names the file on the disk.
        const auto storedName = row.text(3);
        const ResolvedType type = resolveType(row.wellFormedText(5), row.wellFormedText(4),
                                              transferName ? transferName : storedName);
        auto localPath = expandingTilde(storedName);
        const std::int64_t totalBytes = row.int64(6);
        if (totalBytes < 1 && localPath) sizedOnDisk = true;
        std::string filename = transferName ? *transferName
                               : localPath  ? Text::wellFormed(lastPathComponent(*localPath))
                                            : std::string("attachment");
        files[row.int64(0)].push_back({.guid = std::move(*guid),
                                       .filename = std::move(filename),
                                       .mimeType = type.mimeType,
                                       .sizeBytes = attachmentSize(totalBytes, localPath),
                                       .providerHint = row.int32(7) == 1 ? "sticker" : type.hint,
                                       .sensitive = row.int32(8) == 1,
                                       .localPath = std::move(localPath)});
    }
}

} // namespace tarvo
