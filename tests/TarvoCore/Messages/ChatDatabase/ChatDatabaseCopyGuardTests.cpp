#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ChatDatabaseTest.h"
#include "ReferenceReading.h"
#include "WriterMoments.h"
#include "Support/CapturedPlainLog.h"
#include "Support/MemoryFileWatching.h"
#include "TarvoBase/FileCalls.h"
#include "TarvoBase/FileDescriptor.h"
#include "TarvoCore/Messages/ChatDatabase/ChatDatabaseCopy.h"
#include "TarvoCore/Messages/ChatDatabase/SqliteConnection.h"

using tarvo::ChatDatabase;
using tarvo::FileDescriptor;
using tarvo::testing::ChatDatabaseTest;
using tarvo::testing::MessagesDatabaseFixture;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t t = 780000000;
const auto at = tarvo::testing::appleDate;

// The writer's index of its log: two copies of a header, its counters, then the page each frame
// wrote, in the machine's own byte order. The forger changes it for one reading and puts it back
// before the writer looks at it again.
class ForgedIndex {
public:
    explicit ForgedIndex(const fs::path& index)
        : file_(tarvo::FileCalls::open(index, O_RDWR)), original_(fs::file_size(index), '\0') {
        tarvo::FileCalls::readAt(file_.get(), original_.data(), original_.size(), 0);
        forged_ = original_;
    }
    ~ForgedIndex() { tarvo::FileCalls::writeAllAt(file_.get(), original_, 0); }
    ForgedIndex(const ForgedIndex&) = delete;
    ForgedIndex& operator=(const ForgedIndex&) = delete;

    std::uint32_t listed(std::int64_t frame) const { return word(listAt(frame)); }
    void list(std::int64_t frame, std::uint32_t page) { putWord(listAt(frame), page); }

    // Says the log has `frames` frames, in both copies of the header, under a checksum that holds.
    void setLastFrame(std::uint32_t frames) {
        putWord(lastFrameAt, frames);
        std::uint32_t sums[2] = {0, 0};
        for (std::size_t at = 0; at < checksummed; at += 8) {
            sums[0] += word(at) + sums[1];
            sums[1] += word(at + 4) + sums[0];
        }
        putWord(checksummed, sums[0]);
        putWord(checksummed + 4, sums[1]);
        forged_.replace(headerSize, headerSize, forged_.substr(0, headerSize));
    }

    void write() const { tarvo::FileCalls::writeAllAt(file_.get(), forged_, 0); }

private:
    static constexpr std::size_t headerSize = 48;
    static constexpr std::size_t lastFrameAt = 16;
    static constexpr std::size_t checksummed = 40;
    static constexpr std::size_t listStart = 136;

    static std::size_t listAt(std::int64_t frame) { return listStart + 4 * static_cast<std::size_t>(frame - 1); }
    std::uint32_t word(std::size_t at) const {
        std::uint32_t value = 0;
        std::memcpy(&value, forged_.data() + at, sizeof value);
        return value;
    }
    void putWord(std::size_t at, std::uint32_t value) { std::memcpy(forged_.data() + at, &value, sizeof value); }

    FileDescriptor file_;
    std::string original_;
    std::string forged_;
};

// Frames in a log that was never started over.
std::int64_t framesIn(const fs::path& log) { return (static_cast<std::int64_t>(fs::file_size(log)) - 32) / (24 + 4096); }

// Two users that exist nowhere: one owns a file, the other reads.
constexpr uid_t owner = 64124;
constexpr uid_t reader = 64123;

// For as long as it lives, file permissions bind this thread as they bind `reader`, where the
// superuser runs it; the kernel keeps them per thread.
class ReadingAsAnotherUser {
public:
    ReadingAsAnotherUser() {
        if (!superuser_) return;
        ::setfsgid(reader);
        ::setfsuid(reader);
        EXPECT_EQ(::setfsuid(static_cast<uid_t>(-1)), reader);
    }
    ~ReadingAsAnotherUser() {
        if (!superuser_) return;
        ::setfsuid(::geteuid());
        ::setfsgid(::getegid());
    }
    ReadingAsAnotherUser(const ReadingAsAnotherUser&) = delete;
    ReadingAsAnotherUser& operator=(const ReadingAsAnotherUser&) = delete;

private:
    const bool superuser_ = ::geteuid() == 0;
};

void giveAway(const fs::path& file) {
    ASSERT_EQ(::chown(file.c_str(), owner, owner), 0);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
}

void takeBack(const fs::path& file) {
    ASSERT_EQ(::chown(file.c_str(), ::geteuid(), ::getegid()), 0);
    using fs::perms;
    fs::permissions(file, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
}

// The index beside the log `log`.
fs::path indexBeside(const fs::path& log) {
    const std::string path = log.string();
    return path.substr(0, path.size() - std::string("-wal").size()) + "-shm";
}

// The writer goes on writing a file moved aside through what it holds open.
fs::path aside(const fs::path& file) { return file.string() + ".aside"; }
void moveAside(const fs::path& file) { fs::rename(file, aside(file)); }
void moveBack(const fs::path& file) {
    fs::remove(file);
    fs::rename(aside(file), file);
}

} // namespace

// Once the writer has emptied its log, the copy takes the pages its index lists only where the
// index is proven to be the emptied log's and to list it whole; each guard alone stands between a
// reading and a copy that misses rows or keeps an edit stale. Where one fails, the copy is made
// again, saying why.
TEST_F(ChatDatabaseTest, TheEmptiedLogsIndexIsTrustedOnlyAsFarAsEachGuardProvesIt) {
    const std::string untold = "tarvo: what changed in the Messages database since the last reading cannot be told "
                               "(the writer started its log over, and neither the log nor its index still shows "
                               "what the old log held); the copy is made again from the whole database file";
    const std::string wroteMeanwhile = "tarvo: what changed in the Messages database since the last reading cannot "
                                       "be told (the writer wrote while its emptied log's pages were taken); the copy "
                                       "is made again from the whole database file";
    struct Case {
        const char* name;
        // Before the last reading: the index of the emptied log at `index`, whose list gives the
        // frames the copy took first (`taken` of them, then `unseen`), or a row committed
        // `during` the reading.
        std::function<void(ForgedIndex& index, std::int64_t taken, std::int64_t unseen)> forge;
        bool during;
        // Whether the copy took a whole log through the index before the one the reading takes.
        bool anEmptiedLogBefore;
        std::string line;
    };
    const Case cases[] = {
        {"a list that does not give the frames taken as they were: a log listed afresh",
         [](ForgedIndex& index, std::int64_t taken, std::int64_t unseen) {
             for (std::int64_t frame = 1; frame <= taken + unseen; ++frame) {
                 index.list(frame, frame <= unseen ? index.listed(taken + frame) : 0);
             }
         },
         false, false, untold},
        {"a header that says the log has frames again, the list cleared past them",
         [](ForgedIndex& index, std::int64_t taken, std::int64_t unseen) {
             for (std::int64_t frame = taken + 1; frame <= taken + unseen; ++frame) index.list(frame, 0);
             index.setLastFrame(static_cast<std::uint32_t>(taken));
         },
         false, false, untold},
        {"a writer that commits after the header was read and before the list is", {}, true, true, wroteMeanwhile},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / ("guard" + std::to_string(n++) + ".db");
        const fs::path log = file.string() + "-wal";
        MessagesDatabaseFixture fixture(file);
        const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
        int date = 1;
        // Rows of a kilobyte: the first row's page is not the last one's.
        const auto add = [&](int count) {
            fixture.execute("begin");
            for (int i = 0; i < count; ++i, ++date) {
                const std::string guid = "r" + std::to_string(date);
                fixture.addMessage({.guid = guid, .chat = chat, .date = t + date, .text = guid + std::string(1000, '.')});
            }
            fixture.execute("commit");
        };
        const auto unseenEdit = [&](int round) {
            add(3);
            fixture.execute(fmt::format("update message set text = 'edited {}' where guid = 'r1'", round));
        };
        // Where the reading has found the log emptied, the writer writes as it may.
        bool writesMeanwhile = false;
        const auto moments = std::make_shared<tarvo::testing::WriterMoments>();
        moments->atEmptiedLogShown = [&] {
            if (writesMeanwhile) add(1);
        };
        const ChatDatabase database(file, {.copies = {.moments = moments}});
        for (int commit = 0; commit < 20; ++commit) add(1);
        EXPECT_EQ(database.messages(at(0), 5000).messages, tarvo::testing::referenceMessages(file));
        if (c.anEmptiedLogBefore) {
            unseenEdit(0);
            fixture.execute("pragma wal_checkpoint(truncate)");
            EXPECT_EQ(database.messages(at(0), 5000).messages, tarvo::testing::referenceMessages(file));
        }
        const std::int64_t taken = c.anEmptiedLogBefore ? 0 : framesIn(log);
        unseenEdit(1);
        const std::int64_t unseen = framesIn(log) - taken;
        fixture.execute("pragma wal_checkpoint(truncate)");
        ASSERT_EQ(fs::file_size(log), 0u);

        const tarvo::testing::CapturedPlainLog lines;
        std::vector<ChatDatabase::Message> read;
        if (c.forge) {
            ForgedIndex index(file.string() + "-shm");
            c.forge(index, taken, unseen);
            index.write();
            read = database.messages(at(0), 5000).messages;
        } else {
            writesMeanwhile = true;
            read = database.messages(at(0), 5000).messages;
            writesMeanwhile = false;
        }
        const std::vector<ChatDatabase::Message> live = tarvo::testing::referenceMessages(file);
        EXPECT_EQ(read, live);
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(read.front().text, "edited 1");
        EXPECT_EQ(lines.lines(), std::vector<std::string>{c.line}) << fmt::format("{}", fmt::join(lines.lines(), "\n"));
        add(1);
        EXPECT_EQ(database.messages(at(0), 5000).messages, tarvo::testing::referenceMessages(file));
    }
}

// With a rollback journal nothing shows what a commit changed, and nothing holds a writer back
// while the file is read: a reading reads the whole file at most once, saying so, and leaves a file
// that changed meanwhile, or whose writer is in the middle of a transaction, to the next reading.
TEST_F(ChatDatabaseTest, ADatabaseWithARollbackJournalIsReadWholeAtMostOnceAReading) {
    const std::string changed = "tarvo: what changed in the Messages database since the last reading cannot be told "
                                "(the database file changed, and no log the copy saw shows how); the copy is made "
                                "again from the whole database file";
    const std::string unfinished = "tarvo: what changed in the Messages database since the last reading cannot be "
                                   "told (the last reading did not finish); the copy is made again from the whole "
                                   "database file";
    const fs::path file = chatDbPath();
    MessagesDatabaseFixture fixture(file);
    fixture.execute("pragma journal_mode = delete");
    const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
    int date = 1;
    const auto add = [&] {
        const std::string guid = "r" + std::to_string(date);
        fixture.addMessage({.guid = guid, .chat = chat, .date = t + date++, .text = guid + std::string(3000, '.')});
    };
    add();
    const auto moments = std::make_shared<tarvo::testing::WriterMoments>();
    const ChatDatabase database(file, {.copies = {.moments = moments}});
    EXPECT_EQ(database.messages(at(0), 500).messages, tarvo::testing::referenceMessages(file));
    EXPECT_EQ(moments->wholeCopies, 1);

    struct Reading {
        const char* name;
        std::function<void()> before;
        std::function<void()> whileCopied;
        // Whole reads, and whether the reading is left to the next.
        int wholeCopies;
        bool left;
        std::vector<std::string> lines;
    };
    const Reading readings[] = {
        {"after a commit", add, {}, 1, false, {changed}},
        // Its cache full, the writer writes pages of the transaction into the database file.
        {"after a commit, with the writer in the middle of the next, which outgrew its cache", [&] {
             add();
             fixture.execute("pragma cache_size = 2; begin");
             for (int i = 0; i < 20; ++i) add();
         },
         {}, 0, true, {}},
        {"once the writer has committed", [&] { fixture.execute("commit"); }, {}, 1, false, {unfinished}},
        {"with a commit while the file is copied", add, add, 1, true, {changed}},
        {"after that", {}, {}, 1, false, {unfinished}},
        {"when nothing changed", {}, {}, 0, false, {}},
    };
    for (const Reading& r : readings) {
        SCOPED_TRACE(r.name);
        if (r.before) r.before();
        moments->wholeCopies = 0;
        moments->onceAtDatabaseFileCopied = r.whileCopied;
        const tarvo::testing::CapturedPlainLog lines;
        if (r.left) {
            EXPECT_THROW(database.messages(at(0), 500), ChatDatabase::Failure);
        } else {
            EXPECT_EQ(database.messages(at(0), 500).messages, tarvo::testing::referenceMessages(file));
        }
        EXPECT_EQ(moments->wholeCopies, r.wholeCopies);
        EXPECT_EQ(lines.lines(), r.lines) << fmt::format("{}", fmt::join(lines.lines(), "\n"));
    }
}

// A database with no log gives a reading no snapshot to hold, so a writer that opens it while the
// file is read whole, beginning its log, spoils that read. The log gives the next attempt a
// snapshot, under which the writer copies nothing into the file: the reading reads the file whole
// once more rather than fail, and the copy goes on from there. It reads it again only under a
// snapshot, which a log without its index does not give: the writer makes the log first, and the
// reading waits for the index rather than leave what was committed to the next reading. Under a
// snapshot only files put in place of the live ones spoil a read, and a reading makes no third
// even where those files give it a snapshot.
TEST_F(ChatDatabaseTest, AWholeReadSpoiltByALogBegunMeanwhileIsMadeOnceMoreUnderASnapshot) {
    struct Writing {
        fs::path file;
        MessagesDatabaseFixture fixture{file};
        std::int64_t chat = fixture.addChat({.chatIdentifier = "+15550001"});
        int date = 1;

        void commit() {
            const std::string guid = "r" + std::to_string(date);
            fixture.addMessage({.guid = guid, .chat = chat, .date = t + date++, .text = guid + std::string(900, '.')});
        }
        // A database of the same shape restored in place of the live one, the live one's log and
        // index removed with it.
        void restore() {
            const fs::path restored = file.string() + ".restored";
            fixture.execute("vacuum into '" + restored.string() + "'");
            const auto restoring =
                tarvo::SqliteConnection::open(restored.string(), tarvo::SqliteConnection::Mode::readWrite);
            ASSERT_TRUE(restoring);
            restoring->execute("pragma journal_mode = delete");
            fs::rename(restored, file);
            fs::remove(file.string() + "-wal");
            fs::remove(file.string() + "-shm");
        }
        // The same, restored with a log and an index of its own, written by a writer kept open.
        void restoreWithItsLog() {
            const fs::path restored = file.string() + ".restored";
            fixture.execute("vacuum into '" + restored.string() + "'");
            restorer = tarvo::SqliteConnection::open(restored.string(), tarvo::SqliteConnection::Mode::readWrite);
            ASSERT_TRUE(restorer);
            restorer->execute("pragma journal_mode = wal; pragma wal_autocheckpoint = 0; "
                              "update message set text = upper(text)");
            for (const char* suffix : {"-wal", "-shm", ""}) {
                fs::rename(restored.string() + suffix, file.string() + suffix);
            }
        }
        std::optional<tarvo::SqliteConnection> restorer = std::nullopt;
    };
    struct Case {
        const char* name;
        // What the writer does while the file is read whole the first time, and the second.
        void (*whileFirstRead)(Writing&);
        void (*whileSecondRead)(Writing&);
        int wholeCopies;
        bool left;
        // What the writer does while the reading waits for the index of its log.
        void (*whileIndexAwaited)(Writing&) = nullptr;
    };
    const Case cases[] = {
        {"the writer opens the database and commits", [](Writing& w) { w.commit(); }, nullptr, 2, false},
        {"the writer commits and empties its log into the database file", [](Writing& w) {
             w.commit();
             w.commit();
             w.fixture.execute("pragma wal_checkpoint(truncate)");
         },
         nullptr, 2, false},
        {"the writer commits during both reads", [](Writing& w) { w.commit(); }, [](Writing& w) { w.commit(); }, 2,
         false},
        {"a database is restored in place of the live one during the second read", [](Writing& w) { w.commit(); },
         [](Writing& w) { w.restore(); }, 2, true},
        {"the writer's log stands without its index", [](Writing& w) {
             w.commit();
             fs::remove(w.file.string() + "-shm");
         },
         nullptr, 1, true},
        {"the writer has made its log and not yet its index when the file is to be read again", [](Writing& w) {
             w.commit();
             moveAside(w.file.string() + "-shm");
         },
         nullptr, 2, false, [](Writing& w) { moveBack(w.file.string() + "-shm"); }},
        {"a database with its own log and index is restored in place of the live one during the second read",
         [](Writing& w) { w.commit(); }, [](Writing& w) { w.restoreWithItsLog(); }, 2, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Writing w{.file = folder / ("nolog" + std::to_string(n++) + ".db")};
        for (int i = 0; i < 20; ++i) w.commit();
        w.fixture.reopen();
        ASSERT_FALSE(fs::exists(w.file.string() + "-wal"));
        const auto moments = std::make_shared<tarvo::testing::WriterMoments>();
        const ChatDatabase database(w.file, {.copies = {.moments = moments}});
        moments->onceAtDatabaseFileCopied = [&] {
            c.whileFirstRead(w);
            moments->onceAtDatabaseFileCopied = [&] {
                if (c.whileSecondRead) c.whileSecondRead(w);
            };
        };
        moments->onceAtIndexAwaited = [&] {
            if (c.whileIndexAwaited) c.whileIndexAwaited(w);
        };
        if (c.left) {
            EXPECT_THROW(database.messages(at(0), 500), ChatDatabase::Failure);
            EXPECT_EQ(moments->wholeCopies, c.wholeCopies);
            continue;
        }
        // Read before the reference, which would otherwise not see what the writer did meanwhile.
        std::vector<ChatDatabase::Message> read;
        ASSERT_NO_THROW(read = database.messages(at(0), 500).messages)
            << "what was committed before the reading ended is left to the next";
        EXPECT_EQ(read, tarvo::testing::referenceMessages(w.file));
        EXPECT_EQ(moments->wholeCopies, c.wholeCopies);
        w.commit();
        moments->wholeCopies = 0;
        read = database.messages(at(0), 500).messages;
        EXPECT_EQ(read, tarvo::testing::referenceMessages(w.file));
        EXPECT_EQ(moments->wholeCopies, 0);
    }
}

// With no log, the pages the follower saw the logs since write are taken from the database file
// without a snapshot: where the file changed while they were taken, the copy is not trusted.
TEST_F(ChatDatabaseTest, PagesTakenWithoutASnapshotWhileTheFileChangedAreNotTrusted) {
    const fs::path file = chatDbPath();
    const fs::path log = file.string() + "-wal";
    MessagesDatabaseFixture fixture(file);
    const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
    int date = 1;
    const auto commit = [&] {
        const std::string guid = "r" + std::to_string(date);
        fixture.addMessage({.guid = guid, .chat = chat, .date = t + date++, .text = guid + std::string(900, '.')});
    };
    const auto watching = std::make_shared<tarvo::testing::MemoryFileWatching>();
    const auto moments = std::make_shared<tarvo::testing::WriterMoments>();
    const ChatDatabase database(file, {.copies = {.watching = watching, .moments = moments}});
    for (int i = 0; i < 10; ++i) commit();
    EXPECT_EQ(database.messages(at(0), 500).messages, tarvo::testing::referenceMessages(file));
    // Closed with commits the copy did not see: the log is removed, its pages known.
    for (int i = 0; i < 3; ++i) commit();
    const auto closeTheDatabase = [&] {
        fixture.reopen();
        // The follower tells a removed log from a later write by the files' times, kept to a tick.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        watching->changed(log);
    };
    closeTheDatabase();
    ASSERT_FALSE(fs::exists(log));
    // While the reading takes them, the writer edits a row of a page they do not hold, and closes.
    moments->onceAtPagesToTakeKnown = [&] {
        fixture.execute("update message set text = upper(text) where guid = 'r2'");
        closeTheDatabase();
    };
    const std::vector<ChatDatabase::Message> read = database.messages(at(0), 500).messages;
    EXPECT_EQ(read, tarvo::testing::referenceMessages(file));
    ASSERT_EQ(read.size(), 13u);
    EXPECT_EQ(read[1].text, "R2" + std::string(900, '.'));
}

// A live file that stands but cannot be read (another user's, a link to one, a folder, a FIFO)
// fails each reading at once, saying which file and why once for as long as it stands: nothing is
// read whole, no index is waited for, and the copy stays as it was. The writer goes on writing
// meanwhile; the first reading once the file can be read again has every message, none twice,
// and reads nothing whole.
TEST_F(ChatDatabaseTest, ALiveFileThatCannotBeReadFailsEachReadingAloneUntilItCan) {
    struct Case {
        const char* name;
        // The file's suffix after the database's path.
        const char* suffix;
        void (*stand)(const fs::path& file);
        void (*clear)(const fs::path& file);
        std::string reason;
        bool anotherUsers = false;
    };
    const Case cases[] = {
        {"the log: a link to another user's file of mode 0600", "-wal", [](const fs::path& file) {
             moveAside(file);
             giveAway(aside(file));
             fs::create_symlink(aside(file), file);
         },
         [](const fs::path& file) {
             takeBack(aside(file));
             moveBack(file);
         },
         "Permission denied", true},
        {"the log: another user's file of mode 0600", "-wal", giveAway, takeBack, "Permission denied", true},
        {"the log: another user's file of mode 0600, with no index beside it", "-wal", [](const fs::path& file) {
             giveAway(file);
             moveAside(indexBeside(file));
         },
         [](const fs::path& file) {
             takeBack(file);
             moveBack(indexBeside(file));
         },
         "Permission denied", true},
        {"the log: a folder", "-wal", [](const fs::path& file) {
             moveAside(file);
             fs::create_directory(file);
         },
         moveBack, "it is a folder, not a regular file"},
        {"the log: a FIFO", "-wal", [](const fs::path& file) {
             moveAside(file);
             ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
         },
         moveBack, "it is a FIFO, not a regular file"},
        {"the index: a FIFO", "-shm", [](const fs::path& file) {
             moveAside(file);
             ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
         },
         moveBack, "it is a FIFO, not a regular file"},
        {"the database file: another user's of mode 0600", "", giveAway, takeBack, "Permission denied", true},
    };
    // The reader passes through the folder to the files that stay readable.
    const tarvo::testing::TemporaryFolder files(tarvo::testing::TemporaryFolder::reachableByAnyone());
    fs::permissions(files.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the superuser makes a file another user's, and then reads as someone else.
        if (c.anotherUsers && ::geteuid() != 0) continue;
        const fs::path file = files / ("chat" + std::to_string(n++) + ".db");
        MessagesDatabaseFixture fixture(file);
        const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
        int date = 1;
        const auto commit = [&] {
            const std::string guid = "r" + std::to_string(date);
            fixture.addMessage({.guid = guid, .chat = chat, .date = t + date++, .text = guid});
        };
        commit();
        const auto moments = std::make_shared<tarvo::testing::WriterMoments>();
        const ChatDatabase database(file, {.copies = {.moments = moments}});
        EXPECT_EQ(database.messages(at(0), 500).messages, tarvo::testing::referenceMessages(file));

        const fs::path standing = file.string() + c.suffix;
        c.stand(standing);
        moments->wholeCopies = 0;
        moments->onceAtIndexAwaited = [] { ADD_FAILURE() << "the reading waited for an index"; };
        const std::string why = standing.string() + " cannot be read: " + c.reason;
        const ChatDatabase::Failure failure = *c.suffix ? ChatDatabase::Failure::query(why)
                                                        : ChatDatabase::Failure::permissionDenied(file.string());
        {
            const tarvo::testing::CapturedPlainLog lines;
            for (int reading = 0; reading < 2; ++reading) {
                commit();
                const ReadingAsAnotherUser asReader;
                try {
                    database.messages(at(0), 500);
                    ADD_FAILURE() << "the reading did not fail";
                } catch (const ChatDatabase::Failure& thrown) {
                    EXPECT_EQ(thrown, failure) << thrown.description();
                    EXPECT_FALSE(thrown.isChangeUnderTheReading());
                }
            }
            EXPECT_EQ(lines.lines(), std::vector<std::string>{"tarvo: " + why +
                                                              "; the Messages database is read again once it can be"});
        }
        EXPECT_EQ(moments->wholeCopies, 0);

        c.clear(standing);
        commit();
        const tarvo::testing::CapturedPlainLog lines;
        const std::vector<ChatDatabase::Message> read = database.messages(at(0), 500).messages;
        EXPECT_EQ(read, tarvo::testing::referenceMessages(file));
        EXPECT_EQ(read.size(), 4u);
        EXPECT_EQ(moments->wholeCopies, 0);
        EXPECT_EQ(lines.lines(), std::vector<std::string>{});
    }
}
