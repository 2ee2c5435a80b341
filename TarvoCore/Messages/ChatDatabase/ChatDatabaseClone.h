#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "TarvoCore/Messages/ChatDatabase/ChatDatabaseChatFacts.h"
#include "TarvoCore/Messages/ChatDatabase/SqliteConnection.h"

namespace tarvo {

// One reading's hold on the private copy of the Messages database: the copy stays as it is,
// and no other reading uses it, until this goes away.
class ChatDatabaseClone {
public:
    using Columns = std::set<std::string>;

    // What the copy keeps from one reading to the next: the statements prepared on its
    // connection, the columns of each table for as long as the schema stays the same, the facts
    // of the small tables for as long as they hold, and the answers of the last readings for as
    // long as the copy stays the same.
    struct Kept {
        std::map<std::string, SqliteStatement, std::less<>> statements;
        std::map<std::string, Columns, std::less<>> columns;
        ChatDatabaseChatFacts chatFacts;
        std::map<std::string, std::any, std::less<>> answers;

        // Ends every statement's reading, so that the copy may be written.
        void resetStatements() {
            for (auto& [sql, statement] : statements) statement.reset();
        }
        // The copy is about to change: what was read from it no longer holds.
        void beforeWriting() {
            resetStatements();
            answers.clear();
        }
    };

    // A reading's answers kept at once: enough for the pages of one pass, little enough that a
    // walk through the whole database keeps no more than a few pages of it.
    static constexpr std::size_t keptAnswers = 16;

    ChatDatabaseClone(std::unique_lock<std::mutex> hold, const SqliteConnection& connection, Kept& kept)
        : hold_(std::move(hold)), connection_(&connection), kept_(&kept) {}
    ~ChatDatabaseClone() {
        if (hold_.owns_lock()) kept_->resetStatements();
    }
    ChatDatabaseClone(ChatDatabaseClone&&) noexcept = default;
    ChatDatabaseClone& operator=(ChatDatabaseClone&&) = delete;

    const SqliteConnection& connection() const { return *connection_; }

    // `sql` prepared once for the copy's connection, back at its start with no bindings. Throws
    // `SqliteError` when SQLite refuses it.
    SqliteStatement& statement(std::string_view sql) const {
        auto found = kept_->statements.find(sql);
        if (found == kept_->statements.end()) {
            found = kept_->statements.emplace(std::string(sql), connection_->prepare(sql)).first;
        } else {
            found->second.reset();
        }
        return found->second;
    }

    // The answer kept under `key` since the copy last changed, if any.
    template <typename Answer> const Answer* keptAnswer(std::string_view key) const {
        const auto found = kept_->answers.find(key);
        return found == kept_->answers.end() ? nullptr : std::any_cast<Answer>(&found->second);
    }
    template <typename Answer> void keepAnswer(std::string key, Answer answer) const {
        if (kept_->answers.size() >= keptAnswers) kept_->answers.clear();
        kept_->answers.insert_or_assign(std::move(key), std::move(answer));
    }

    // The answer kept under `key`, or what `read` answers, then kept.
    template <typename Answer, typename Read> Answer answer(std::string key, Read read) const {
        if (const Answer* kept = keptAnswer<Answer>(key)) return *kept;
        Answer answered = read();
        keepAnswer(std::move(key), answered);
        return answered;
    }

    // The facts of the small tables kept so far.
    ChatDatabaseChatFacts& chatFacts() const { return kept_->chatFacts; }

    // The columns already read of each table of this schema.
    std::map<std::string, Columns, std::less<>>& knownColumns() const { return kept_->columns; }

private:
    std::unique_lock<std::mutex> hold_;
    const SqliteConnection* connection_;
    Kept* kept_;
};

} // namespace tarvo
