#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ChatDatabaseTest.h"
#include "ReferenceReading.h"
#include "Support/CapturedPlainLog.h"
#include "TarvoBase/FileCalls.h"
#include "TarvoBase/FileDescriptor.h"
#include "TarvoCore/Messages/ChatDatabase/LogIndex.h"
#include "TarvoCore/Messages/ChatDatabase/LogReplay.h"

using tarvo::ChatDatabase;
using tarvo::FileDescriptor;
using tarvo::testing::ChatDatabaseTest;
using tarvo::testing::MessagesDatabaseFixture;
namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr std::int64_t t = 780000000;
// Where the index of a database in WAL mode keeps its readers' marks.
constexpr std::size_t readerMarksStart = 100;
constexpr std::size_t readerMarksEnd = 120;

const auto at = tarvo::testing::appleDate;

std::vector<std::string> guids(const ChatDatabase::MessageBatch& batch) {
    std::vector<std::string> out;
    for (const auto& message : batch.messages) out.push_back(message.guid);
    return out;
}

// Every file in `folder` with its bytes.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename()] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    return files;
}

// Where two versions of a file differ, as ranges of byte offsets.
std::string differences(const std::string& a, const std::string& b) {
    std::string out;
    if (a.size() != b.size()) out += "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + "; ";
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] == b[i]) continue;
        std::size_t end = i;
        while (end < std::min(a.size(), b.size()) && a[end] != b[end]) ++end;
        out += std::to_string(i) + "-" + std::to_string(end) + " ";
        i = end;
    }
    return out;
}

// The writer process, its standard input and output on pipes; closing the input tells it to
// stop.
class Writer {
public:
    explicit Writer(const fs::path& database) {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        input_.reset(input[1]);
        output_.reset(output[0]);
        const FileDescriptor childInput(input[0]);
        const FileDescriptor childOutput(output[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, childInput.get(), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, childOutput.get(), STDOUT_FILENO);
        std::string program = TARVO_MESSAGES_WRITER;
        std::string path = database.string();
        char* arguments[] = {program.data(), path.data(), nullptr};
        const int failed = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) throw std::runtime_error("cannot start " + program);
    }
    ~Writer() {
        if (pid_ > 0) finish();
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Stops the writer and answers how many transactions it committed.
    long finish() {
        input_.reset();
        std::string printed;
        char buffer[64];
        for (ssize_t got; (got = ::read(output_.get(), buffer, sizeof buffer)) > 0;) printed.append(buffer, got);
        int status = 0;
        ::waitpid(std::exchange(pid_, -1), &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || printed.empty()) return -1;
        return std::stol(printed);
    }

private:
    pid_t pid_ = -1;
    FileDescriptor input_;
    FileDescriptor output_;
};

// Checks that a reading holds the writer's next transactions, whole and in order, and moves on.
class WriterLedger {
public:
    void take(const ChatDatabase::MessageBatch& batch) {
        for (std::size_t i = 0; i < batch.messages.size(); ++i) {
            const long n = committed_ + 1 + static_cast<long>(i / 2);
            const std::string expected = "w" + std::to_string(n) + (i % 2 == 0 ? "a" : "b");
            ASSERT_EQ(batch.messages[i].guid, expected) << "reading " << readings_;
        }
        ASSERT_EQ(batch.messages.size() % 2, 0u) << "half a transaction in reading " << readings_;
        committed_ += static_cast<long>(batch.messages.size() / 2);
        if (!batch.messages.empty()) after_ = batch.messages.back().date;
        ++readings_;
    }

    ChatDatabase::Date after() const { return after_; }
    long committed() const { return committed_; }

private:
    long committed_ = 0;
    long readings_ = 0;
    ChatDatabase::Date after_ = at(0);
};

// A frame a forger adds to a log: the page it writes, the database's size in pages after it
// when it commits (0 when it does not), and the page's bytes.
struct ForgedFrame {
    std::uint32_t page;
    std::uint32_t commitPages;
    std::string bytes;
};

std::uint32_t bigEndianAt(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void putBigEndianAt(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 3; i >= 0; --i, value >>= 8) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xff);
}

// Writes `frames` into the log at `log` after its last commit, each chaining on from the one
// before as SQLite checks them, and answers the last commit's frame as it was: its page and the
// database's size after it, and that page's bytes.
ForgedFrame forgeFrames(const fs::path& log, const std::vector<ForgedFrame>& frames) {
    std::ifstream in(log, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto position = tarvo::LogReplay::start(bytes.substr(0, 32));
    if (!position) throw std::runtime_error("no log header");
    const FileDescriptor file(::open(log.c_str(), O_RDWR | O_CLOEXEC));
    const tarvo::LogReplay::Walk walk = tarvo::LogReplay::walk(file, *position, 1 << 20);
    const std::size_t page = tarvo::LogReplay::pageSize(*position);
    const std::size_t frameSize = 24 + page;
    const std::size_t lastAt = 32 + static_cast<std::size_t>(walk.end.frames - 1) * frameSize;
    const ForgedFrame last{bigEndianAt(bytes, lastAt), bigEndianAt(bytes, lastAt + 4), bytes.substr(lastAt + 24, page)};
    const bool bigEndianWords = (bigEndianAt(bytes, 0) & 1) == 1;
    const auto word = [&](const std::string& from, std::size_t at) {
        if (bigEndianWords) return bigEndianAt(from, at);
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(from[at + static_cast<std::size_t>(i)]);
        return value;
    };
    std::array<std::uint32_t, 2> sums = walk.end.sums;
    std::string forged;
    for (const ForgedFrame& frame : frames) {
        std::string header(24, '\0');
        putBigEndianAt(header, 0, frame.page);
        putBigEndianAt(header, 4, frame.commitPages);
        header.replace(8, 8, bytes.substr(16, 8));
        std::string content = frame.bytes;
        content.resize(page, '\0');
        const std::string summed = header.substr(0, 8) + content;
        for (std::size_t at = 0; at < summed.size(); at += 8) {
            sums[0] += word(summed, at) + sums[1];
            sums[1] += word(summed, at + 4) + sums[0];
        }
        putBigEndianAt(header, 16, sums[0]);
        putBigEndianAt(header, 20, sums[1]);
        forged += header + content;
    }
    tarvo::FileCalls::writeAllAt(file.get(), forged, static_cast<std::int64_t>(lastAt + frameSize));
    return last;
}

// While it lives, a file may grow no larger than `limit`, and a write past it fails instead of
// ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited{.rlim_cur = limit, .rlim_max = previous_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    sighandler_t previousHandler_ = SIG_DFL;
};

} // namespace

TEST_F(ChatDatabaseTest, ReadingsUnderABusyWriterInAnotherProcessHoldWholeTransactionsInOrder) {
    {
        MessagesDatabaseFixture fixture(chatDbPath());
        fixture.addChat({.chatIdentifier = "+15550001"});
    }
    Writer writer(chatDbPath());
    const ChatDatabase database(chatDbPath());
    WriterLedger ledger;
    while (ledger.committed() == 0) ASSERT_NO_FATAL_FAILURE(ledger.take(database.messages(ledger.after(), 100000)));
    for (int reading = 0; reading < 300; ++reading) {
        ASSERT_NO_FATAL_FAILURE(ledger.take(database.messages(ledger.after(), 100000)));
    }
    const long committed = writer.finish();
    ASSERT_NO_FATAL_FAILURE(ledger.take(database.messages(ledger.after(), 100000)));
    EXPECT_GT(committed, 0);
    EXPECT_EQ(ledger.committed(), committed);
}

TEST_F(ChatDatabaseTest, EachChangeOfTheLiveFilesReachesTheNextReading) {
    struct Case {
        const char* name;
        const char* afterTheFirstReading;
    };
    const Case cases[] = {
        {"the log grows", ""},
        {"part of the log is copied back", "pragma wal_checkpoint(passive)"},
        {"the log starts over in place", "pragma wal_checkpoint(restart)"},
        {"the log is emptied", "pragma wal_checkpoint(truncate)"},
        {"the log goes and the database is written in place", "pragma journal_mode = delete"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / ("changes" + std::to_string(n++) + ".db");
        MessagesDatabaseFixture fixture(file);
        const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
        const auto add = [&](const std::string& guid, std::int64_t date) {
            fixture.addMessage({.guid = guid, .chat = chat, .date = date, .text = guid});
        };
        const ChatDatabase database(file);
        add("r1", t + 1);
        EXPECT_EQ(guids(database.messages(at(0), 500)), (std::vector<std::string>{"r1"}));
        fixture.execute(c.afterTheFirstReading);
        EXPECT_EQ(guids(database.messages(at(0), 500)), (std::vector<std::string>{"r1"}));
        add("r2", (t + 2) * 1000000000);
        EXPECT_EQ(guids(database.messages(at(0), 500)), (std::vector<std::string>{"r1", "r2"}));
        add("r3", (t + 3) * 1000000000);
        EXPECT_EQ(guids(database.messages(at(t + 1), 500)), (std::vector<std::string>{"r2", "r3"}));
    }
}

// A copy that missed a change (here: put back as it was before the last message) and is then
// brought forward by a commit elsewhere is no longer taken for the database: the reading finds it
// lacks the newest message the database holds, and makes it again whole.
TEST_F(ChatDatabaseTest, ACopyThatMissedAChangeIsMadeAgainAtTheNextReading) {
    tarvo::testing::CapturedPlainLog log;
    MessagesDatabaseFixture fixture(chatDbPath());
    const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
    const ChatDatabase database(chatDbPath());
    fixture.addMessage({.guid = "r1", .chat = chat, .date = t + 1, .text = "r1"});
    ASSERT_EQ(guids(database.messages(at(0), 500)), (std::vector<std::string>{"r1"}));
    ASSERT_EQ(leftoverCopies().size(), 1u);
    const fs::path copy = temporary / leftoverCopies()[0] / "chat.db";
    const std::string missed = contents(copy);

    fixture.addMessage({.guid = "r2", .chat = chat, .date = t + 2, .text = "r2"});
    ASSERT_EQ(guids(database.messages(at(0), 500)), (std::vector<std::string>{"r1", "r2"}));
    write(copy, missed);
    fixture.execute("update chat set display_name = 'Renamed'");

    EXPECT_EQ(guids(database.messages(at(0), 500)), (std::vector<std::string>{"r1", "r2"}));
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("lacks rows") != std::string::npos; }),
              1);
}

// The writer starts its log over in place once the database file holds all of it; what the
// reading before did not see is then only in the database file, or behind the new log's frames.
TEST_F(ChatDatabaseTest, AReadingAfterTheLogStartedOverHoldsEveryCommitTheReadingBeforeDidNotSee) {
    struct Case {
        const char* name;
        // Commits in the first log, then between the readings before and after the restart.
        int first;
        int seen;
        int unseen;
        const char* limit;
        const char* checkpoint;
    };
    const Case cases[] = {
        {"an older log's frames follow the old one's", 60, 5, 8, "", "restart"},
        {"the old log ends the file", 0, 5, 8, "", "restart"},
        {"the old log was cut to a size limit", 60, 5, 8, "pragma journal_size_limit = 30000", "restart"},
        // 32 bytes of header and 7 frames of a 4096-byte page: the cut leaves whole frames.
        {"the old log was cut to a size limit of whole frames", 60, 5, 8, "pragma journal_size_limit = 28872",
         "restart"},
        {"the log was emptied", 60, 5, 8, "", "truncate"},
        {"nothing was committed unseen", 60, 5, 0, "", "restart"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / ("restart" + std::to_string(n++) + ".db");
        MessagesDatabaseFixture fixture(file);
        const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
        fixture.execute(c.limit);
        std::vector<std::string> expected;
        int date = 1;
        const auto add = [&](int count) {
            for (int i = 0; i < count; ++i, ++date) {
                const std::string guid = "r" + std::to_string(date);
                fixture.addMessage({.guid = guid, .chat = chat, .date = t + date, .text = guid});
                expected.push_back(guid);
            }
        };
        const ChatDatabase database(file);
        if (c.first > 0) {
            add(c.first);
            fixture.execute("pragma wal_checkpoint(restart)");
        }
        add(c.seen);
        EXPECT_EQ(guids(database.messages(at(0), 5000)), expected);
        add(c.unseen);
        fixture.execute(fmt::format("pragma wal_checkpoint({})", c.checkpoint));
        add(2);
        EXPECT_EQ(guids(database.messages(at(0), 5000)), expected);
        add(1);
        EXPECT_EQ(guids(database.messages(at(0), 5000)), expected);
    }
}

// Two states of the log file look like the old log ending where the copy's frames do, but are the
// new log over the old one's last frames: the new log's first commit ending exactly where the
// copy's last frame did, the file cut there to a size limit of nothing; and a transaction of the
// new log under way whose frames the writer leaves without salts until it commits (as it does
// after writing a frame over in place). In both the old log's frames the copy did not take are
// gone, and the copy is made again.
TEST_F(ChatDatabaseTest, ANewLogOverTheOldOnesLastFramesIsNotTakenForTheOldLogsEnd) {
    struct Case {
        const char* name;
        bool blankSalts;
    };
    const Case cases[] = {
        {"the new log's first commit ends where the copy's frames did, the file cut there", false},
        {"frames of a transaction under way, their salts left blank", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tarvo::testing::CapturedPlainLog log;
        const auto file = folder / ("overwritten" + std::to_string(n++) + ".db");
        const fs::path wal = file.string() + "-wal";
        MessagesDatabaseFixture fixture(file);
        const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
        // Rows of a kilobyte: an edit of one row writes one page, the first row's not the last's.
        for (int i = 1; i <= 12; ++i) {
            fixture.addMessage({.guid = "r" + std::to_string(i), .chat = chat, .date = t + i,
                                .text = std::string(1000, 'a')});
        }
        const auto edit = [&](const std::string& guid, char letter) {
            fixture.execute(fmt::format("update message set text = '{}' where guid = '{}'", std::string(1000, letter), guid));
        };
        // The log file cut to the log's first commit each time it starts over: one edit, one frame.
        fixture.execute("pragma journal_size_limit = 0");
        fixture.execute("pragma wal_checkpoint(passive)");
        const int seenFrames = c.blankSalts ? 3 : 1;
        for (int i = 0; i < seenFrames; ++i) edit("r" + std::to_string(12 - i), 'b');
        const ChatDatabase database(file);
        EXPECT_EQ(database.messages(at(0), 500).messages, tarvo::testing::referenceMessages(file));
        ASSERT_EQ(fs::file_size(wal), static_cast<std::uintmax_t>(32 + seenFrames * 4120));
        edit("r1", 'c');
        if (c.blankSalts) fixture.execute("pragma journal_size_limit = -1");
        fixture.execute("pragma wal_checkpoint(passive)");
        // The new log's first commit, one frame.
        edit("r12", 'd');
        if (c.blankSalts) {
            // Frames of a transaction under way, as the writer leaves them until it commits: a
            // page number, the rest of the header blank.
            std::string frame(4120, '\0');
            putBigEndianAt(frame, 0, 5);
            const FileDescriptor log(::open(wal.c_str(), O_RDWR | O_CLOEXEC));
            for (int at = 2; at <= seenFrames + 1; ++at) tarvo::FileCalls::writeAllAt(log.get(), frame, 32 + (at - 1) * 4120);
        } else {
            ASSERT_EQ(fs::file_size(wal), static_cast<std::uintmax_t>(32 + seenFrames * 4120));
        }
        const std::vector<ChatDatabase::Message> read = database.messages(at(0), 500).messages;
        EXPECT_EQ(read, tarvo::testing::referenceMessages(file));
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(read.front().text, std::string(1000, 'c'));
        EXPECT_EQ(log.lines().size(), 1u) << fmt::format("{}", fmt::join(log.lines(), "\n"));
    }
}

// Once the writer has emptied its log, what it held after the last reading is only in the
// database file. Its index still lists the pages the old log wrote until the writer writes again,
// so the copy takes only those; where the writer has written since, nothing tells them and the
// copy is made again, saying so.
TEST_F(ChatDatabaseTest, AfterTheWriterEmptiedItsLogEveryRowReadsOnceAndTheCopyIsMadeAgainOnlyWhenNothingTells) {
    struct Case {
        const char* name;
        // Rows committed after the reading before the log was emptied, in one transaction, and
        // whether an earlier row was edited then too.
        int unseen;
        bool edit;
        // Rows committed after the log was emptied, before the next reading.
        int afterwards;
        // How many times the log is so emptied and read after.
        int rounds;
        bool madeAgain;
    };
    const Case cases[] = {
        {"rows and an edit the reading before did not see", 8, true, 0, 1, false},
        {"nothing the reading before did not see", 0, false, 0, 1, false},
        {"an unseen log longer than the index's first block", 4500, false, 0, 1, false},
        {"a whole log begun and emptied between two readings", 8, true, 0, 3, false},
        {"a row written after the log was emptied, too", 8, true, 1, 1, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tarvo::testing::CapturedPlainLog log;
        const auto file = folder / ("emptied" + std::to_string(n++) + ".db");
        MessagesDatabaseFixture fixture(file);
        const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
        std::vector<std::string> expected;
        int date = 1;
        const auto add = [&](int count, std::size_t textSize) {
            fixture.execute("begin");
            for (int i = 0; i < count; ++i, ++date) {
                const std::string guid = "r" + std::to_string(date);
                fixture.addMessage({.guid = guid, .chat = chat, .date = t + date, .text = guid + std::string(textSize, '.')});
                expected.push_back(guid);
            }
            fixture.execute("commit");
        };
        const ChatDatabase database(file);
        for (int commit = 0; commit < 20; ++commit) add(1, 0);
        EXPECT_EQ(guids(database.messages(at(0), 5000)), expected);
        for (int round = 0; round < c.rounds; ++round) {
            add(c.unseen, c.unseen > 100 ? 3000 : 0);
            if (c.edit) fixture.execute(fmt::format("update message set text = 'edited {}' where guid = 'r1'", round));
            fixture.execute("pragma wal_checkpoint(truncate)");
            ASSERT_EQ(fs::file_size(file.string() + "-wal"), 0u);
            add(c.afterwards, 0);
            const ChatDatabase::MessageBatch batch = database.messages(at(0), 5000);
            EXPECT_EQ(guids(batch), expected);
            EXPECT_EQ(batch.messages.front().text, c.edit ? fmt::format("edited {}", round) : "r1");
        }
        add(2, 0);
        EXPECT_EQ(guids(database.messages(at(0), 5000)), expected);
        const auto lines = log.lines();
        const auto madeAgain = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line == "tarvo: what changed in the Messages database since the last reading cannot be told "
                           "(the writer started its log over, and neither the log nor its index still shows what "
                           "the old log held); the copy is made again from the whole database file";
        });
        EXPECT_EQ(madeAgain, c.madeAgain ? 1 : 0);
        EXPECT_EQ(lines.size(), c.madeAgain ? 1u : 0u) << fmt::format("{}", fmt::join(lines, "\n"));
    }
}

// The writer lists a transaction's frames in its index only once it has written them all, so a
// walk that goes no further than the list reads none of a transaction under way, which the writer
// may still write again, nor any of another log.
TEST_F(ChatDatabaseTest, TheIndexListsTheLogUpToItsLastCommitAndAWalkToItReadsNoFurther) {
    MessagesDatabaseFixture fixture(chatDbPath());
    const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
    fixture.addMessage({.guid = "r1", .chat = chat, .date = t + 1, .text = "r1"});
    const fs::path log = chatDbPath().string() + "-wal";
    const FileDescriptor logFile(::open(log.c_str(), O_RDONLY | O_CLOEXEC));
    const FileDescriptor index(::open((chatDbPath().string() + "-shm").c_str(), O_RDONLY | O_CLOEXEC));
    std::string header(32, '\0');
    ASSERT_EQ(tarvo::FileCalls::readAt(logFile.get(), header.data(), header.size(), 0), header.size());
    const auto start = tarvo::LogReplay::start(header);
    ASSERT_TRUE(start.has_value());
    const auto framesInTheFile = [&] {
        return static_cast<std::int64_t>((fs::file_size(log) - 32) / (24 + tarvo::LogReplay::pageSize(*start)));
    };
    const auto listed = [&] { return tarvo::LogIndex::lastCommittedFrame(index, tarvo::LogReplay::salts(*start)); };
    const std::optional<std::int64_t> committed = listed();
    ASSERT_TRUE(committed.has_value());
    EXPECT_EQ(*committed, framesInTheFile());
    EXPECT_EQ(tarvo::LogIndex::lastCommittedFrame(index, std::string(8, 'x')), std::nullopt);

    // A transaction's frames written and chaining on, its commit not yet.
    forgeFrames(log, {{.page = 2, .commitPages = 0, .bytes = "under way"}});
    ASSERT_GT(framesInTheFile(), *committed);
    EXPECT_EQ(listed(), committed);
    const tarvo::LogReplay::Walk toTheList = tarvo::LogReplay::walk(logFile, *start, 1 << 20, {.lastCommitted = listed()});
    const tarvo::LogReplay::Walk unbounded = tarvo::LogReplay::walk(logFile, *start, 1 << 20);
    EXPECT_EQ(toTheList.end, unbounded.end);
    EXPECT_EQ(static_cast<std::int64_t>(toTheList.pages.size()), *committed);
    EXPECT_EQ(static_cast<std::int64_t>(unbounded.pages.size()), *committed + 1);

    // The writer's next commit is listed once written whole.
    fixture.addMessage({.guid = "r2", .chat = chat, .date = t + 2, .text = "r2"});
    EXPECT_EQ(listed(), framesInTheFile());
    EXPECT_GT(*listed(), *committed);
}

// A walk keeps the frames it read for its write, which reads only those it did not keep again:
// cut after the walk, the log fails only a write that has to read it.
TEST_F(ChatDatabaseTest, AWriteTakesTheFramesItsWalkKeptAndReadsOnlyTheOthersAgain) {
    MessagesDatabaseFixture fixture(chatDbPath());
    const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
    for (int i = 0; i < 20; ++i) {
        fixture.addMessage({.guid = fmt::format("r{}", i), .chat = chat, .date = t + i, .text = std::string(900, 'r')});
    }
    const std::vector<ChatDatabase::Message> live = tarvo::testing::referenceMessages(chatDbPath());
    struct Case {
        const char* name;
        std::int64_t keptBytes;
        bool written;
    };
    const Case cases[] = {
        {"every frame kept", std::int64_t{1} << 30, true},
        {"none kept", 0, false},
        {"the first two kept", 2 * (24 + 4096), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path walked = folder / "walked";
        fs::remove_all(walked);
        fs::create_directories(walked);
        fs::copy_file(chatDbPath(), walked / "copy.db");
        fs::copy_file(chatDbPath().string() + "-wal", walked / "log");
        const FileDescriptor log(::open((walked / "log").c_str(), O_RDWR | O_CLOEXEC));
        const FileDescriptor copy(::open((walked / "copy.db").c_str(), O_RDWR | O_CLOEXEC));
        std::string header(32, '\0');
        ASSERT_EQ(tarvo::FileCalls::readAt(log.get(), header.data(), header.size(), 0), header.size());
        const auto start = tarvo::LogReplay::start(header);
        ASSERT_TRUE(start.has_value());
        ASSERT_EQ(tarvo::LogReplay::pageSize(*start), 4096u);
        const auto pages = static_cast<std::int64_t>(fs::file_size(walked / "copy.db") / 4096);
        const tarvo::LogReplay::Walk walk = tarvo::LogReplay::walk(log, *start, pages, {.keptBytes = c.keptBytes});
        ASSERT_GT(walk.end.frames, 2);
        tarvo::FileCalls::truncate(log.get(), 32);
        tarvo::LogReplay::Writes writes;
        EXPECT_EQ(tarvo::LogReplay::write(log, *start, walk, copy, writes), c.written);
        if (!c.written) continue;
        // The copy without a log of its own, as the reading's copy is.
        tarvo::FileCalls::writeAllAt(copy.get(), "\x01\x01", 18);
        EXPECT_EQ(tarvo::testing::referenceMessages(walked / "copy.db"), live);
    }
}

// A log is only what its writer made it: a frame that writes a page far past the database, or a
// commit that makes the database larger than its log could, is a forger's, and writes nothing
// past what the database can hold.
TEST_F(ChatDatabaseTest, ALogFrameFarPastTheDatabaseWritesNothingPastItAndTheReadingsGoOn) {
    MessagesDatabaseFixture fixture(chatDbPath());
    const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
    fixture.addMessage({.guid = "r1", .chat = chat, .date = t + 1, .text = "r1"});
    const ChatDatabase database(chatDbPath());
    EXPECT_EQ(guids(database.messages(at(0), 500)), (std::vector<std::string>{"r1"}));
    const fs::path log = chatDbPath().string() + "-wal";
    const auto copySize = [&] {
        const auto copies = leftoverCopies();
        return fs::file_size(temporary / copies.at(0) / "chat.db");
    };
    const auto live = fs::file_size(chatDbPath()) + fs::file_size(log);
    const FileSizeLimit limit(64 << 20);

    // A commit of a size past what the frames since the last reading could give the database.
    forgeFrames(log, {{.page = 2, .commitPages = 0x7fffffff, .bytes = ""}});
    EXPECT_EQ(guids(database.messages(at(0), 500)), (std::vector<std::string>{"r1"}));
    EXPECT_LE(copySize(), live);
    // The writer's next commit takes the forged frame's place, and is read.
    fixture.addMessage({.guid = "r2", .chat = chat, .date = t + 2, .text = "r2"});
    EXPECT_EQ(guids(database.messages(at(0), 500)), (std::vector<std::string>{"r1", "r2"}));

    // A frame of a page past the database, then a commit that writes again the last commit's page
    // as it was.
    const ForgedFrame latest = forgeFrames(log, {});
    forgeFrames(log, {{.page = 0xfffffff0, .commitPages = 0, .bytes = std::string(64, 'x')},
                      {.page = latest.page, .commitPages = latest.commitPages, .bytes = latest.bytes}});
    EXPECT_EQ(guids(database.messages(at(0), 500)), (std::vector<std::string>{"r1", "r2"}));
    EXPECT_LE(copySize(), fs::file_size(chatDbPath()) + fs::file_size(log));
}

TEST_F(ChatDatabaseTest, ReadingLeavesTheLiveFilesAsTheyWereAndMakesNoneBesideThem) {
    const auto readEverything = [this] {
        const ChatDatabase database(chatDbPath());
        EXPECT_TRUE(database.isReadable());
        database.verifySchema();
        EXPECT_EQ(guids(database.messages(at(0), 500)), (std::vector<std::string>{"m1", "m2"}));
        EXPECT_EQ(database.outboundSends(at(0), 10).value().size(), 1u);
        EXPECT_EQ(database.replyAddress("+15550001").guid, "iMessage;-;+15550001");
    };
    {
        MessagesDatabaseFixture fixture(chatDbPath());
        const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
        fixture.addMessage({.guid = "m1", .chat = chat, .date = t, .text = "in the database", .isFromMe = true});
        fixture.execute("pragma wal_checkpoint(truncate)");
        fixture.addMessage({.guid = "m2", .chat = chat, .date = t + 1, .text = "in the log"});
        const auto before = filesIn(folder.path());
        ASSERT_EQ(before.size(), 3u);
        readEverything();
        auto after = filesIn(folder.path());
        EXPECT_EQ(differences(before.at("chat.db"), after.at("chat.db")), "");
        EXPECT_EQ(differences(before.at("chat.db-wal"), after.at("chat.db-wal")), "");
        // A reader holding a snapshot marks which one in the index, as every reader of the
        // database does; nothing else there changes.
        std::string index = after.at("chat.db-shm");
        ASSERT_GE(index.size(), readerMarksEnd);
        index.replace(readerMarksStart, readerMarksEnd - readerMarksStart,
                      before.at("chat.db-shm").substr(readerMarksStart, readerMarksEnd - readerMarksStart));
        EXPECT_EQ(differences(before.at("chat.db-shm"), index), "");
        EXPECT_EQ(after.size(), before.size());
    }
    // Closed by its last writer, the database is alone; reading it must not change that.
    const auto alone = filesIn(folder.path());
    ASSERT_EQ(alone.size(), 1u);
    readEverything();
    EXPECT_EQ(filesIn(folder.path()), alone);
}

TEST_F(ChatDatabaseTest, TheCopyIsPrivateSharedByTheReadersOfOneDatabaseAndGoesWithTheLast) {
    MessagesDatabaseFixture fixture(chatDbPath());
    const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
    fixture.addMessage({.guid = "m1", .chat = chat, .date = t, .text = "hi"});
    {
        const ChatDatabase database(chatDbPath());
        {
            const ChatDatabase sharing = database;
            const ChatDatabase handedOn = sharing;
            sharing.verifySchema();
            handedOn.outboundSends(at(0), 10);
            database.messages(at(0), 500);
            const auto copies = leftoverCopies();
            ASSERT_EQ(copies.size(), 1u);
            const fs::path copy = temporary / copies[0];
            EXPECT_EQ(fs::status(copy).permissions(), fs::perms::owner_all);
            int files = 0;
            for (const auto& entry : fs::directory_iterator(copy)) {
                ++files;
                EXPECT_EQ(entry.status().permissions(), fs::perms::owner_read | fs::perms::owner_write)
                    << entry.path();
            }
            // The database file alone: the copy keeps no log of its own.
            EXPECT_EQ(files, 1);
        }
        EXPECT_EQ(leftoverCopies().size(), 1u);
    }
    EXPECT_TRUE(leftoverCopies().empty());
}
