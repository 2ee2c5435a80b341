// Reads a generated Messages database of many messages, indexed as the Messages app indexes it,
// the way the capture does, and times the same statements run by the sqlite3 command-line tool
// on the same files in the same run:
//
//   build/bench/messages_bench [--messages N] [--rounds R] [--busy-seconds S] [--contacts C] [--senders K]
//                              [--first-writer W]
//
// 0. the sender names of K new senders (3,000 unless told) from an address book of C cards
//    (100,000 unless told; 0 for none), beside no address book (see SenderNames.h);
// 1. live readings of the newest 500 messages, R times when nothing changed and R times after
//    10 more messages, beside the tool running the message statement and the bare seek of the
//    date index that any such reading needs;
// 2. a reading after the writer has copied its log back and started it over, and after it has
//    emptied its log with 100 messages the last reading did not see (with none and with 10
//    written since);
// 3. paging through the whole backlog in pages of 500, with the peak memory while paging, beside
//    the bare seek paging through the same rows and the sqlite3 tool running the same statements;
// 4. a busy writer in another process, five commits a second for S seconds (60 unless told), read
//    every 2 s as the capture reads with the log followed, for each way a writer ends its logs:
//    checkpointing by itself every 100 and every 1,000 pages, emptying the log every 3 s and every
//    30 s, closing the database and opening it again every 20 s, beginning a new log, emptying the
//    log at once after a commit while checkpointing every 100 pages, emptying it with a write at
//    once after, and leaving the log for a rollback journal with a VACUUM, then changing the page
//    size with another, each followed by commits in that mode (from the W-th of these, 1 unless
//    told; the last two leave the database in that mode): the whole copies, the readings left to
//    the next one, the bytes this process read (the writer's own reads taken off: waiting for an ended
//    child adds its counts to its parent's) against those the writer wrote in the minute, its
//    going included, the CPU time of the readings, and whether every message was read.
//
// The generated files live in a temporary folder removed at the end.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "BenchFlags.h"
#include "GeneratedMessages.h"
#include "SenderNames.h"
#include "Support/MessagesDatabaseFixture.h"
#include "Support/TemporaryFolder.h"
#include "TarvoCore/Messages/ChatDatabase/ChatDatabase.h"
#include "TarvoCore/Messages/ChatDatabase/ChatDatabaseChatFacts.h"
#include "Platform/FileWatching/InotifyFileWatching.h"
#include "TarvoBase/PlainLog.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tarvo::ChatDatabase;
using tarvo::testing::MessagesDatabaseFixture;
using Clock = std::chrono::steady_clock;

constexpr int pageSize = 500;
using tarvo::bench::GeneratedMessages::dateOf;
using tarvo::bench::GeneratedMessages::fill;
using tarvo::bench::GeneratedMessages::firstSecond;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void addMessages(MessagesDatabaseFixture& fixture, int from, int count) {
    fixture.execute("begin");
    for (int i = from; i < from + count; ++i) {
        fixture.addMessage({.guid = "N" + std::to_string(i), .chat = 1, .date = dateOf(i), .text = "new " + std::to_string(i)});
    }
    fixture.execute("commit");
}

std::int64_t peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6));
    }
    return -1;
}

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Bytes this process has asked the kernel to read so far, from the page cache or the disk.
std::int64_t bytesRead() {
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);) {
        if (line.starts_with("rchar:")) return std::stoll(line.substr(6));
    }
    return -1;
}

double mebibytes(std::int64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

// One reading's time and the bytes it read.
struct Cost {
    double milliseconds = 0;
    std::int64_t bytes = 0;
};

template <typename Reading> Cost costOf(Reading&& reading) {
    const std::int64_t before = bytesRead();
    const auto start = Clock::now();
    reading();
    return {millisecondsSince(start), bytesRead() - before};
}

Cost medianCost(const std::vector<Cost>& costs) {
    std::vector<double> times;
    std::vector<double> bytes;
    for (const Cost& cost : costs) {
        times.push_back(cost.milliseconds);
        bytes.push_back(static_cast<double>(cost.bytes));
    }
    return {median(times), static_cast<std::int64_t>(median(bytes))};
}

// What one reading sends besides the message statement: the schema check, and the statement for
// the files of the messages read.
std::string readingStatements(const std::string& messageStatement, std::int64_t afterSeconds,
                              const ChatDatabase::MessageBatch& batch) {
    std::string script;
    for (const char* table : {"message", "chat", "handle", "chat_message_join", "chat_handle_join", "message"}) {
        script += fmt::format("pragma table_info({});\n", table);
    }
    script += fmt::format(".parameter set ?1 {}\n.parameter set ?2 {}\n{};\n", afterSeconds, pageSize, messageStatement);
    std::vector<std::string> rowIds;
    for (const auto& message : batch.messages) {
        if (message.guid.starts_with("G")) rowIds.push_back(message.guid.substr(1));
    }
    script += "pragma table_info(attachment);\n";
    script += fmt::format("select j.message_id, a.guid, a.transfer_name, a.filename, a.uti, a.mime_type, "
                          "a.total_bytes, a.is_sticker, a.is_commsafety_sensitive\n"
                          "from message_attachment_join j join attachment a on a.ROWID = j.attachment_id\n"
                          "where j.message_id in ({}) order by j.message_id asc, a.ROWID asc;\n",
                          fmt::join(rowIds, ","));
    return script;
}

// The live files as they are now, copied where the sqlite3 tool may read them. Never the live
// files themselves: this process lets go of every lock its writer holds on a live file each time
// a reading closes its own descriptor of it, and a tool that then finds the index unlocked takes
// the database for unused, cuts the index short and rebuilds it under the writer, whose next
// commit that needs a new region of the index dies with SIGBUS.
fs::path toolCopy(const fs::path& folder, const fs::path& live) {
    const fs::path copies = folder / "tool";
    fs::remove_all(copies);
    fs::create_directories(copies);
    const fs::path database = copies / live.filename();
    fs::copy_file(live, database);
    const fs::path log = live.string() + "-wal";
    if (fs::exists(log)) fs::copy_file(log, database.string() + "-wal");
    return database;
}

// Milliseconds the sqlite3 tool takes to run `script` against `database`, its start-up taken
// off.
double toolMilliseconds(const fs::path& folder, const fs::path& database, const std::string& script) {
    const auto run = [&](const std::string& body) {
        const fs::path file = folder / "tool.sql";
        std::ofstream(file) << ".output /dev/null\n" << body;
        const std::string command = fmt::format("sqlite3 -readonly -batch '{}' < '{}'", database.string(), file.string());
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0) throw std::runtime_error("the sqlite3 command-line tool failed");
        return millisecondsSince(start);
    };
    std::vector<double> startUps;
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        startUps.push_back(run("select 1;\n"));
        runs.push_back(run(script));
    }
    return std::max(0.0, median(runs) - median(startUps));
}

// Milliseconds to run `statement` to its last row in this process, handing each row to `perRow`.
template <typename PerRow>
double runMilliseconds(tarvo::SqliteStatement& statement, std::int64_t first, std::int64_t second, PerRow&& perRow) {
    const auto start = Clock::now();
    statement.reset();
    statement.bindInt64(1, first);
    statement.bindInt64(2, second);
    while (statement.step()) perRow(statement);
    return millisecondsSince(start);
}

// The message statement with each row's chat and handle looked up in the facts kept of those
// tables, as a reading does: the statement's rows are not the reading's answer without them.
// The first run reads the facts as it goes; the median is of runs that find them all kept. Each
// statement is prepared once, as the readings keep theirs, and the runs take turns in one loop,
// so that the load of the machine weighs on all alike: the bare seek, and the seek that also
// reads each row's join row, the least any reading of a message's chat costs with this schema.
struct StatementTimes {
    double factsRead = 0;
    double factsKept = 0;
    double seek = 0;
    double seekWithJoin = 0;
};

StatementTimes messageStatementMilliseconds(const tarvo::SqliteConnection& connection, const std::string& sql,
                                            const std::string& seekSql, const std::string& seekWithJoinSql,
                                            std::int64_t afterSeconds) {
    tarvo::ChatDatabaseClone::Kept kept;
    const tarvo::ChatDatabaseClone copy({}, connection, kept);
    std::size_t found = 0;
    const auto lookUp = [&](const tarvo::SqliteStatement& row) {
        if (kept.chatFacts.chat(copy, row.int64(1)) != nullptr) ++found;
        if (kept.chatFacts.handle(copy, row.int64(3)) != nullptr) ++found;
    };
    const auto nothing = [](const tarvo::SqliteStatement&) {};
    tarvo::SqliteStatement statement = connection.prepare(sql);
    tarvo::SqliteStatement seek = connection.prepare(seekSql);
    tarvo::SqliteStatement seekWithJoin = connection.prepare(seekWithJoinSql);
    const std::int64_t firstNanosecond = (afterSeconds + 1) * 1000000000;
    StatementTimes times;
    times.factsRead = runMilliseconds(statement, afterSeconds, pageSize, lookUp);
    std::vector<double> statementRuns;
    std::vector<double> seekRuns;
    std::vector<double> seekWithJoinRuns;
    for (int i = 0; i < 41; ++i) {
        statementRuns.push_back(runMilliseconds(statement, afterSeconds, pageSize, lookUp));
        seekRuns.push_back(runMilliseconds(seek, firstNanosecond, pageSize, nothing));
        seekWithJoinRuns.push_back(runMilliseconds(seekWithJoin, firstNanosecond, pageSize, nothing));
    }
    times.factsKept = median(statementRuns);
    times.seek = median(seekRuns);
    times.seekWithJoin = median(seekWithJoinRuns);
    if (found == 0) throw std::runtime_error("the message statement's rows found no chat");
    return times;
}

std::string repeated(const std::string& script, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += script;
    return out;
}


// One busy minute of a writer in another process and the readings beside it.
struct BusyRun {
    long committed = 0;
    long read = 0;
    int readings = 0;
    // Readings that failed, leaving the database to the next one.
    int failed = 0;
    int wholeCopies = 0;
    std::int64_t bytesRead = 0;
    std::int64_t bytesWritten = 0;
    double cpuSeconds = 0;
    double seconds = 0;
    // The line each whole copy wrote.
    std::vector<std::string> why;
};

double cpuSecondsOfThisProcess() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The writer: the sqlite3 tool in a process of its own, on the live database, fed one transaction
// of one message every 200 ms on its standard input; its own connection checkpoints the log every
// `autocheckpoint` pages, as a busy Messages app does.
class BusyWriter {
public:
    BusyWriter(const fs::path& live, int autocheckpoint) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        input_ = ends[1];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        std::string program = "sqlite3";
        std::string batch = "-batch";
        std::string path = live.string();
        char* arguments[] = {program.data(), batch.data(), path.data(), nullptr};
        const int failed = ::posix_spawnp(&pid_, "sqlite3", &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[0]);
        if (failed != 0) throw std::runtime_error("cannot start sqlite3");
        send(fmt::format(".timeout 10000\npragma wal_autocheckpoint = {};\n", autocheckpoint));
    }
    ~BusyWriter() {
        if (pid_ > 0) finish();
    }
    BusyWriter(const BusyWriter&) = delete;
    BusyWriter& operator=(const BusyWriter&) = delete;

    void commit(int number) {
        send(fmt::format("begin; insert into message (guid, text, handle_id, service, date, is_from_me) values "
                         "('B{0}', 'busy {0}', 1, 'iMessage', {1}, 0); insert into chat_message_join (chat_id, "
                         "message_id) values (1, last_insert_rowid()); commit;\n",
                         number, dateOf(number)));
    }
    // Copies the whole log into the database file and empties it.
    void truncate() { send("pragma wal_checkpoint(truncate);\n"); }
    void execute(const std::string& statements) { send(statements + "\n"); }
    // What the writer read and wrote in its life, to the page cache or the disk.
    struct Bytes {
        std::int64_t read = 0;
        std::int64_t written = 0;
    };
    // Waits for every transaction sent to be committed and the writer to close the database: the
    // last connection copies the log into the database file and removes it. Answers what it read
    // and wrote, its going included: read as it has ended and before it is waited for, since
    // waiting for it adds its counts to this process's.
    Bytes finish() {
        ::close(std::exchange(input_, -1));
        siginfo_t ended{};
        ::waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOWAIT);
        const Bytes bytes = soFar();
        int status = 0;
        ::waitpid(std::exchange(pid_, -1), &status, 0);
        return bytes;
    }
    Bytes soFar() const {
        Bytes bytes;
        std::ifstream io(fmt::format("/proc/{}/io", pid_));
        for (std::string line; std::getline(io, line);) {
            if (line.starts_with("rchar:")) bytes.read = std::stoll(line.substr(6));
            if (line.starts_with("wchar:")) bytes.written = std::stoll(line.substr(6));
        }
        return bytes;
    }

private:
    void send(const std::string& text) const {
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t written = ::write(input_, text.data() + at, text.size() - at);
            if (written <= 0) throw std::runtime_error("the writer went away");
            at += static_cast<std::size_t>(written);
        }
    }

    pid_t pid_ = -1;
    int input_ = -1;
};

// How a busy writer checkpoints, closes and begins.
struct WriterKind {
    const char* name;
    int autocheckpoint;
    // Every so many seconds, when not 0: a truncating checkpoint, or the database closed and opened
    // again.
    int truncateEvery;
    int reopenEvery;
    // The minute begins with the writer's start on a database with no log, which the copy read
    // last; otherwise the copy has read the writer's first commit already.
    bool beginsTheLog;
    // Whether each truncating checkpoint is followed at once by a commit.
    bool writesAfterEmptying = false;
    // What the writer runs as the minute begins, when anything.
    const char* atTheStart = nullptr;
};

BusyRun busyMinute(const ChatDatabase& database, const fs::path& live, const WriterKind& kind, int seconds, int first) {
    ChatDatabase::Date after = ChatDatabase::appleEpoch + std::chrono::seconds(firstSecond + 2 * (first - 1));
    BusyRun run;
    const auto lines = std::make_shared<std::vector<std::string>>();
    const tarvo::PlainLog::Destination log(tarvo::PlainLog::Verbosity::info, [lines](std::string_view line) {
        if (line.find("the copy is made again from the whole database file") != std::string_view::npos) {
            lines->emplace_back(line);
        }
    });
    const auto readNew = [&] {
        ++run.readings;
        try {
            const auto batch = database.messages(after, 100000);
            for (const auto& message : batch.messages) run.read += message.guid.starts_with("B") ? 1 : 0;
            if (!batch.messages.empty()) after = batch.messages.back().date;
        } catch (const std::exception& failure) {
            ++run.failed;
            run.why.emplace_back(std::string("left to the next reading: ") + failure.what());
        }
    };
    readNew();
    std::int64_t written = 0;
    std::int64_t writersRead = 0;
    auto writer = std::make_unique<BusyWriter>(live, kind.autocheckpoint);
    if (!kind.beginsTheLog) {
        writer->commit(first + static_cast<int>(run.committed++));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        readNew();
    }
    // What the writer wrote before the minute is not the minute's.
    written -= writer->soFar().written;
    if (kind.atTheStart) writer->execute(kind.atTheStart);
    const std::int64_t readBefore = bytesRead();
    const double cpuBefore = cpuSecondsOfThisProcess();
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    auto nextReading = start + std::chrono::seconds(2);
    const auto every = [&](int period, int tick) { return period > 0 && tick > 0 && tick % (period * 5) == 0; };
    int tick = 0;
    for (auto next = start; next < end; next += std::chrono::milliseconds(200), ++tick) {
        std::this_thread::sleep_until(next);
        if (every(kind.reopenEvery, tick)) {
            const BusyWriter::Bytes went = writer->finish();
            written += went.written;
            writersRead += went.read;
            writer = std::make_unique<BusyWriter>(live, kind.autocheckpoint);
        }
        writer->commit(first + static_cast<int>(run.committed));
        ++run.committed;
        if (every(kind.truncateEvery, tick)) {
            writer->truncate();
            if (kind.writesAfterEmptying) writer->commit(first + static_cast<int>(run.committed++));
        }
        if (Clock::now() >= nextReading) {
            readNew();
            nextReading += std::chrono::seconds(2);
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    readNew();
    // The writer's going, its log copied into the database file and removed, is part of the minute.
    const BusyWriter::Bytes went = writer->finish();
    written += went.written;
    writersRead += went.read;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    readNew();
    run.bytesWritten = written;
    run.seconds = millisecondsSince(start) / 1000;
    run.cpuSeconds = cpuSecondsOfThisProcess() - cpuBefore;
    run.bytesRead = bytesRead() - readBefore - writersRead;
    run.wholeCopies = static_cast<int>(lines->size());
    run.why.insert(run.why.end(), lines->begin(), lines->end());
    return run;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const tarvo::bench::BenchFlags flags(
        argc, argv,
        "messages_bench [--messages N] [--rounds R] [--busy-seconds S] [--contacts C] [--senders K] "
        "[--first-writer W]",
        {{"--messages", "1000000"}, {"--rounds", "5"}, {"--busy-seconds", "60"}, {"--contacts", "100000"},
         {"--senders", "3000"}, {"--first-writer", "1"}});
    if (const int cards = flags.count("--contacts"); cards > 0) {
        tarvo::bench::measureSenderNames(cards, flags.count("--senders", 1));
    }
    // The readings look at the newest 520 messages.
    const int messages = flags.count("--messages", 1000);
    const int rounds = flags.count("--rounds", 1);
    const int busySeconds = flags.count("--busy-seconds", 0);

    tarvo::testing::TemporaryFolder folder;
    tarvo::testing::TemporaryFolderOverride temporary(folder / "tmp");
    const fs::path live = folder / "chat.db";
    std::optional<MessagesDatabaseFixture> fixture(std::in_place, live);
    auto start = Clock::now();
    fill(*fixture, messages);
    fmt::print("generated {} messages in {:.1f} s: {:.0f} MiB\n", messages, millisecondsSince(start) / 1000,
               static_cast<double>(fs::file_size(live)) / (1 << 20));

    // The copy follows the live log as the program's does.
    const ChatDatabase database(live.string(), {.copies = {.watching = std::make_shared<tarvo::InotifyFileWatching>()}});
    const std::string messageStatement = ChatDatabase::messageStatement(true);
    const std::int64_t newestSecond = firstSecond + 2 * (messages - 520);
    const auto newest = ChatDatabase::appleEpoch + std::chrono::seconds(newestSecond);

    start = Clock::now();
    database.messages(newest, pageSize);
    fmt::print("first reading, the copy made: {:.1f} ms\n", millisecondsSince(start));
    int added = messages + 1;
    addMessages(*fixture, added++, 1);
    start = Clock::now();
    database.messages(newest, pageSize);
    fmt::print("first reading of a log: {:.1f} ms\n", millisecondsSince(start));

    std::vector<Cost> unchanged;
    std::vector<Cost> tenAdded;
    ChatDatabase::MessageBatch batch;
    for (int round = 0; round < rounds; ++round) {
        unchanged.push_back(costOf([&] { batch = database.messages(newest, pageSize); }));
        addMessages(*fixture, added, 10);
        added += 10;
        tenAdded.push_back(costOf([&] { batch = database.messages(newest, pageSize); }));
    }
    const std::string reading = readingStatements(messageStatement, newestSecond, batch);
    const std::string statementAlone =
        fmt::format(".parameter set ?1 {}\n.parameter set ?2 {}\n{};\n", newestSecond, pageSize, messageStatement);
    const std::string bareSeek = fmt::format(
        "select m.guid, m.text, m.date, m.attributedBody from message m where m.date >= {} order by m.date limit {};\n",
        (newestSecond + 1) * 1000000000, pageSize);
    auto direct = tarvo::SqliteConnection::open(live.string(), tarvo::SqliteConnection::Mode::readOnly);
    const std::string seekStatement =
        "select m.guid, m.text, m.date, m.attributedBody from message m where m.date >= ?1 order by m.date limit ?2";
    const std::string seekWithJoinStatement =
        "select m.guid, m.text, m.date, m.attributedBody, cmj.chat_id from message m "
        "join chat_message_join cmj on cmj.message_id = m.ROWID where m.date >= ?1 order by m.date limit ?2";
    const StatementTimes statementTimes =
        messageStatementMilliseconds(*direct, messageStatement, seekStatement, seekWithJoinStatement, newestSecond);
    const double directStatement = statementTimes.factsKept;
    const double directSeek = statementTimes.seek;
    direct.reset();
    constexpr int repeats = 20;
    const fs::path forTool = toolCopy(folder.path(), live);
    const double toolReading = toolMilliseconds(folder.path(), forTool, repeated(reading, repeats)) / repeats;
    const double toolStatement = toolMilliseconds(folder.path(), forTool, repeated(statementAlone, repeats)) / repeats;
    const double toolSeek = toolMilliseconds(folder.path(), forTool, repeated(bareSeek, repeats)) / repeats;
    fmt::print("the message statement alone with its rows' chats and handles looked up, run here on the live file: "
               "{:.2f} ms; a seek of the date index fetching {} message rows and nothing else: {:.2f} ms; the first "
               "run, which reads the facts of its chats and handles: {:.2f} ms\n",
               directStatement, pageSize, directSeek, statementTimes.factsRead);
    const Cost unchangedCost = medianCost(unchanged);
    const Cost tenAddedCost = medianCost(tenAdded);
    fmt::print("the message statement alone: {:.1f}x the seek; the seek reading each row's chat_message_join row too: "
               "{:.2f} ms, {:.1f}x the seek\n",
               directStatement / directSeek, statementTimes.seekWithJoin, statementTimes.seekWithJoin / directSeek);
    fmt::print("newest {} messages, nothing changed: {:.2f} ms (median of {}), {:.1f}x the seek, {:.2f} MiB read\n",
               batch.messages.size(), unchangedCost.milliseconds, rounds, unchangedCost.milliseconds / directSeek,
               mebibytes(unchangedCost.bytes));
    fmt::print("newest {} messages, 10 added to the log: {:.2f} ms (median of {}), {:.1f}x the seek, "
               "{:.1f}x the unchanged reading, {:.2f} MiB read\n",
               batch.messages.size(), tenAddedCost.milliseconds, rounds, tenAddedCost.milliseconds / directSeek,
               tenAddedCost.milliseconds / unchangedCost.milliseconds, mebibytes(tenAddedCost.bytes));
    fmt::print("sqlite3 tool: every statement of one reading {:.2f} ms; the message statement alone {:.2f} ms; "
               "a seek of the date index fetching {} message rows and nothing else {:.2f} ms\n",
               toolReading, toolStatement, pageSize, toolSeek);

    // The writer's own checkpoint starts the log over in place at its next commit.
    {
        const auto logBefore = static_cast<std::int64_t>(fs::file_size(live.string() + "-wal"));
        fixture->execute("pragma wal_checkpoint(restart)");
        addMessages(*fixture, added, 10);
        added += 10;
        const Cost cost = costOf([&] { database.messages(newest, pageSize); });
        fmt::print("reading after the log was copied back and started over (restart): {:.1f} ms, {:.1f} MiB read "
                   "({:.1f}x the old log's {:.1f} MiB)\n",
                   cost.milliseconds, mebibytes(cost.bytes),
                   static_cast<double>(cost.bytes) / static_cast<double>(std::max<std::int64_t>(logBefore, 1)),
                   mebibytes(logBefore));
    }
    // A truncating checkpoint empties the log file: 100 messages the last reading did not see are
    // then only in the database file. With no commit since, the log's index still lists their
    // pages; a commit since clears that list, and the copy is made again.
    for (const int afterwards : {0, 10}) {
        database.messages(newest, pageSize);
        for (int i = 0; i < 100; ++i) addMessages(*fixture, added++, 1);
        fixture->execute("pragma wal_checkpoint(truncate)");
        addMessages(*fixture, added, afterwards);
        added += afterwards;
        const Cost cost = costOf([&] { database.messages(newest, pageSize); });
        fmt::print("reading after 100 messages the last reading did not see, the log emptied (truncate) and {} "
                   "messages since: {:.1f} ms, {:.2f} MiB read ({:.2f} % of the database file)\n",
                   afterwards, cost.milliseconds, mebibytes(cost.bytes),
                   100.0 * static_cast<double>(cost.bytes) / static_cast<double>(fs::file_size(live)));
    }

    // A change to a chat's row drops what the copy kept of the chats and handles.
    std::vector<Cost> chatChanged;
    for (int round = 0; round < rounds; ++round) {
        fixture->execute(fmt::format("update chat set display_name = 'Renamed {}' where ROWID = 10", round));
        addMessages(*fixture, added, 10);
        added += 10;
        chatChanged.push_back(costOf([&] { database.messages(newest, pageSize); }));
    }
    const Cost chatChangedCost = medianCost(chatChanged);
    fmt::print("newest {} messages, 10 added and a chat renamed: {:.2f} ms (median of {}), {:.2f} MiB read\n",
               pageSize, chatChangedCost.milliseconds, rounds, mebibytes(chatChangedCost.bytes));

    // A reading after a change, by how long the writer's log has grown since it started over.
    database.messages(newest, pageSize);
    for (const int logMiB : {1, 10, 30}) {
        while (static_cast<std::int64_t>(fs::file_size(live.string() + "-wal")) < std::int64_t{logMiB} << 20) {
            addMessages(*fixture, added, 200);
            added += 200;
            database.messages(newest, pageSize);
        }
        addMessages(*fixture, added, 10);
        added += 10;
        const Cost cost = costOf([&] { database.messages(newest, pageSize); });
        fmt::print("reading after 10 added to a log of {:.1f} MiB: {:.2f} ms, {:.2f} MiB read\n",
                   mebibytes(static_cast<std::int64_t>(fs::file_size(live.string() + "-wal"))), cost.milliseconds,
                   mebibytes(cost.bytes));
    }

    const fs::path wholeScript = folder.path() / "pages.sql";
    std::ofstream pages(wholeScript);
    pages << ".output /dev/null\n";
    resetPeakResident();
    const std::int64_t residentBefore = peakResidentKiB();
    ChatDatabase::Date after = ChatDatabase::appleEpoch;
    long read = 0;
    long calls = 0;
    start = Clock::now();
    for (;;) {
        const auto page = database.messages(after, pageSize);
        if (page.messages.empty()) break;
        pages << readingStatements(messageStatement, ChatDatabase::appleSeconds(after), page);
        ++calls;
        read += static_cast<long>(page.messages.size());
        after = page.messages.back().date;
    }
    const double pagingMilliseconds = millisecondsSince(start);
    const std::int64_t peak = peakResidentKiB();
    fmt::print("paged {} messages in {} readings: {:.2f} s, {:.2f} ms per reading\n", read, calls,
               pagingMilliseconds / 1000, pagingMilliseconds / static_cast<double>(calls));
    {
        // The same pages fetched by the bare seek of the date index alone, on the live file.
        auto seeking = tarvo::SqliteConnection::open(live.string(), tarvo::SqliteConnection::Mode::readOnly);
        tarvo::SqliteStatement seek = seeking->prepare(
            "select m.guid, m.text, m.date, m.attributedBody from message m where m.date > ?1 order by m.date limit ?2");
        std::int64_t afterDate = 0;
        long seeks = 0;
        start = Clock::now();
        for (;; ++seeks) {
            seek.reset();
            seek.bindInt64(1, afterDate);
            seek.bindInt64(2, pageSize);
            int rows = 0;
            while (seek.step()) {
                afterDate = seek.int64(2);
                ++rows;
            }
            if (rows == 0) break;
        }
        const double seekMilliseconds = millisecondsSince(start);
        fmt::print("the bare seek paging through the same rows: {} pages, {:.2f} ms per page; the readings {:.1f}x "
                   "it\n",
                   seeks, seekMilliseconds / static_cast<double>(seeks),
                   (pagingMilliseconds / static_cast<double>(calls)) /
                       (seekMilliseconds / static_cast<double>(std::max<long>(seeks, 1))));
    }
    fmt::print("peak resident memory while paging: {:.1f} MiB (before paging {:.1f} MiB)\n",
               static_cast<double>(peak) / 1024, static_cast<double>(residentBefore) / 1024);
    pages.close();
    start = Clock::now();
    const std::string command =
        fmt::format("sqlite3 -readonly -batch '{}' < '{}'", toolCopy(folder.path(), live).string(), wholeScript.string());
    if (std::system(command.c_str()) != 0) {
        std::cerr << "the sqlite3 command-line tool failed\n";
        return 1;
    }
    fmt::print("sqlite3 tool, same statements of every page: {:.2f} s\n", millisecondsSince(start) / 1000);

    // The bench's own writer goes first, as a Messages app that quit: each busy writer is then the
    // database's only one, and the last to close it removes the log.
    fixture.reset();
    int busyFirst = added + 1000;
    const WriterKind kinds[] = {
        {"checkpoint every 100 pages", 100, 0, 0, false},
        {"checkpoint every 1,000 pages", 1000, 0, 0, false},
        {"truncate every 3 s", 1000, 3, 0, false},
        {"truncate every 30 s", 1000, 30, 0, false},
        {"closed and opened again every 20 s", 1000, 0, 20, false},
        {"a new log begun (checkpoint every 100 pages)", 100, 0, 0, true},
        {"checkpoint every 100 pages, truncate every 3 s at once after a commit", 100, 3, 0, false},
        {"truncate every 30 s, a commit at once after it", 1000, 30, 0, false, true},
        {"journal_mode=delete and VACUUM, then commits with a rollback journal", 1000, 0, 0, false, false,
         "pragma journal_mode = delete; vacuum;"},
        {"page_size=8192 and VACUUM with a rollback journal, then commits", 1000, 0, 0, false, false,
         "pragma page_size = 8192; vacuum;"},
    };
    const auto firstWriter = static_cast<std::size_t>(flags.count("--first-writer", 1));
    for (const WriterKind& kind : std::span(kinds).subspan(std::min(firstWriter - 1, std::size(kinds)))) {
        if (busySeconds == 0) break;
        const BusyRun run = busyMinute(database, live, kind, busySeconds, busyFirst);
        busyFirst += 100000;
        const double minutes = run.seconds / 60;
        fmt::print("busy writer, 5 commits a second, {}: {} readings in {:.0f} s, {:.1f} whole copies a minute, "
                   "{:.1f} MiB read a minute against {:.2f} MiB written ({:.1f}x), {:.3f} % of a core; {} of {} "
                   "messages read; {} readings left to the next\n",
                   kind.name, run.readings, run.seconds, run.wholeCopies / minutes, mebibytes(run.bytesRead) / minutes,
                   mebibytes(run.bytesWritten) / minutes,
                   static_cast<double>(run.bytesRead) / static_cast<double>(std::max<std::int64_t>(run.bytesWritten, 1)),
                   100 * run.cpuSeconds / run.seconds, run.read, run.committed, run.failed);
        for (const std::string& line : run.why) fmt::print("  {}\n", line);
    }
    return 0;
}
