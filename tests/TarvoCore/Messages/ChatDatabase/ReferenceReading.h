#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "TarvoBase/Text.h"
#include "TarvoCore/Messages/ChatDatabase/ChatDatabase.h"
#include "TarvoCore/Messages/ChatDatabase/SqliteConnection.h"

namespace tarvo::testing {

// The message statement as it was before it was split into date ranges, which made SQLite scan
// every message, and before the chats and handles were kept apart from it: every row joined to
// its chat and handle, and the chat's participants counted row by row.
inline const std::string referenceMessageStatement =
    "select m.guid,\n"
    "       c.chat_identifier,\n"
    "       m.is_from_me,\n"
    "       h.id as handle,\n"
    "       m.text,\n"
    "       m.date,\n"
    "       c.service_name,\n"
    "       (select count(*) from chat_handle_join chj where chj.chat_id = c.ROWID) as participants,\n"
    "       m.attributedBody,\n"
    "       c.display_name,\n"
    "       m.ROWID\n"
    "from message m\n"
    "join chat_message_join cmj on cmj.message_id = m.ROWID\n"
    "join chat c on c.ROWID = cmj.chat_id\n"
    "left join handle h on h.ROWID = m.handle_id\n"
    "where (case when m.date > 1000000000000\n"
    "            then m.date / 1000000000\n"
    "            else m.date end) > ?1\n"
    "  and not (coalesce(m.associated_message_type, 0) between 2000 and 2006 or "
    "coalesce(m.associated_message_type, 0) between 3000 and 3006)\n"
    "order by m.date asc\n"
    "limit ?2";

// The batch a reading made of the reference statement's rows, for a database whose messages have
// no files and a clean text or none.
inline ChatDatabase::MessageBatch referenceBatch(const SqliteConnection& connection, std::int64_t seconds,
                                                 std::int32_t limit) {
    SqliteStatement row = connection.prepare(referenceMessageStatement);
    row.bindInt64(1, seconds);
    row.bindInt32(2, limit);
    ChatDatabase::MessageBatch batch;
    while (row.step()) {
        batch.scannedThrough = ChatDatabase::ScanPosition{row.int64(5), row.int64(10)};
        auto guid = row.wellFormedText(0);
        auto chatIdentifier = row.wellFormedText(1);
        std::string text = row.text(4).value_or("");
        if (!guid || !chatIdentifier || text.empty()) {
            ++batch.skippedWithoutText;
            continue;
        }
        auto groupName = row.wellFormedText(9);
        if (groupName && groupName->empty()) groupName.reset();
        batch.messages.push_back({.guid = *guid,
                                  .chatIdentifier = *chatIdentifier,
                                  .isFromMe = row.int32(2) == 1,
                                  .handle = row.wellFormedText(3),
                                  .text = text,
                                  .date = ChatDatabase::appleTimeToDate(row.int64(5)),
                                  .isSMS = Text::lowercased(row.text(6).value_or("")) != "imessage",
                                  .isGroup = row.int64(7) >= 3,
                                  .groupName = groupName,
                                  .attachments = {}});
    }
    return batch;
}

// SQLite's own reading of every message of the live file at `database`, as it stands now.
inline std::vector<ChatDatabase::Message> referenceMessages(const std::filesystem::path& database) {
    const auto live = SqliteConnection::open(database.string(), SqliteConnection::Mode::readOnly);
    if (!live) throw std::runtime_error("cannot open " + database.string());
    return referenceBatch(*live, 0, 1 << 30).messages;
}

} // namespace tarvo::testing
