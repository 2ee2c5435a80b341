#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "TarvoCore/Messages/ChatDatabase/LogReplay.h"

namespace tarvo {

class ChatDatabaseClone;

// What a reading of messages needs of the small tables, kept across readings of the copy
// instead of looked up again for every message: each chat's identifier, service, name and number
// of participants, and each handle's address, each read the first time a reading asks for it.
//
// They hold while nothing is written into the copy where those tables lie. Any change to the
// rows of a table rewrites at least one page that belonged to the table before the change: the
// leaf that holds or takes the row, which a split or a change of an overflow chain rewrites too.
// So the pages of the three tables are noted before the first fact is kept, and a write to any of
// them, or a cut of the file below one, drops the facts; so does any write at all when SQLite
// cannot tell the pages.
class ChatDatabaseChatFacts {
public:
    struct Chat {
        std::optional<std::string> identifier;
        bool isSMS = false;
        bool isGroup = false;
        std::optional<std::string> groupName;
    };

    // Nothing when no chat has that ROWID. Throws `SqliteError`.
    const Chat* chat(const ChatDatabaseClone& copy, std::int64_t rowId);
    // The handle's address, null when its id is; nothing at all when no handle has that ROWID.
    // Throws `SqliteError`.
    const std::optional<std::string>* handle(const ChatDatabaseClone& copy, std::int64_t rowId);

    // Drops the facts when `writes` reached the pages they were read from.
    void noteWrites(const LogReplay::Writes& writes);
    void forget();

private:
    // Notes the pages of the tables before the first fact of a copy's state is kept.
    void notePages(const ChatDatabaseClone& copy);
    // The pages of the tables the facts come from, sorted; nothing when SQLite cannot tell them.
    static std::optional<std::vector<std::uint32_t>> pagesOfTables(const ChatDatabaseClone& copy);

    bool pagesNoted_ = false;
    std::optional<std::vector<std::uint32_t>> pages_;
    std::unordered_map<std::int64_t, std::optional<Chat>> chats_;
    std::unordered_map<std::int64_t, std::optional<std::optional<std::string>>> handles_;
};

} // namespace tarvo
