#include "TarvoCore/Messages/ChatDatabase/ChatDatabaseCopy.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "TarvoBase/FileCalls.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/PrivateFolder.h"
#include "TarvoBase/RegularFile.h"
#include "TarvoBase/Uuid.h"
#include "TarvoCore/Messages/ChatDatabase/BigEndian.h"
#include "TarvoCore/Messages/ChatDatabase/ChatDatabaseFailure.h"
#include "TarvoCore/Messages/ChatDatabase/CloneFile.h"
#include "TarvoCore/Messages/ChatDatabase/LogIndex.h"
#include "TarvoCore/Messages/ChatDatabase/SqliteError.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// The frames a reading's walk of the log keeps for its write, so that the write reads none of them
// again: a log of a thousand pages of 4 KiB, as long as a writer that checkpoints by itself
// lets it grow unless told otherwise.
constexpr std::int64_t keptFrameBytes = std::int64_t{4} << 20;

// A copy is spoilt only when the live files are replaced while they are read or, without a
// snapshot held, when the writer starts its log over meanwhile: neither happens this often in a
// row.
constexpr int attempts = 8;

// A writer that opens a database with no log makes the log, then its index: in between, no
// snapshot can be held. How long a reading that may read the file whole again only under a
// snapshot waits for the index, and how often it looks.
constexpr std::chrono::milliseconds indexPatience{1000};
constexpr std::chrono::milliseconds indexLooks{5};

bool fileExists(const fs::path& path) {
    try {
        return FileCalls::stat(path).has_value();
    } catch (const std::system_error&) {
        return false;
    }
}

void awaitsTheIndexOfANewLog(const std::string& live, ReadingMoments* moments) {
    const auto end = std::chrono::steady_clock::now() + indexPatience;
    while (fileExists(live + "-wal") && !fileExists(live + "-shm") && std::chrono::steady_clock::now() < end) {
        if (moments) moments->indexAwaited();
        std::this_thread::sleep_for(indexLooks);
    }
}

// The database header's bytes that tell SQLite a log goes with the file, that its pages
// changed, and which version of the schema it holds.
constexpr std::size_t headerSize = 100;
constexpr std::size_t writeVersionAt = 18;
constexpr std::size_t changeCounterAt = 24;
constexpr std::size_t schemaCookieAt = 40;
constexpr std::size_t validForAt = 92;
constexpr char withoutLog = 1;

void putBigEndian(char* bytes, std::uint32_t value) {
    for (int i = 3; i >= 0; --i, value >>= 8) bytes[i] = static_cast<char>(value & 0xff);
}

std::int64_t sizeOf(const FileDescriptor& file) { return static_cast<std::int64_t>(FileCalls::status(file).st_size); }

FileDescriptor keptOpen(const FileDescriptor& file) {
    return file.isOpen() ? FileCalls::duplicate(file) : FileDescriptor();
}

// The page size the database header gives, 0 when the header is not there whole.
std::uint32_t pageSizeOf(const LiveFiles::Mark& database) {
    if (database.head.size() < 18) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(database.head.data());
    const std::uint32_t size = (std::uint32_t{bytes[16]} << 8) | bytes[17];
    return size == 1 ? 65536 : size;
}

std::int64_t pagesIn(const FileDescriptor& copy, const LogReplay::Position& position) {
    return sizeOf(copy) / LogReplay::pageSize(position);
}

// Whether the rollback journal at `journal` is one a writer is writing: it begins with the
// journal's mark, which a writer that keeps its journal between transactions blanks at each commit.
bool isInATransaction(const std::string& journal) {
    static constexpr std::string_view mark = "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7";
    try {
        const FileDescriptor file = FileCalls::openIfThere(journal, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        if (!file.isOpen()) return false;
        std::string head(mark.size(), '\0');
        return FileCalls::readAt(file.get(), head.data(), head.size(), 0) == head.size() && head == mark;
    } catch (const std::system_error&) {
        return false;
    }
}

FileDescriptor openForWriting(const fs::path& file) {
    if (!fileExists(file)) return {};
    return FileCalls::open(file, O_RDWR);
}

// A read transaction on the live database, held for as long as the connection lives, as any
// reader of the database holds one. While it is held the writer copies back into the database
// file no frame of the log later than the snapshot, nor any frame at all when the snapshot lies
// wholly in the database file; and it starts the log over only in that second case. Opened only
// where the log and the index exist, since SQLite would make them beside the database otherwise.
std::optional<SqliteConnection> heldSnapshot(const LiveFiles& live) {
    if (!live.log().isOpen() || !live.index().isOpen()) return std::nullopt;
    auto connection = SqliteConnection::open(live.databasePath(), SqliteConnection::Mode::readOnly);
    if (!connection) return std::nullopt;
    try {
        // The schema version is read at the start of the transaction without reading the schema.
        connection->execute("begin");
        connection->prepare("pragma schema_version").step();
    } catch (const SqliteError&) {
        return std::nullopt;
    }
    return connection;
}

// The newest row of the messages and of their joins to the chats, as `connection` reads them: what
// a reading of new messages stands on. Nothing where a table is missing or cannot be read.
std::optional<std::array<std::int64_t, 2>> newestRows(const SqliteConnection& connection) {
    try {
        SqliteStatement newest = connection.prepare("select coalesce((select max(ROWID) from message), 0), "
                                                    "coalesce((select max(ROWID) from chat_message_join), 0)");
        if (!newest.step()) return std::nullopt;
        return std::array{newest.int64(0), newest.int64(1)};
    } catch (const SqliteError&) {
        return std::nullopt;
    }
}

// Takes `pages` from the live database file of `databaseSize` bytes into the copy, and cuts the
// copy to that size: false when the file is shorter than that.
bool takesPagesOfTheDatabaseFile(const LiveFiles& live, const std::vector<std::uint32_t>& pages,
                                 std::int64_t databaseSize, std::uint32_t page, const FileDescriptor& copy,
                                 LogReplay::Writes& writes) {
    if (page == 0 || databaseSize % page != 0) return false;
    const std::int64_t databasePages = databaseSize / page;
    std::string bytes(page, '\0');
    for (const std::uint32_t number : pages) {
        if (number > databasePages) continue;
        const std::int64_t offset = (number - 1) * std::int64_t{page};
        if (FileCalls::readAt(live.database().get(), bytes.data(), page, offset) != page) return false;
        FileCalls::writeAllAt(copy.get(), bytes, offset);
        writes.pages.push_back(number);
    }
    FileCalls::truncate(copy.get(), databaseSize);
    writes.fewestPages = std::min(writes.fewestPages.value_or(databasePages), databasePages);
    return true;
}

} // namespace

ChatDatabaseCopy::~ChatDatabaseCopy() {
    forget();
    if (!folder_.empty()) {
        try {
            FileCalls::removeAll(folder_);
        } catch (const std::system_error&) {
            // Nothing more can be done while ending; a copy in the program's own folder goes at
            // its next start.
        }
    }
}

std::optional<std::string> ChatDatabaseCopy::whyUnreadable() {
    static constexpr std::string_view databaseHead{"SQLite format 3\0", 16};
    const std::lock_guard hold(mutex_);
    try {
        const std::optional<struct stat> found = FileCalls::stat(livePath_);
        if (!found) return "no file there";
        if (!S_ISREG(found->st_mode)) return "not a file";
        const FileDescriptor file = RegularFile::open(livePath_);
        std::string head(databaseHead.size(), '\0');
        if (FileCalls::readAt(file.get(), head.data(), head.size(), 0) == head.size() && head == databaseHead) {
            return std::nullopt;
        }
    } catch (const RegularFile::Refused& refused) {
        return refused.what();
    } catch (const std::system_error& failure) {
        return failure.code().message();
    }
    return "not a database SQLite can read";
}

ChatDatabaseClone ChatDatabaseCopy::lend() {
    std::unique_lock hold(mutex_);
    bringUpToDate();
    return ChatDatabaseClone(std::move(hold), *connection_, kept_);
}

void ChatDatabaseCopy::bringUpToDate() {
    if (follower_) follower_->closeWhatWasLetGo();
    wholeReadsLeft_ = WholeReads::one;
    dropped_ = madeBefore_ && !holding_;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!fileExists(livePath_)) {
            forget();
            throw ChatDatabaseFailure::notFound(livePath_);
        }
        if (wholeReadsLeft_ == WholeReads::oneUnderASnapshot) {
            awaitsTheIndexOfANewLog(livePath_, options_.moments.get());
        }
        LiveFiles live(livePath_);
        refusesAFileItCannotRead(live);
        if (connection_ && matched_ == live.marks()) return;
        try {
            if (copy(std::move(live))) return;
        } catch (...) {
            forget();
            throw;
        }
    }
    forget();
    throw ChatDatabaseFailure::changedUnderTheReading("the database kept changing while it was copied");
}

// A file that stands but cannot be read fails the reading as it is, before anything is read
// whole or waited for: nothing would come of either until the file can be read, and the copy
// then goes on from where it stands. Said once for as long as it lasts, since every reading
// meets it again.
void ChatDatabaseCopy::refusesAFileItCannotRead(const LiveFiles& live) {
    const std::optional<LiveFiles::Unreadable>& unreadable = live.unreadable();
    if (!unreadable) {
        unreadableSaid_.reset();
        return;
    }
    const std::string why = unreadable->path + " cannot be read: " + unreadable->reason;
    if (why != unreadableSaid_) {
        PlainLog::error("tarvo: " + why + "; the Messages database is read again once it can be");
        unreadableSaid_ = why;
    }
    if (unreadable->path == livePath_) throw ChatDatabaseFailure::permissionDenied(livePath_);
    throw ChatDatabaseFailure::query(why);
}

bool ChatDatabaseCopy::copy(LiveFiles live) {
    Attempt attempt = startAttempt(std::move(live));
    choosesTheBasis(attempt);
    if (attempt.basis == Basis::afresh) {
        leavesAChangingFileToTheNextReading(attempt);
        makesItAfresh(attempt);
    }
    if (!replaysTheLog(attempt)) return false;
    const LiveFiles::Marks after = attempt.live.marks();
    return isAStateOfTheDatabase(attempt, after) && holdsWhatWasTaken(attempt, after);
}

ChatDatabaseCopy::Attempt ChatDatabaseCopy::startAttempt(LiveFiles live) {
    if (folder_.empty()) makeFolder();
    // No reading of the copy is under way once its statements are reset, so it may be written.
    kept_.beforeWriting();
    matched_.reset();
    Attempt attempt(std::move(live));
    attempt.held = std::exchange(holding_, std::nullopt);
    attempt.snapshot = heldSnapshot(attempt.live);
    attempt.before = attempt.live.marks();
    attempt.logStart = LogReplay::start(attempt.before.logGeneration());
    attempt.target = openForWriting(copyPath());
    return attempt;
}

void ChatDatabaseCopy::choosesTheBasis(Attempt& attempt) {
    const std::optional<Holding>& held = attempt.held;
    attempt.from = goingOn(held, attempt.live, attempt.before, attempt.logStart, attempt.target, attempt.writes);
    if (attempt.from) {
        attempt.basis = Basis::logGoesOn;
        return;
    }
    if (!held || !attempt.target.isOpen()) return;
    // With no log there is no snapshot to hold: the pages are read while a writer may write, and
    // checked after.
    if ((attempt.snapshot || !attempt.logStart) &&
        takesWhatTheFollowerSaw(attempt.live, *held, attempt.before, attempt.target, attempt.writes)) {
        attempt.basis = Basis::followed;
        attempt.from = attempt.logStart;
        return;
    }
    if (attempt.logStart) return;
    if (!held->position && attempt.before.database == held->database) {
        attempt.basis = Basis::unchanged;
        return;
    }
    attempt.emptied = takesWhatTheEmptiedLogHeld(attempt.live, *held, attempt.before, attempt.target, attempt.writes);
    if (attempt.emptied) attempt.basis = Basis::emptiedLogTaken;
}

// A file that changed while it was read whole changes again as soon, whether a writer rewrites it
// (a VACUUM) or commits in place with a rollback journal: reading it again at once would read it
// over and over. Without a snapshot nothing keeps the writer from the file while it is read, and a
// writer in the middle of a transaction keeps its journal beside it. A database with no log gives
// a read no snapshot either, and a writer that opens it begins its log meanwhile: a read spoilt so
// is made once more, only under the snapshot the log then gives, which only files put in place of
// the live ones can spoil. So a reading reads the whole file twice at most, the second time under
// a snapshot.
void ChatDatabaseCopy::leavesAChangingFileToTheNextReading(const Attempt& attempt) const {
    const bool mayRead = wholeReadsLeft_ == WholeReads::one ||
                         (wholeReadsLeft_ == WholeReads::oneUnderASnapshot && attempt.snapshot);
    if (!mayRead) {
        throw ChatDatabaseFailure::changedUnderTheReading(
            "the database file changed while it was copied; it is copied at the next reading");
    }
    if (!attempt.snapshot && isInATransaction(livePath_ + "-journal")) {
        throw ChatDatabaseFailure::changedUnderTheReading(
            "a writer was writing the database file; it is copied at the next reading");
    }
}

void ChatDatabaseCopy::makesItAfresh(Attempt& attempt) {
    if (attempt.held || dropped_) {
        PlainLog::write("tarvo: what changed in the Messages database since the last reading cannot be told (" +
                        (attempt.held ? whyMadeAfresh(*attempt.held, attempt.before, attempt.target)
                                      : std::string("the last reading did not finish")) +
                        "); the copy is made again from the whole database file");
    }
    wholeReadsLeft_ = wholeReadsLeft_ == WholeReads::one && !attempt.snapshot ? WholeReads::oneUnderASnapshot
                                                                              : WholeReads::none;
    madeBefore_ = true;
    dropped_ = false;
    kept_.chatFacts.forget();
    const fs::path database = copyPath();
    try {
        copyFileOver(attempt.live.database(), database);
    } catch (const fs::filesystem_error&) {
        throw ChatDatabaseFailure::permissionDenied(livePath_);
    }
    attempt.target = openForWriting(database);
    if (options_.moments) options_.moments->databaseFileCopied();
    // While the snapshot is held the writer copies none of a log begun meanwhile into the
    // database file: the copy goes on from the start of the log as it is now.
    if (attempt.snapshot) {
        attempt.before = attempt.live.marks();
        attempt.logStart = LogReplay::start(attempt.before.logGeneration());
    }
    attempt.from = attempt.logStart;
    // Beside a log the writer emptied, the copy is the database file that log left, and goes on
    // with the writer's next log, as a copy that took what the emptied log held does: the
    // snapshot keeps the writer from emptying another meanwhile.
    if (attempt.snapshot && !attempt.logStart && attempt.before.log.exists && attempt.before.log.size == 0) {
        attempt.emptied = LogIndex::emptiedShown(attempt.live.index());
    }
}

bool ChatDatabaseCopy::replaysTheLog(Attempt& attempt) {
    const std::optional<Holding>& held = attempt.held;
    // Going on in the same log keeps the pages of the frames taken before.
    if (held && attempt.from && held->position && *attempt.from == *held->position) {
        attempt.framePages = std::move(attempt.held->framePages);
    }
    if (!attempt.from) {
        kept_.chatFacts.noteWrites(attempt.writes);
        return true;
    }
    const LogReplay::Position& from = *attempt.from;
    const std::int64_t pagesAtFrom = pagesIn(attempt.target, from);
    const LogReplay::Walk walk =
        LogReplay::walk(attempt.live.log(), from, pagesAtFrom, {.keptBytes = keptFrameBytes});
    const auto first = static_cast<std::ptrdiff_t>(attempt.writes.pages.size());
    const std::size_t framesAtFrom = attempt.framePages.size();
    const bool whole = LogReplay::write(attempt.live.log(), from, walk, attempt.target, attempt.writes);
    attempt.framePages.insert(attempt.framePages.end(), attempt.writes.pages.begin() + first,
                              attempt.writes.pages.end());
    attempt.taken = walk.end;
    kept_.chatFacts.noteWrites(attempt.writes);
    if (whole) return true;
    // The frames written before the log went on elsewhere are that log's committed ones: the copy
    // goes on from where the walk began, and takes them again. A copy made afresh without a
    // snapshot may hold a database file the writer was writing: it is made again.
    if (attempt.snapshot || attempt.basis != Basis::afresh) {
        attempt.framePages.resize(framesAtFrom);
        hold(attempt.live,
             Holding{.database = attempt.before.database,
                     .log = attempt.before.log,
                     .position = attempt.from,
                     .framePages = std::move(attempt.framePages),
                     .emptied = std::nullopt,
                     .databaseFile = keptOpen(attempt.live.database()),
                     .logFile = keptOpen(attempt.live.log())},
             pagesAtFrom);
    }
    return false;
}

bool ChatDatabaseCopy::isAStateOfTheDatabase(Attempt& attempt, const LiveFiles::Marks& after) {
    const LiveFiles::Marks& before = attempt.before;
    // The index's list was read while no writer touched the log: a frame written since may have
    // cleared it under the reading.
    if (attempt.basis == Basis::emptiedLogTaken &&
        (after.log != before.log || after.index != before.index || after.database != before.database)) {
        PlainLog::write("tarvo: what changed in the Messages database since the last reading cannot be told (the "
                        "writer wrote while its emptied log's pages were taken); the copy is made again from the "
                        "whole database file");
        return false;
    }
    // Taken again, the follower's pages mend those read while the file changed: it only adds to
    // them, or knows nothing and the copy is made again.
    if (attempt.basis == Basis::followed && !attempt.snapshot &&
        (after.database != before.database || after.log != before.log)) {
        holding_ = std::move(attempt.held);
        return false;
    }
    // The database file read while the writer copied the log back into it, without a snapshot or
    // with one the writer no longer kept to, is no state of the database.
    if (attempt.basis == Basis::afresh) {
        const bool logStartedOver = after.logGeneration() != before.logGeneration();
        if (!attempt.live.areStillInPlace() ||
            (!attempt.snapshot && (logStartedOver || after.database != before.database))) {
            return false;
        }
    }
    return true;
}

bool ChatDatabaseCopy::holdsWhatWasTaken(Attempt& attempt, const LiveFiles::Marks& after) {
    const LiveFiles::Marks& before = attempt.before;
    markChanged(attempt.target, before.database);
    const std::int64_t databasePages = attempt.taken ? pagesIn(attempt.target, *attempt.taken) : 0;
    hold(attempt.live,
         Holding{.database = before.database,
                 .log = before.log,
                 .position = attempt.taken,
                 .framePages = std::move(attempt.framePages),
                 .emptied = attempt.emptied,
                 .databaseFile = keptOpen(attempt.live.database()),
                 .logFile = keptOpen(attempt.live.log())},
         databasePages);
    // What was taken is sound, but the log went on elsewhere: take that too before reading.
    if (after.logGeneration() != before.logGeneration() || !attempt.live.areStillInPlace()) return false;

    if (!connection_) {
        auto connection = SqliteConnection::open(copyPath().string(), SqliteConnection::Mode::readOnly);
        if (!connection) throw ChatDatabaseFailure::permissionDenied(livePath_);
        connection_.emplace(std::move(*connection));
    }
    if (lacksWhatTheLiveDatabaseHolds(attempt)) {
        PlainLog::write("tarvo: the copy of the Messages database lacks rows the database holds (a change went "
                        "unseen); the copy is made again from the whole database file");
        forget();
        return false;
    }
    matched_ = before;
    return true;
}

// The copy is brought at least as far as the reading's snapshot of the live database, so its newest
// rows may be no older than the snapshot's: a copy that lacks them missed a change, and no later
// reading would find the rows while the live files stay as they are. Once every file is read, the
// connection reads the live database afresh too: where the files still look as they did when the
// reading began, the copy holds at least that as well; where they changed, the next reading looks.
bool ChatDatabaseCopy::lacksWhatTheLiveDatabaseHolds(Attempt& attempt) const {
    if (!attempt.snapshot) return false;
    const std::optional<std::array<std::int64_t, 2>> copied = newestRows(*connection_);
    const auto lacks = [&](const std::optional<std::array<std::int64_t, 2>>& live) {
        return live && (!copied || (*copied)[0] < (*live)[0] || (*copied)[1] < (*live)[1]);
    };
    if (lacks(newestRows(*attempt.snapshot))) return true;
    try {
        attempt.snapshot->execute("commit; begin");
    } catch (const SqliteError&) {
        return false;
    }
    const std::optional<std::array<std::int64_t, 2>> live = newestRows(*attempt.snapshot);
    return attempt.live.marks() == attempt.before && lacks(live);
}

std::optional<LogReplay::Position> ChatDatabaseCopy::goingOn(const std::optional<Holding>& held, const LiveFiles& live,
                                                             const LiveFiles::Marks& now,
                                                             const std::optional<LogReplay::Position>& logStart,
                                                             const FileDescriptor& copy, LogReplay::Writes& writes) {
    if (!held || !copy.isOpen() || !logStart || !now.database.isSameFile(held->database)) return std::nullopt;
    // A log begun on a database file that no log had changed since the copy was taken from it.
    if (!held->position) return now.database == held->database ? logStart : std::nullopt;
    if (!now.log.isSameFile(held->log)) return std::nullopt;
    if (held->position->header == logStart->header) return held->position;
    if (takesTheRestOfTheOldLog(live.log(), *held, now, *logStart, copy, writes)) return logStart;
    return std::nullopt;
}

// The writer starts its log over only once the database file holds all of it, and then writes
// the new log from the file's start: the old log's later frames stay behind the new ones until
// they are written over or the file is cut. They are the old log's last frames when an older
// log's frame follows them. At the file's end they are too unless the file was cut: the writer
// cuts it only to empty it, or to a size limit of its own or the end of the new log's first
// commit, whichever is more, which leaves the file shorter than the log it held, a frame cut in
// two, the new log over the copy's last frame, or the database file a size the copy is not.
bool ChatDatabaseCopy::takesTheRestOfTheOldLog(const FileDescriptor& log, const Holding& held,
                                               const LiveFiles::Marks& now, const LogReplay::Position& fresh,
                                               const FileDescriptor& copy, LogReplay::Writes& writes) {
    const LogReplay::Position& taken = *held.position;
    if (LogReplay::checkpointSequence(fresh) != LogReplay::checkpointSequence(taken) + 1 ||
        LogReplay::pageSize(fresh) != LogReplay::pageSize(taken)) {
        return false;
    }
    const LogReplay::Walk walk = LogReplay::walk(log, taken, pagesIn(copy, taken), {.keptBytes = keptFrameBytes});
    const bool olderLogFollows = LogReplay::stoppedAtAnOlderLog(walk, fresh);
    const bool endsTheFile = walk.stop == LogReplay::Stop::endOfLog && LogReplay::endOffset(walk.end) == now.log.size &&
                             now.log.size >= held.log.size && LogReplay::holdsItsLastFrame(log, walk.end);
    if (!olderLogFollows && !endsTheFile) return false;
    if (!LogReplay::write(log, taken, walk, copy, writes)) return false;
    return olderLogFollows || sizeOf(copy) == now.database.size;
}

// The writer empties its log only once the database file holds all of it, and while this
// reading's snapshot holds no frame of the log the writer copies nothing into the database file.
std::optional<LogIndex::Emptied> ChatDatabaseCopy::takesWhatTheEmptiedLogHeld(const LiveFiles& live,
                                                                              const Holding& held,
                                                                              const LiveFiles::Marks& now,
                                                                              const FileDescriptor& copy,
                                                                              LogReplay::Writes& writes) const {
    if (!now.log.exists || !now.log.isSameFile(held.log) || now.log.size != 0 ||
        !now.database.isSameFile(held.database)) {
        return std::nullopt;
    }
    // The log the copy took part of, or one begun and emptied wholly since the copy caught up
    // with the last one emptied.
    std::optional<LogIndex::Emptied> emptied;
    std::span<const std::uint32_t> taken;
    if (held.position) {
        if (static_cast<std::int64_t>(held.framePages.size()) != held.position->frames) return std::nullopt;
        emptied = LogIndex::after(*held.position);
        taken = held.framePages;
    } else if (held.emptied) {
        emptied = LogIndex::Emptied{.pageSize = held.emptied->pageSize, .salt = held.emptied->salt + 1};
    }
    if (!emptied) return std::nullopt;
    if (!LogIndex::showsTheLogEmptied(live.index(), *emptied)) return std::nullopt;
    if (options_.moments) options_.moments->emptiedLogShown();
    const std::optional<std::vector<std::uint32_t>> pages = LogIndex::pagesAfter(live.index(), taken);
    if (!pages || !takesPagesOfTheDatabaseFile(live, *pages, now.database.size, emptied->pageSize, copy, writes)) {
        return std::nullopt;
    }
    return emptied;
}

// The writer ends a log (starts it over, empties it, or removes it closing the database) only
// once the database file holds all of it, and while this reading's snapshot is held it copies into
// the database file no frame of the log that is not in the snapshot: the pages the logs before
// wrote are as their last commit left them there, but for those the log the copy goes on with
// writes again. With no log, there is no snapshot: the reading finds out after whether the
// database file changed meanwhile.
bool ChatDatabaseCopy::takesWhatTheFollowerSaw(const LiveFiles& live, const Holding& held,
                                               const LiveFiles::Marks& now, const FileDescriptor& copy,
                                               LogReplay::Writes& writes) {
    if (!follower_ || !now.database.isSameFile(held.database)) return false;
    follower_->look();
    const std::optional<std::vector<std::uint32_t>> pages =
        follower_->pagesBefore(now.log, held.position, now.logGeneration());
    if (options_.moments) options_.moments->pagesToTakeKnown();
    return pages && takesPagesOfTheDatabaseFile(live, *pages, now.database.size, pageSizeOf(now.database), copy, writes);
}

void ChatDatabaseCopy::hold(const LiveFiles& live, Holding holding, std::int64_t databasePages) {
    if (!follower_ && options_.watching) {
        auto follower = std::make_shared<LogFollower>(livePath_, options_.moments);
        watch_ = options_.watching->watch(livePath_ + "-wal", [following = std::weak_ptr<LogFollower>(follower)] {
            if (const std::shared_ptr<LogFollower> held = following.lock()) held->look();
        });
        if (watch_) follower_ = std::move(follower);
    }
    if (follower_ && holding.position) {
        follower_->followFrom(live.log(), live.index(), holding.log, *holding.position, holding.framePages,
                              databasePages);
    } else if (follower_) {
        follower_->followFromTheDatabaseFile(live.log(), live.index(), holding.log, holding.database,
                                             holding.emptied);
    }
    holding_ = std::move(holding);
}

std::string ChatDatabaseCopy::whyMadeAfresh(const Holding& held, const LiveFiles::Marks& now,
                                            const FileDescriptor& copy) {
    if (!copy.isOpen()) return "the copy's file is gone";
    if (!now.database.isSameFile(held.database)) return "the database file was replaced";
    if (!held.position && !held.emptied) return "the database file changed, and no log the copy saw shows how";
    if (!now.log.exists || !now.log.isSameFile(held.log)) return "the writer's log was replaced";
    return "the writer started its log over, and neither the log nor its index still shows what the old log held";
}

void ChatDatabaseCopy::markChanged(const FileDescriptor& copy, const LiveFiles::Mark& database) {
    std::string header(headerSize, '\0');
    if (FileCalls::readAt(copy.get(), header.data(), headerSize, 0) != headerSize) return;
    header[writeVersionAt] = withoutLog;
    header[writeVersionAt + 1] = withoutLog;
    // The size in the header is left unvouched for, so that SQLite takes the file's own.
    std::uint32_t counter = ++changes_;
    if (counter == bigEndian(header.data() + validForAt)) counter = ++changes_;
    putBigEndian(header.data() + changeCounterAt, counter);
    FileCalls::writeAllAt(copy.get(), header, 0);

    const std::string schema = std::to_string(database.device) + ":" + std::to_string(database.inode) + ":" +
                               header.substr(schemaCookieAt, 4);
    if (schema != schemaMark_) {
        kept_.columns.clear();
        kept_.chatFacts.forget();
        schemaMark_ = schema;
    }
}

fs::path ChatDatabaseCopy::copyPath() const { return folder_ / fs::path(livePath_).filename(); }

namespace {

constexpr std::string_view copyPrefix = "tarvo-chatdb-";

} // namespace

int ChatDatabaseCopy::removeCopiesIn(const fs::path& folder) {
    FileDescriptor copies;
    try {
        copies = PrivateFolder::open(folder);
    } catch (const PrivateFolder::Unsafe& unsafe) {
        PlainLog::error(std::string("tarvo: ") + unsafe.what() + " — left it as it is, with whatever is in it");
        return 0;
    } catch (const std::system_error&) {
        return 0;
    }
    int removed = 0;
    try {
        for (const std::string& name : FileCalls::names(copies)) {
            if (name.starts_with(copyPrefix) && PrivateFolder::removeEntry(copies, name)) ++removed;
        }
    } catch (const std::system_error&) {
    }
    return removed;
}

// The copy holds the user's conversations, so only the user may enter its folder.
void ChatDatabaseCopy::makeFolder() {
    // Only the program's own folder is made private: the temporary folder is everyone's.
    if (!options_.folder.empty()) PrivateFolder::make(options_.folder);
    const fs::path folder = (options_.folder.empty() ? FileCalls::temporaryFolder() : options_.folder) /
                            (std::string(copyPrefix) + Uuid::random().uppercased());
    if (!FileCalls::makeFolder(folder, 0700)) {
        throw fs::filesystem_error("the folder for a copy of the Messages database exists already", folder,
                                   std::make_error_code(std::errc::file_exists));
    }
    folder_ = folder;
    FileCalls::changeMode(folder_, 0700);
}

void ChatDatabaseCopy::forget() {
    if (follower_) follower_->forget();
    kept_ = {};
    connection_.reset();
    matched_.reset();
    holding_.reset();
    schemaMark_.clear();
}

} // namespace tarvo
