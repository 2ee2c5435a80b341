#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ChatDatabaseTest.h"
#include "ReferenceReading.h"
#include "Support/CapturedPlainLog.h"
#include "Support/MemoryFileWatching.h"
#include "Support/RunningProgram.h"
#include "WriterMoments.h"
#include "TarvoBase/FileCalls.h"
#include "TarvoCore/Messages/ChatDatabase/LiveFiles.h"
#include "TarvoCore/Messages/ChatDatabase/LogFollower.h"
#include "TarvoCore/Messages/ChatDatabase/LogReplay.h"
#include "TarvoCore/Messages/ChatDatabase/SqliteConnection.h"

using tarvo::ChatDatabase;
using tarvo::testing::ChatDatabaseTest;
using tarvo::testing::MessagesDatabaseFixture;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t t = 780000000;
const auto at = tarvo::testing::appleDate;

} // namespace

// A reading's snapshot is a lock on the live index, and a process lets go of all its locks on a
// file once it closes any descriptor of that file. The follower lets go of the files on the
// watcher's thread while a reading may hold its snapshot, so it closes them only when told to:
// until then a checkpoint that would empty the log still waits for the snapshot.
TEST_F(ChatDatabaseTest, TheFollowerLettingGoOfTheLiveFilesLeavesAReadingsSnapshotHeld) {
    MessagesDatabaseFixture fixture(chatDbPath());
    const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
    fixture.addMessage({.guid = "m1", .chat = chat, .date = t, .text = "m1"});
    const std::string path = chatDbPath().string();
    auto snapshot = tarvo::SqliteConnection::open(path, tarvo::SqliteConnection::Mode::readOnly);
    ASSERT_TRUE(snapshot);
    snapshot->execute("begin");
    snapshot->prepare("select count(*) from message").step();
    fixture.addMessage({.guid = "m2", .chat = chat, .date = t + 1, .text = "m2"});
    const auto emptyTheLog = [&] {
        tarvo::testing::RunningProgram checkpoint("/usr/bin/sqlite3", {path, "pragma wal_checkpoint(truncate);"}, {});
        EXPECT_EQ(checkpoint.exitStatus(), 0) << checkpoint.output();
        return checkpoint.output().starts_with("0|");
    };

    const int flags = O_RDONLY | O_NONBLOCK;
    const tarvo::FileDescriptor log = tarvo::FileCalls::openIfThere(path + "-wal", flags);
    const tarvo::FileDescriptor index = tarvo::FileCalls::openIfThere(path + "-shm", flags);
    const tarvo::LiveFiles::Mark logMark = tarvo::LiveFiles::Mark::at(path + "-wal");
    std::string header(32, '\0');
    ASSERT_EQ(tarvo::FileCalls::readAt(log.get(), header.data(), header.size(), 0), header.size());
    const std::optional<tarvo::LogReplay::Position> start = tarvo::LogReplay::start(header);
    ASSERT_TRUE(start);
    tarvo::LogFollower follower(path);
    follower.followFrom(log, index, logMark, *start, {}, 2);
    follower.forget();
    EXPECT_FALSE(emptyTheLog());
    EXPECT_GT(fs::file_size(path + "-wal"), 0u);

    follower.closeWhatWasLetGo();
    EXPECT_TRUE(emptyTheLog()) << "closing the follower's descriptors let go of the snapshot";
}

// A writer that checkpoints often starts its log over every few commits, writing each new log over
// the old one: between two readings the frames the copy did not take are gone from the log. While
// the log is followed as it is written, the copy learns the pages each log wrote before the next
// is written over it, and a reading takes only those; when the follower could not keep up, the
// reading copies the whole file once, says so, and the next one is cheap again.
TEST_F(ChatDatabaseTest, AWriterThatStartsItsLogOverBetweenReadingsIsReadWithoutAWholeCopyWhileItsLogIsFollowed) {
    const std::string madeAgain = "tarvo: what changed in the Messages database since the last reading cannot be "
                                  "told (the writer started its log over, and neither the log nor its index still "
                                  "shows what the old log held); the copy is made again from the whole database file";
    struct Case {
        const char* name;
        // Of the 60 commits between the readings, those after which the follower looks.
        bool (*looksAfter)(int commit);
        bool wholeCopy;
    };
    const Case cases[] = {
        {"a look after every commit", [](int) { return true; }, false},
        {"no look at all", [](int) { return false; }, true},
        {"no look while the log started over twice", [](int commit) { return commit < 20 || commit > 40; }, true},
    };
    const auto watching = std::make_shared<tarvo::testing::MemoryFileWatching>();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / ("following" + std::to_string(n++) + ".db");
        const fs::path log = file.string() + "-wal";
        MessagesDatabaseFixture fixture(file);
        const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
        // The log starts over every few commits.
        fixture.execute("pragma wal_autocheckpoint = 20");
        int date = 1;
        const auto commit = [&](int number) {
            fixture.execute("begin");
            const std::string guid = "r" + std::to_string(date);
            fixture.addMessage({.guid = guid, .chat = chat, .date = t + date, .text = guid + std::string(900, '.')});
            ++date;
            // An edit of the first row, on a page no other commit writes.
            if (number % 5 == 0) fixture.execute(fmt::format("update message set text = 'edited {}' where guid = 'r1'", number));
            fixture.execute("commit");
        };
        const ChatDatabase database(file, {.copies = {.watching = watching}});
        for (int i = 0; i < 10; ++i) commit(i);
        EXPECT_EQ(database.messages(at(0), 5000).messages, tarvo::testing::referenceMessages(file));

        const tarvo::testing::CapturedPlainLog lines;
        for (int i = 1; i <= 60; ++i) {
            commit(i);
            if (c.looksAfter(i)) watching->changed(log);
        }
        EXPECT_EQ(database.messages(at(0), 5000).messages, tarvo::testing::referenceMessages(file));
        for (int i = 61; i <= 80; ++i) {
            commit(i);
            watching->changed(log);
        }
        const std::vector<ChatDatabase::Message> read = database.messages(at(0), 5000).messages;
        EXPECT_EQ(read, tarvo::testing::referenceMessages(file));
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(read.front().text, "edited 80");
        EXPECT_EQ(lines.lines(), c.wholeCopy ? std::vector<std::string>{madeAgain} : std::vector<std::string>{})
            << fmt::format("{}", fmt::join(lines.lines(), "\n"));
    }
}

// Another database file is renamed over the live one as the writer starts its log over (a restore,
// say), and the writer goes on into the same log. Neither what the copy held nor the pages the
// follower saw belong to the new file: the copy is made again from it, whatever it holds.
TEST_F(ChatDatabaseTest, ADatabaseRenamedOverTheLiveOneWhileItsLogStartsOverIsCopiedWhole) {
    const auto watching = std::make_shared<tarvo::testing::MemoryFileWatching>();
    const fs::path file = chatDbPath();
    const fs::path log = file.string() + "-wal";
    MessagesDatabaseFixture fixture(file);
    const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
    int date = 1;
    // Rows of a kilobyte: the first row's page is written by no later commit.
    const auto add = [&] {
        const std::string guid = "r" + std::to_string(date);
        fixture.addMessage({.guid = guid, .chat = chat, .date = t + date, .text = std::string(1000, 'a')});
        ++date;
        watching->changed(log);
    };
    for (int i = 0; i < 12; ++i) add();
    const ChatDatabase database(file, {.copies = {.watching = watching}});
    EXPECT_EQ(database.messages(at(0), 500).messages, tarvo::testing::referenceMessages(file));
    for (int i = 0; i < 4; ++i) add();
    fixture.execute("pragma wal_checkpoint(restart)");

    // The database as it stands now, its first row since edited: another file of the same shape.
    const fs::path restored = folder / "restored.db";
    fs::copy_file(file, restored);
    const std::string edited(1000, 'b');
    {
        auto editing = tarvo::SqliteConnection::open(restored.string(), tarvo::SqliteConnection::Mode::readWrite);
        ASSERT_TRUE(editing);
        editing->execute("update message set text = '" + edited + "' where guid = 'r1'");
    }
    const tarvo::testing::CapturedPlainLog lines;
    fs::rename(restored, file);
    add();

    const std::vector<ChatDatabase::Message> read = database.messages(at(0), 500).messages;
    EXPECT_EQ(read, tarvo::testing::referenceMessages(file));
    ASSERT_EQ(read.size(), 17u);
    EXPECT_EQ(read.front().text, edited);
    EXPECT_EQ(lines.lines(), std::vector<std::string>{"tarvo: what changed in the Messages database since the last "
                                                      "reading cannot be told (the database file was replaced); the "
                                                      "copy is made again from the whole database file"})
        << fmt::format("{}", fmt::join(lines.lines(), "\n"));
}

// A writer also ends a log by emptying it (a truncating checkpoint) and by closing the database,
// its last connection copying the log into the database file and removing it; then it begins the
// next log in the emptied file or in a new one. While the follower looks often enough to know each
// log whole, a reading after any of these takes only the pages that changed; where it could not
// know (the list of an emptied log cleared by the next log's first frame before a look, a new file's
// log started over before one), the reading copies the whole file once and says so.
TEST_F(ChatDatabaseTest, AWriterThatEmptiesItsLogOrClosesTheDatabaseBetweenReadingsIsReadWithoutAWholeCopy) {
    const std::string madeAgain = "tarvo: what changed in the Messages database since the last reading cannot be "
                                  "told (the writer";
    struct Writer {
        MessagesDatabaseFixture& fixture;
        tarvo::testing::MemoryFileWatching& watching;
        tarvo::testing::WriterMoments& moments;
        fs::path log;
        std::int64_t chat;
        int date = 1;

        void commit(bool looked) {
            fixture.execute("begin");
            const std::string guid = "r" + std::to_string(date);
            fixture.addMessage({.guid = guid, .chat = chat, .date = t + date, .text = guid + std::string(900, '.')});
            fixture.execute(fmt::format("update message set text = 'edited {}' where guid = 'r1'", date));
            ++date;
            fixture.execute("commit");
            if (looked) look();
        }
        void commits(int count, bool looked) {
            for (int i = 0; i < count; ++i) commit(looked);
        }
        void look() const { watching.changed(log); }
        // An edit, of the same size, of the page of a row no other commit here writes: the commits
        // write the first row's page and the last ones.
        void editAlone(int row = 6) const {
            fixture.execute(fmt::format("update message set text = upper(text) where guid = 'r{}'", row));
        }
        void empty(bool looked) {
            fixture.execute("pragma wal_checkpoint(truncate)");
            if (looked) look();
        }
        // The follower tells a log removed from the database file's next change by the files'
        // times, which the file system keeps to a clock tick: a writer here takes one to restart.
        void closeAndOpen(bool looked) {
            fixture.reopen();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (looked) look();
        }
    };
    struct Case {
        const char* name;
        void (*between)(Writer& writer);
        bool wholeCopy;
        // Whether the writer empties its log before the first reading, which copies the whole file.
        bool emptiedFirst = false;
    };
    const Case cases[] = {
        {"emptied after commits looked at, then written again",
         [](Writer& w) {
             w.commits(5, true);
             w.empty(true);
             w.commits(5, true);
         },
         false},
        {"emptied after commits not looked at, then written again",
         [](Writer& w) {
             w.commits(5, false);
             w.empty(true);
             w.commits(5, true);
         },
         false},
        {"emptied twice, written between and after",
         [](Writer& w) {
             w.commits(3, false);
             w.empty(true);
             w.commits(3, false);
             w.empty(true);
             w.commits(3, false);
         },
         false},
        {"emptied and written again before a look",
         [](Writer& w) {
             w.commits(5, false);
             w.empty(false);
             w.commits(5, true);
         },
         true},
        {"closed after commits looked at, opened again and written",
         [](Writer& w) {
             w.commits(5, true);
             w.closeAndOpen(true);
             w.commits(5, true);
         },
         false},
        {"closed after commits not looked at, opened again and written",
         [](Writer& w) {
             w.commits(5, false);
             w.closeAndOpen(true);
             w.commits(5, false);
         },
         false},
        {"closed, and the new log written and started over before a look",
         [](Writer& w) {
             w.commits(5, true);
             w.closeAndOpen(false);
             w.commits(5, false);
             w.fixture.execute("pragma wal_checkpoint(restart)");
             w.commits(5, true);
         },
         true},
        {"closed twice, a log written between, before a look",
         [](Writer& w) {
             w.commits(5, true);
             w.closeAndOpen(false);
             w.commits(5, false);
             w.closeAndOpen(true);
             w.commits(5, true);
         },
         true},
        {"closed twice, a row of a page no other log wrote edited between, before a look",
         [](Writer& w) {
             w.commits(5, true);
             w.closeAndOpen(false);
             w.editAlone();
             w.closeAndOpen(true);
             w.commits(3, true);
         },
         true},
        {"opened again, and its new log written and started over before a look",
         [](Writer& w) {
             w.commits(5, true);
             w.closeAndOpen(true);
             // Its first reading makes the new log file.
             w.fixture.execute("select count(*) from message");
             w.look();
             w.editAlone();
             w.fixture.execute("pragma wal_checkpoint(restart)");
             w.commits(3, true);
         },
         true},
        {"closed and left closed",
         [](Writer& w) {
             w.commits(5, false);
             w.closeAndOpen(true);
         },
         false},
        {"closed after a row of a page no later log writes was edited, before a look",
         [](Writer& w) {
             w.commits(5, true);
             w.editAlone(9);
             w.closeAndOpen(true);
             w.commits(3, true);
         },
         false},
        {"started over twice after a row of a page no later log writes was edited, before a look",
         [](Writer& w) {
             w.commits(5, true);
             w.editAlone();
             w.fixture.execute("pragma wal_checkpoint(restart)");
             w.commits(3, true);
             w.fixture.execute("pragma wal_checkpoint(restart)");
             w.commits(3, true);
         },
         false},
        {"emptied while a look reads the log, then written again",
         [](Writer& w) {
             w.commits(5, false);
             w.moments.onceAtLogSizeTaken = [&w] { w.empty(false); };
             w.look();
             w.commits(5, true);
         },
         false},
        {"copied whole beside its emptied log, then written and checkpointed",
         [](Writer& w) {
             w.commits(5, true);
             w.fixture.execute("pragma wal_checkpoint(passive)");
             w.look();
             w.commits(2, true);
         },
         false, true},
    };
    const auto watching = std::make_shared<tarvo::testing::MemoryFileWatching>();
    const auto moments = std::make_shared<tarvo::testing::WriterMoments>();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / ("ending" + std::to_string(n++) + ".db");
        MessagesDatabaseFixture fixture(file);
        Writer writer{.fixture = fixture,
                      .watching = *watching,
                      .moments = *moments,
                      .log = file.string() + "-wal",
                      .chat = fixture.addChat({.chatIdentifier = "+15550001"})};
        const ChatDatabase database(file, {.copies = {.watching = watching, .moments = moments}});
        writer.commits(10, true);
        if (c.emptiedFirst) writer.empty(true);
        EXPECT_EQ(database.messages(at(0), 5000).messages, tarvo::testing::referenceMessages(file));

        const tarvo::testing::CapturedPlainLog lines;
        c.between(writer);
        const std::vector<ChatDatabase::Message> read = database.messages(at(0), 5000).messages;
        EXPECT_EQ(read, tarvo::testing::referenceMessages(file));
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(read.front().text, fmt::format("edited {}", writer.date - 1));
        const bool saidWhole = lines.lines().size() == 1 && lines.lines()[0].starts_with(madeAgain);
        EXPECT_EQ(c.wholeCopy ? saidWhole : lines.lines().empty(), true)
            << fmt::format("{}", fmt::join(lines.lines(), "\n"));
        // And the reading after goes on from there.
        writer.commits(3, true);
        EXPECT_EQ(database.messages(at(0), 5000).messages, tarvo::testing::referenceMessages(file));
    }
}

// A log gone from its path but still linked elsewhere was renamed away, not removed by the writer's
// last connection, which copies all of it into the database file first: nothing tells that the
// database file holds it, and the reading copies the whole file, saying so.
TEST_F(ChatDatabaseTest, ALogRenamedAwayIsNotTakenAsRemoved) {
    const auto watching = std::make_shared<tarvo::testing::MemoryFileWatching>();
    const fs::path file = chatDbPath();
    const fs::path log = file.string() + "-wal";
    const fs::path aside = file.string() + "-wal.aside";
    MessagesDatabaseFixture fixture(file);
    const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
    int date = 1;
    const auto commit = [&] {
        const std::string guid = "r" + std::to_string(date);
        fixture.addMessage({.guid = guid, .chat = chat, .date = t + date++, .text = guid + std::string(900, '.')});
    };
    const ChatDatabase database(file, {.copies = {.watching = watching}});
    for (int i = 0; i < 10; ++i) commit();
    EXPECT_EQ(database.messages(at(0), 500).messages, tarvo::testing::referenceMessages(file));
    for (int i = 0; i < 5; ++i) commit();
    // Every frame of the log is in the database file, as when a writer's last connection removes it.
    fixture.execute("pragma wal_checkpoint(passive)");
    const std::vector<ChatDatabase::Message> live = tarvo::testing::referenceMessages(file);

    const tarvo::testing::CapturedPlainLog lines;
    fs::rename(log, aside);
    watching->changed(log);
    EXPECT_EQ(database.messages(at(0), 500).messages, live);
    fs::rename(aside, log);
    EXPECT_EQ(lines.lines(), std::vector<std::string>{"tarvo: what changed in the Messages database since the last "
                                                      "reading cannot be told (the writer's log was replaced); the "
                                                      "copy is made again from the whole database file"})
        << fmt::format("{}", fmt::join(lines.lines(), "\n"));
}
