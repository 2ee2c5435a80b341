/*
 * Tests the access side of ChatDatabase: its default path, the sentence each Failure kind gives,
 * the schema check naming missing tables and columns, and how a missing, unreadable, non-database
 * or damaged file fails. It also tests reading a file caught in the middle of a checkpoint
 * together with its write-ahead log, and converting Apple time values. Each TEST_F runs in
 * ChatDatabaseTest, whose folder, chatDbPath() and leftoverCopies() let a test build a database
 * with MessagesDatabaseFixture and check that no working copies are left. failureOf turns a thrown
 * Failure into a value to compare, and the SQLite helpers let a test look at the raw log and file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <sqlite3.h>

#include "ChatDatabaseTest.h"

using namespace std::chrono_literals;
using tarvo::ChatDatabase;
using tarvo::testing::ChatDatabaseTest;
using tarvo::testing::MessagesDatabaseFixture;
using Failure = ChatDatabase::Failure;

namespace {

// Runs `read` and answers the failure it throws.
template <class F>
Failure failureOf(F read) {
    try {
        read();
    } catch (const Failure& failure) {
        return failure;
    }
    // Reached only when `read` returned normally: the test is marked failed here.
    ADD_FAILURE() << "no failure was thrown";
    // The caller still needs a Failure to compare, so a query failure is returned, which no
    // expectation in these tests matches.
    return Failure::query("none");
}

// Reads four bytes at `at`, most significant first, as SQLite writes its log headers: bytes 00 00
// 10 00 give 4096. The caller keeps at + 4 within the string.
std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Whether SQLite reads the schema of the database file alone, as if no log were beside it.
bool readsTheFileAlone(const std::filesystem::path& file) {
    sqlite3* opened = nullptr;
    // SQLite's immutable URI parameter makes it skip locking and ignore any -wal file, so only the
    // bytes of the database file are read.
    const std::string uri = "file:" + file.string() + "?immutable=1";
    const int result = sqlite3_open_v2(uri.c_str(), &opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    // Taken even when opening failed, since SQLite may still hand back a handle to close;
    // sqlite3_close on null does nothing.
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> handle(opened, sqlite3_close);
    return result == SQLITE_OK &&
           sqlite3_exec(handle.get(), "select count(*) from sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

TEST_F(ChatDatabaseTest, DefaultPathIsInTheHomeLibrary) {
    EXPECT_EQ(ChatDatabase::defaultPath("/home/someone"), "/home/someone/Library/Messages/chat.db");
}

TEST_F(ChatDatabaseTest, FailureSentences) {
    EXPECT_EQ(Failure::permissionDenied("/x/chat.db").description(),
              "macOS refused access to /x/chat.db. Tarvo needs Full Disk Access.");
    EXPECT_EQ(Failure::notFound("/x/chat.db").description(), "No Messages database at /x/chat.db.");
    EXPECT_EQ(Failure::schemaChanged("d").description(), "The Messages database is not the shape Tarvo knows how to read: d");
    EXPECT_EQ(Failure::query("d").description(), "Reading the Messages database failed: d");
}

TEST_F(ChatDatabaseTest, AWholeDatabasePassesTheSchemaCheck) {
    MessagesDatabaseFixture fixture(chatDbPath());
    const ChatDatabase database(chatDbPath());
    EXPECT_TRUE(database.isReadable());
    EXPECT_NO_THROW(database.verifySchema());
}

TEST_F(ChatDatabaseTest, EachMissingRequiredColumnIsNamed) {
    // Each required column of each required table is removed alone, in a database of its own, and
    // must be named in exactly this form.
    for (const auto& [table, columns] : ChatDatabase::required) {
        for (const auto& column : columns) {
            const auto file = folder / (table + "-" + column + ".db");
            MessagesDatabaseFixture fixture(file, {.withoutColumns = {{table, {column}}}});
            const Failure failure = failureOf([&] { ChatDatabase(file).verifySchema(); });
            EXPECT_EQ(failure.kind(), Failure::Kind::schemaChanged);
            EXPECT_EQ(failure.text(), "`" + table + "` has no `" + column + "`");
        }
    }
}

TEST_F(ChatDatabaseTest, SeveralMissingColumnsAreSortedAndAMissingTableIsNamed) {
    MessagesDatabaseFixture twoGone(chatDbPath(), {.withoutColumns = {{"message", {"text", "attributedBody"}}}});
    // Several gaps in one table are listed after the table once, sorted and joined with ", ".
    EXPECT_EQ(failureOf([&] { ChatDatabase(chatDbPath()).verifySchema(); }).description(),
              "The Messages database is not the shape Tarvo knows how to read: `message` has no `attributedBody`, "
              "`text`");

    const auto file = folder / "no-join.db";
    MessagesDatabaseFixture noJoin(file, {.withoutTables = {"chat_handle_join"}});
    EXPECT_EQ(failureOf([&] { ChatDatabase(file).verifySchema(); }).text(),
              "the table `chat_handle_join` is missing entirely");
}

TEST_F(ChatDatabaseTest, MissingPathIsNotFoundAndNothingIsCreated) {
    const ChatDatabase database(chatDbPath());
    EXPECT_FALSE(database.isReadable());
    EXPECT_FALSE(std::filesystem::exists(chatDbPath()));
    EXPECT_EQ(failureOf([&] { database.verifySchema(); }).description(),
              "No Messages database at " + chatDbPath().string() + ".");
    // Reading messages fails the same way as the schema check, and neither call creates the file
    // or leaves a working copy behind.
    EXPECT_EQ(failureOf([&] { database.outboundSends(ChatDatabase::appleEpoch, 10); }),
              Failure::notFound(chatDbPath()));
    EXPECT_FALSE(std::filesystem::exists(chatDbPath()));
    EXPECT_TRUE(leftoverCopies().empty());
}

TEST_F(ChatDatabaseTest, ADirectoryOrAFileThatIsNoDatabaseCannotBeRead) {
    std::filesystem::create_directory(chatDbPath());
    const auto text = folder / "notes.txt";
    write(text, std::string(8192, 'n'));
    {
        const ChatDatabase directory(chatDbPath());
        EXPECT_FALSE(directory.isReadable());
        // A directory at the database path is reported as refused access, not as a missing file.
        EXPECT_EQ(failureOf([&] { directory.verifySchema(); }), Failure::permissionDenied(chatDbPath()));
        EXPECT_EQ(failureOf([&] { directory.replyAddress("+1"); }), Failure::permissionDenied(chatDbPath()));

        const ChatDatabase notADatabase(text);
        EXPECT_FALSE(notADatabase.isReadable());
        // A file of plain text opens but fails as a query, carrying SQLite's own message.
        EXPECT_EQ(failureOf([&] { notADatabase.verifySchema(); }).description(),
                  "Reading the Messages database failed: file is not a database");
        EXPECT_EQ(failureOf([&] { notADatabase.replyAddress("+1"); }).description(),
                  "Reading the Messages database failed: file is not a database");
    }
    EXPECT_TRUE(leftoverCopies().empty());
}

// A checkpoint copies the log into the database file page by page, the first page first: caught
// after it, the file alone is no database (its schema's first page leads to pages not written yet),
// while the file and its log are one.
TEST_F(ChatDatabaseTest, AFileCaughtInTheMiddleOfACheckpointIsReadable) {
    MessagesDatabaseFixture fixture(chatDbPath());
    const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
    fixture.addMessage({.guid = "m1", .chat = chat, .date = 700000000, .text = "m1"});
    for (int i = 0; i < 60; ++i) {
        fixture.execute("create table later_table_with_a_long_name_" + std::to_string(i) +
                        " (first_column_with_a_long_name text, second_column_with_a_long_name text)");
    }
    const std::string log = contents(chatDbPath().string() + "-wal");
    const std::uint32_t page = bigEndian32(log, 8);
    std::string firstPage;
    // Log frames begin after the 32-byte header, each a 24-byte frame header followed by one page,
    // and a frame's first word is its page number. The last frame for page 1 is kept because a
    // later frame replaces an earlier one.
    for (std::size_t at = 32; at + 24 + page <= log.size(); at += 24 + page) {
        if (bigEndian32(log, at) == 1) firstPage = log.substr(at + 24, page);
    }
    ASSERT_EQ(firstPage.size(), page);
    // Opened for both reading and writing, the stream writes over the first page without
    // truncating the rest of the file.
    std::fstream(chatDbPath(), std::ios::in | std::ios::out | std::ios::binary).write(firstPage.data(), page);
    // Confirms the setup: the file alone must be unreadable, so the reading below can only succeed
    // by taking the log as well.
    ASSERT_FALSE(readsTheFileAlone(chatDbPath()));

    const ChatDatabase database(chatDbPath());
    EXPECT_TRUE(database.isReadable());
    EXPECT_NO_THROW(database.verifySchema());
    EXPECT_EQ(database.messages(ChatDatabase::appleEpoch, 10).messages.size(), 1u);
}

TEST_F(ChatDatabaseTest, ADamagedDatabaseFailsInsteadOfReadingAsNothingNew) {
    makeDamagedDatabase();
    {
        const ChatDatabase database(chatDbPath());
        // The damage leaves the schema intact; only the read of the rows sees it, and it must
        // throw rather than return an empty batch.
        EXPECT_NO_THROW(database.verifySchema());
        EXPECT_EQ(failureOf([&] { database.outboundSends(ChatDatabase::appleEpoch, 10); }).description(),
                  "Reading the Messages database failed: database disk image is malformed");
    }
    EXPECT_TRUE(leftoverCopies().empty());
}

TEST_F(ChatDatabaseTest, AppleTimeValues) {
    using std::chrono::nanoseconds;
    using std::chrono::seconds;
    struct Case {
        std::int64_t raw;
        ChatDatabase::Date date;
    };
    const auto epoch = ChatDatabase::appleEpoch;
    // Up to the threshold a raw value counts seconds; above it, nanoseconds. 4000000000 is
    // seconds, 1000000000001 nanoseconds, and 786000000123456789 splits into 786000000 s and
    // 123456789 ns.
    for (const Case& c : std::initializer_list<Case>{
             {0, epoch},
             {-86400, epoch - 24h},
             {4000000000, epoch + seconds(4000000000)},
             {1000000000001, epoch + nanoseconds(1000000000001)},
             {786000000123456789, epoch + seconds(786000000) + nanoseconds(123456789)},
         }) {
        EXPECT_EQ(ChatDatabase::appleTimeToDate(c.raw), c.date) << c.raw;
    }
    // The Apple epoch lies 978307200 seconds after the Unix epoch.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(epoch), 978307200);
    // Whole seconds are cut toward zero, so 1.5 s on either side gives 1 or −1 rather than
    // rounding down to −2.
    EXPECT_EQ(ChatDatabase::appleSeconds(epoch + 1500ms), 1);
    EXPECT_EQ(ChatDatabase::appleSeconds(epoch - 1500ms), -1);
    // The threshold itself still counts seconds: beyond what a date holds, so it stays at the
    // far end instead of wrapping around, as other nonsense values do.
    EXPECT_GT(ChatDatabase::appleTimeToDate(1000000000000), epoch + std::chrono::years(200));
    EXPECT_GT(ChatDatabase::appleTimeToDate(INT64_MAX), epoch);
    EXPECT_LT(ChatDatabase::appleTimeToDate(INT64_MIN), epoch);
}
