/*
 * Keeps, for each chat and handle ROWID asked for, what a reading needs from the copy's chat,
 * handle and chat_handle_join tables, read on the first ask and answered from the maps after.
 * Before the first row is read, notePages notes the sorted pages those tables hold, as dbstat
 * tells them. noteWrites compares each batch of writes into the copy with those pages and calls
 * forget when a write lands on one, cuts the file below the highest, or comes while the pages
 * could not be told. After forget the next ask notes the pages again.
 */
#include "TarvoCore/Messages/ChatDatabase/ChatDatabaseChatFacts.h"

#include <algorithm>

#include "TarvoCore/Messages/ChatDatabase/ChatDatabase.h"
#include "TarvoCore/Messages/ChatDatabase/ChatDatabaseClone.h"
#include "TarvoCore/Messages/ChatDatabase/SqliteError.h"

namespace tarvo {
namespace {

// The count is the one the message statement made for every message row, made once per chat.
constexpr std::string_view chatStatement =
    "select c.chat_identifier,\n"
    "       c.service_name,\n"
    "       c.display_name,\n"
    "       (select count(*) from chat_handle_join chj where chj.chat_id = c.ROWID) as participants\n"
    "from chat c\n"
    "where c.ROWID = ?1";

constexpr std::string_view handleStatement = "select h.id from handle h where h.ROWID = ?1";

constexpr std::string_view pagesStatement = "select pageno from dbstat where name = ?1";

constexpr const char* tables[] = {"chat", "handle", "chat_handle_join"};

} // namespace

const ChatDatabaseChatFacts::Chat* ChatDatabaseChatFacts::chat(const ChatDatabaseClone& copy, std::int64_t rowId) {
    auto found = chats_.find(rowId);
    if (found == chats_.end()) {
        // Noted before the row is read, so that any later write to these tables is caught.
        notePages(copy);
        SqliteStatement& row = copy.statement(chatStatement);
        row.bindInt64(1, rowId);
        std::optional<Chat> read;
        if (row.step()) {
            auto displayName = row.wellFormedText(2);
            // An empty display name is kept as none, so it looks the same as no name at all.
            if (displayName && displayName->empty()) displayName.reset();
            // A chat with 2 participants is no group; one with 3 or more is.
            read = Chat{.identifier = row.wellFormedText(0),
                        .isSMS = ChatDatabase::isSMSService(row.text(1)),
                        .isGroup = row.int64(3) >= 3,
                        .groupName = std::move(displayName)};
        }
        // A ROWID with no row is kept too, as nothing, so asking again runs no query until forget.
        found = chats_.emplace(rowId, std::move(read)).first;
    }
    // The pointer is to the map's own value: inserting other keys leaves it valid, forget does
    // not.
    return found->second ? &*found->second : nullptr;
}

const std::optional<std::string>* ChatDatabaseChatFacts::handle(const ChatDatabaseClone& copy, std::int64_t rowId) {
    auto found = handles_.find(rowId);
    if (found == handles_.end()) {
        notePages(copy);
        SqliteStatement& row = copy.statement(handleStatement);
        row.bindInt64(1, rowId);
        // The outer optional tells whether the row was found; the inner one is the id as
        // wellFormedText gave it.
        std::optional<std::optional<std::string>> read;
        if (row.step()) read = row.wellFormedText(0);
        found = handles_.emplace(rowId, std::move(read)).first;
    }
    return found->second ? &*found->second : nullptr;
}

void ChatDatabaseChatFacts::notePages(const ChatDatabaseClone& copy) {
    if (pagesNoted_) return;
    pages_ = pagesOfTables(copy);
    pagesNoted_ = true;
}

// Every table has a page, its root, at least: a table of which none is found was not found
// under that name, and its pages cannot be told.
std::optional<std::vector<std::uint32_t>> ChatDatabaseChatFacts::pagesOfTables(const ChatDatabaseClone& copy) {
    std::vector<std::uint32_t> pages;
    try {
        SqliteStatement& row = copy.statement(pagesStatement);
        for (const char* table : tables) {
            // The one statement is reused for every table, so it is reset before each new binding.
            row.reset();
            row.bindText(1, table);
            const std::size_t before = pages.size();
            while (row.step()) pages.push_back(static_cast<std::uint32_t>(row.int64(0)));
            // Any table without pages makes the whole answer nothing, so every later write drops
            // the facts.
            if (pages.size() == before) return std::nullopt;
        }
    } catch (const SqliteError&) {
        return std::nullopt;
    }
    // Sorted for the binary_search in noteWrites.
    std::sort(pages.begin(), pages.end());
    return pages;
}

void ChatDatabaseChatFacts::noteWrites(const LogReplay::Writes& writes) {
    // With no pages noted, no fact is kept, so there is nothing to drop.
    if (!pagesNoted_ || (writes.pages.empty() && !writes.fewestPages)) return;
    // With pages {2, 5, 9}, a write to page 5 drops the facts, and so does a cut to 8 pages, since
    // 8 < 9.
    const bool touched =
        !pages_ || (writes.fewestPages && *writes.fewestPages < std::int64_t{pages_->back()}) ||
        std::any_of(writes.pages.begin(), writes.pages.end(),
                    [&](std::uint32_t page) { return std::binary_search(pages_->begin(), pages_->end(), page); });
    if (touched) forget();
}

void ChatDatabaseChatFacts::forget() {
    pagesNoted_ = false;
    pages_.reset();
    chats_.clear();
    handles_.clear();
}

} // namespace tarvo
