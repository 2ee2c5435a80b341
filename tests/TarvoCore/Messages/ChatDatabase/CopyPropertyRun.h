#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "ReferenceReading.h"
#include "WriterMoments.h"
#include "tests/Support/MemoryFileWatching.h"
#include "TarvoCore/Messages/ChatDatabase/ChatDatabase.h"
#include "TarvoCore/Messages/ChatDatabase/ChatDatabaseCopy.h"
#include "TarvoCore/Messages/ChatDatabase/SqliteConnection.h"

namespace tarvo::testing {

// A writer of a Messages database that commits at random (rows added, edited and removed, some
// transactions too large for its cache, some rolled back), checkpoints in every mode, starts its
// log over, cuts and empties it, closes the database and opens it again, and the copy read between at random moments, some in the middle of a
// transaction, some with a commit in the middle of the reading itself, some with the log emptied
// while the follower reads it. Each reading must be, row
// for row, SQLite's own reading of the live file at the same commit; with a commit in the middle,
// at the commit before it or after it. The copy follows the log, looking at it after some commits
// and not others, so that it keeps up with the writer at times and falls behind at others. Shared
// by the test, on a seeded generator, and the fuzz target, on the fuzzer's bytes.
class CopyPropertyRun {
public:
    // A choice below `bound`.
    using Choose = std::function<std::uint32_t(std::uint32_t bound)>;

    // The copy is made in `copies`; empty, the temporary folder.
    CopyPropertyRun(const std::filesystem::path& file, Choose choose, std::filesystem::path copies = {})
        : file_(file), choose_(std::move(choose)), writer_(create(file)),
          database_(file.string(),
                    {.copies = {.folder = std::move(copies), .watching = watching_, .moments = moments_}}) {}
    CopyPropertyRun(const CopyPropertyRun&) = delete;
    CopyPropertyRun& operator=(const CopyPropertyRun&) = delete;

    // Takes one step; answers what the reading of that step got wrong, or nothing.
    std::optional<std::string> step() {
        switch (choose_(16)) {
        case 0:
        case 1:
        case 2: commit([&] { add(1 + choose_(4)); }); return std::nullopt;
        case 3: commit([&] { edit(); }); return std::nullopt;
        case 4: commit([&] { remove(); }); return std::nullopt;
        case 5:
        case 6: checkpoint(); return std::nullopt;
        case 7: settings(); return std::nullopt;
        case 14: closeAndOpen(); return std::nullopt;
        case 15: emptiedUnderALook(); return std::nullopt;
        case 8: return inTheMiddleOfATransaction();
        case 9:
        case 10: return readingWithACommitInIt();
        default: return reading("a reading");
        }
    }

private:
    static SqliteConnection create(const std::filesystem::path& file) {
        SqliteConnection writer = open(file, SqliteConnection::Mode::readWriteCreate);
        writer.execute(
            "pragma journal_mode = wal;"
            "create table handle (ROWID integer primary key autoincrement, id text not null, service text);"
            "create table chat (ROWID integer primary key autoincrement, guid text unique, chat_identifier text,"
            " service_name text, display_name text);"
            "create table message (ROWID integer primary key autoincrement, guid text unique, text text,"
            " handle_id integer default 0, date integer, is_from_me integer default 0, attributedBody blob,"
            " associated_message_type integer default 0);"
            "create index message_idx_date on message (date);"
            "create table chat_message_join (chat_id integer, message_id integer, primary key (chat_id, message_id));"
            "create table chat_handle_join (chat_id integer, handle_id integer);"
            "insert into chat (guid, chat_identifier, service_name) values ('iMessage;-;+15550001', '+15550001',"
            " 'iMessage');");
        return writer;
    }

    static SqliteConnection open(const std::filesystem::path& file, SqliteConnection::Mode mode) {
        auto writer = SqliteConnection::open(file.string(), mode);
        if (!writer) throw std::runtime_error("cannot open " + file.string());
        writer->execute("pragma synchronous = off; pragma wal_autocheckpoint = 0; pragma cache_size = 8;");
        return std::move(*writer);
    }

    std::string text() {
        // Now and then longer than a page, so that a row spills onto pages of its own.
        const std::uint32_t size = choose_(8) == 0 ? 3000 + choose_(9000) : 1 + choose_(300);
        return fmt::format("{}:{}", next_, std::string(size, static_cast<char>('a' + choose_(26))));
    }

    void add(std::uint32_t rows) {
        for (std::uint32_t i = 0; i < rows; ++i, ++next_) {
            SqliteStatement insert = writer_.prepare("insert into message (guid, text, date) values (?1, ?2, ?3)");
            insert.bindText(1, "g" + std::to_string(next_));
            insert.bindText(2, text());
            insert.bindInt64(3, 780000000 + next_);
            insert.step();
            writer_.execute("insert into chat_message_join (chat_id, message_id) values (1, last_insert_rowid())");
        }
    }

    // Rows are picked by ROWID, so a pick may meet a row removed before: nothing changes then.
    std::string picked() { return std::to_string(1 + choose_(static_cast<std::uint32_t>(next_))); }

    void edit() {
        SqliteStatement update = writer_.prepare("update message set text = ?1 where ROWID = ?2");
        update.bindText(1, text());
        update.bindText(2, picked());
        update.step();
    }

    void remove() {
        const std::string row = picked();
        writer_.execute("delete from message where ROWID = " + row + "; delete from chat_message_join where "
                        "message_id = " + row);
    }

    void commit(const std::function<void()>& change) {
        writer_.execute("begin");
        change();
        writer_.execute(choose_(8) == 0 ? "rollback" : "commit");
        if (choose_(3) != 0) watching_->changed(file_.string() + "-wal");
    }

    void checkpoint() {
        static const char* const modes[] = {"passive", "full", "restart", "truncate"};
        writer_.execute(fmt::format("pragma wal_checkpoint({})", modes[choose_(4)]));
        if (choose_(3) != 0) watching_->changed(file_.string() + "-wal");
    }

    // The writer's connection is the database's only one: closing it copies the log into the
    // database file and removes it; opening it again begins the next log in a new file. The
    // follower tells a log removed from the database file's next change by the files' times,
    // which the file system keeps to a clock tick: a writer here takes one to close the database.
    void closeAndOpen() {
        { const SqliteConnection closing = std::move(writer_); }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (choose_(3) != 0) watching_->changed(file_.string() + "-wal");
        writer_ = open(file_, SqliteConnection::Mode::readWrite);
    }

    // The writer empties its log while the follower reads it, between taking its size and reading it.
    void emptiedUnderALook() {
        moments_->onceAtLogSizeTaken = [&] { writer_.execute("pragma wal_checkpoint(truncate)"); };
        watching_->changed(file_.string() + "-wal");
        moments_->onceAtLogSizeTaken = {};
    }

    // How often the writer checkpoints by itself, which starts its log over as soon as a
    // checkpoint has taken all of it, and where it cuts the log.
    void settings() {
        static const char* const autocheckpoints[] = {"0", "1", "4", "30"};
        static const char* const limits[] = {"-1", "0", "20000", "100000"};
        const char* const autocheckpoint = autocheckpoints[choose_(4)];
        const char* const limit = limits[choose_(4)];
        writer_.execute(fmt::format("pragma wal_autocheckpoint = {}; pragma journal_size_limit = {}", autocheckpoint,
                                    limit));
    }

    // Read on a connection of its own that is gone after, so that the writer stays the only one.
    std::vector<ChatDatabase::Message> liveRows() const {
        return referenceBatch(open(file_, SqliteConnection::Mode::readOnly), 0, 1 << 30).messages;
    }

    std::optional<std::string> reading(const std::string& when) {
        ++readings_;
        const std::vector<ChatDatabase::Message> live = liveRows();
        const std::vector<ChatDatabase::Message> read = database_.messages(ChatDatabase::appleEpoch, 1 << 30).messages;
        if (read == live) return std::nullopt;
        return difference(when, read, {live});
    }

    // The copy reads only what was committed, whatever of the transaction reached the log.
    std::optional<std::string> inTheMiddleOfATransaction() {
        writer_.execute("begin");
        add(1 + choose_(3));
        if (choose_(2) == 0) edit();
        std::optional<std::string> wrong = reading("a reading in the middle of a transaction");
        writer_.execute(choose_(3) == 0 ? "rollback" : "commit");
        return wrong;
    }

    std::optional<std::string> readingWithACommitInIt() {
        ++readings_;
        const std::vector<ChatDatabase::Message> before = liveRows();
        bool committed = false;
        moments_->atEmptiedLogShown = [&] {
            if (committed) return;
            committed = true;
            commit([&] { add(1); });
        };
        const std::vector<ChatDatabase::Message> read = database_.messages(ChatDatabase::appleEpoch, 1 << 30).messages;
        moments_->atEmptiedLogShown = {};
        if (read == before) return std::nullopt;
        const std::vector<ChatDatabase::Message> after = liveRows();
        if (committed && read == after) return std::nullopt;
        return difference("a reading with a commit in it", read, {before, after});
    }

    std::string difference(const std::string& when, const std::vector<ChatDatabase::Message>& read,
                           const std::vector<std::vector<ChatDatabase::Message>>& expected) const {
        std::string out = fmt::format("{} (reading {}) read {} rows, SQLite", when, readings_, read.size());
        for (const auto& rows : expected) {
            out += fmt::format(" {} rows", rows.size());
            for (std::size_t i = 0; i < std::max(rows.size(), read.size()); ++i) {
                if (i < rows.size() && i < read.size() && rows[i] == read[i]) continue;
                out += fmt::format(" (first difference at row {}: {} against {})", i,
                                   i < read.size() ? read[i].guid + " " + read[i].text.substr(0, 12) : "none",
                                   i < rows.size() ? rows[i].guid + " " + rows[i].text.substr(0, 12) : "none");
                break;
            }
        }
        return out;
    }

    std::filesystem::path file_;
    Choose choose_;
    std::shared_ptr<MemoryFileWatching> watching_ = std::make_shared<MemoryFileWatching>();
    // What the writer does where a reading may be written under.
    std::shared_ptr<WriterMoments> moments_ = std::make_shared<WriterMoments>();
    SqliteConnection writer_;
    ChatDatabase database_;
    std::int64_t next_ = 1;
    int readings_ = 0;
};

} // namespace tarvo::testing
