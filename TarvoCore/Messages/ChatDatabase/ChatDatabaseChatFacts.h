#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "TarvoCore/Messages/ChatDatabase/LogReplay.h"
#include "TarvoCore/Messages/ChatDatabase/SqliteConnection.h"

namespace tarvo {

// What a reading of messages needs of the small tables, read once and kept across readings of
// the copy instead of looked up again for every message: each chat's identifier, service, name
// and number of participants, and each handle's address.
//
// They hold while nothing is written into the copy where those tables lie. Any change to the
// rows of a table rewrites at least one page that belonged to the table before the change: the
// leaf that holds or takes the row, which a split or a change of an overflow chain rewrites too.
// So the pages of the three tables are noted when the facts are read, and a write to any of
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

    bool isLoaded() const { return loaded_; }
    // Reads the facts from the copy's connection. Throws `SqliteError`.
    void load(const SqliteConnection& copy);

    // Nothing when no chat has that ROWID.
    const Chat* chat(std::int64_t rowId) const;
    // The handle's address, null when its id is; nothing at all when no handle has that ROWID.
    const std::optional<std::string>* handle(std::int64_t rowId) const;

    // Drops the facts when `writes` reached the pages they were read from.
    void noteWrites(const LogReplay::Writes& writes);
    void forget();

private:
    void loadChats(const SqliteConnection& copy);
    void loadHandles(const SqliteConnection& copy);
    // The pages of the tables the facts come from, sorted; nothing when SQLite cannot tell them.
    static std::optional<std::vector<std::uint32_t>> pagesOfTables(const SqliteConnection& copy);

    bool loaded_ = false;
    std::unordered_map<std::int64_t, Chat> chats_;
    std::unordered_map<std::int64_t, std::optional<std::string>> handles_;
    std::optional<std::vector<std::uint32_t>> pages_;
};

} // namespace tarvo
