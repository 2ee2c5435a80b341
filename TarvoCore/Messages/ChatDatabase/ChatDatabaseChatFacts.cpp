#include "TarvoCore/Messages/ChatDatabase/ChatDatabaseChatFacts.h"

#include <algorithm>

#include "TarvoBase/Text.h"
#include "TarvoCore/Messages/ChatDatabase/SqliteError.h"

namespace tarvo {
namespace {

// The count is the one the message statement made for every message row, made once per chat.
constexpr std::string_view chatsStatement =
    "select c.ROWID,\n"
    "       c.chat_identifier,\n"
    "       c.service_name,\n"
    "       c.display_name,\n"
    "       (select count(*) from chat_handle_join chj where chj.chat_id = c.ROWID) as participants\n"
    "from chat c";

constexpr std::string_view handlesStatement = "select h.ROWID, h.id from handle h";

constexpr std::string_view pagesStatement = "select pageno from dbstat where name = ?1";

constexpr const char* tables[] = {"chat", "handle", "chat_handle_join"};

} // namespace

void ChatDatabaseChatFacts::load(const SqliteConnection& copy) {
    forget();
    pages_ = pagesOfTables(copy);
    loadChats(copy);
    loadHandles(copy);
    loaded_ = true;
}

void ChatDatabaseChatFacts::loadChats(const SqliteConnection& copy) {
    SqliteStatement row = copy.prepare(chatsStatement);
    while (row.step()) {
        auto displayName = row.wellFormedText(3);
        if (displayName && displayName->empty()) displayName.reset();
        chats_[row.int64(0)] = Chat{.identifier = row.wellFormedText(1),
                                    .isSMS = Text::lowercased(row.text(2).value_or("")) != "imessage",
                                    .isGroup = row.int64(4) >= 3,
                                    .groupName = std::move(displayName)};
    }
}

void ChatDatabaseChatFacts::loadHandles(const SqliteConnection& copy) {
    SqliteStatement row = copy.prepare(handlesStatement);
    while (row.step()) handles_[row.int64(0)] = row.wellFormedText(1);
}

// Every table has a page, its root, at least: a table of which none is found was not found
// under that name, and its pages cannot be told.
std::optional<std::vector<std::uint32_t>> ChatDatabaseChatFacts::pagesOfTables(const SqliteConnection& copy) {
    std::vector<std::uint32_t> pages;
    try {
        SqliteStatement row = copy.prepare(pagesStatement);
        for (const char* table : tables) {
            row.reset();
            row.bindText(1, table);
            const std::size_t before = pages.size();
            while (row.step()) pages.push_back(static_cast<std::uint32_t>(row.int64(0)));
            if (pages.size() == before) return std::nullopt;
        }
    } catch (const SqliteError&) {
        return std::nullopt;
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

const ChatDatabaseChatFacts::Chat* ChatDatabaseChatFacts::chat(std::int64_t rowId) const {
    const auto found = chats_.find(rowId);
    return found == chats_.end() ? nullptr : &found->second;
}

const std::optional<std::string>* ChatDatabaseChatFacts::handle(std::int64_t rowId) const {
    const auto found = handles_.find(rowId);
    return found == handles_.end() ? nullptr : &found->second;
}

void ChatDatabaseChatFacts::noteWrites(const LogReplay::Writes& writes) {
    if (!loaded_ || (writes.pages.empty() && !writes.fewestPages)) return;
    const bool touched =
        !pages_ || (writes.fewestPages && *writes.fewestPages < std::int64_t{pages_->back()}) ||
        std::any_of(writes.pages.begin(), writes.pages.end(),
                    [&](std::uint32_t page) { return std::binary_search(pages_->begin(), pages_->end(), page); });
    if (touched) forget();
}

void ChatDatabaseChatFacts::forget() {
    loaded_ = false;
    chats_.clear();
    handles_.clear();
    pages_.reset();
}

} // namespace tarvo
