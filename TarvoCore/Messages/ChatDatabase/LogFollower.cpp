#include "TarvoCore/Messages/ChatDatabase/LogFollower.h"

#include <algorithm>
#include <cstddef>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

#include "TarvoBase/FileCalls.h"
#include "TarvoCore/Messages/ChatDatabase/BigEndian.h"

namespace tarvo {
namespace {

constexpr std::size_t logHeaderSize = 32;
// The pages are only noted here, whatever their number: whoever takes them from the database
// file takes none past its end.
constexpr std::int64_t anySize = std::int64_t{1} << 40;
// A writer cuts its log once a checkpoint has taken all of it, so a look that finds it cut again
// and again is not keeping up with a writer that empties its log after every commit.
constexpr int looksAtACutLog = 4;

std::int64_t sizeOf(const FileDescriptor& file) { return static_cast<std::int64_t>(FileCalls::status(file).st_size); }

void addDistinct(std::vector<std::uint32_t>& into, std::span<const std::uint32_t> pages) {
    into.insert(into.end(), pages.begin(), pages.end());
    std::sort(into.begin(), into.end());
    into.erase(std::unique(into.begin(), into.end()), into.end());
}

// The pages of the frames of `walk` up to its last commit.
std::vector<std::uint32_t> committedPages(const LogReplay::Walk& walk, const LogReplay::Position& from) {
    const auto frames = static_cast<std::ptrdiff_t>(walk.end.frames - from.frames);
    return {walk.pages.begin(), walk.pages.begin() + frames};
}

} // namespace

void LogFollower::hold(const FileDescriptor& log, const FileDescriptor& index, const LiveFiles::Mark& logMark) {
    forgetHeld();
    if (logMark.exists) {
        if (!log.isOpen()) return;
        const FileCalls::Status status = FileCalls::status(log);
        if (status.st_dev != logMark.device || status.st_ino != logMark.inode) return;
        log_ = FileCalls::duplicate(log);
        index_ = index.isOpen() ? FileCalls::duplicate(index) : FileDescriptor();
        logDevice_ = logMark.device;
        logInode_ = logMark.inode;
    }
    following_ = true;
}

void LogFollower::followFrom(const FileDescriptor& log, const FileDescriptor& index, const LiveFiles::Mark& logMark,
                             const LogReplay::Position& position, std::span<const std::uint32_t> framePages,
                             std::int64_t databasePages) {
    const std::lock_guard lock(mutex_);
    hold(log, index, logMark);
    if (!log_.isOpen()) {
        forgetHeld();
        return;
    }
    from_ = position;
    committed_ = position;
    logPagesKnown_ = static_cast<std::int64_t>(framePages.size()) == position.frames;
    if (logPagesKnown_) logPages_.assign(framePages.begin(), framePages.end());
    logPagesHeld_ = logPages_.size();
    logSize_ = logMark.size;
    databasePages_ = databasePages;
}

void LogFollower::followFromTheDatabaseFile(const FileDescriptor& log, const FileDescriptor& index,
                                            const LiveFiles::Mark& logMark, const LiveFiles::Mark& database,
                                            const std::optional<LogIndex::Emptied>& emptied) {
    const std::lock_guard lock(mutex_);
    // Followed here already: what it awaits is what the copy holds.
    const bool sameFile = logMark.exists ? log_.isOpen() && logMark.device == logDevice_ && logMark.inode == logInode_
                                         : !log_.isOpen();
    if (following_ && !committed_ && sameFile) {
        from_.reset();
        before_.clear();
        return;
    }
    hold(log, index, logMark);
    if (!following_) return;
    if (!logMark.exists && database.exists) {
        databaseWithoutLog_ = database;
    }
    // An empty log file the writer emptied no log of is one no log was begun in yet, or nothing
    // shows what it held.
    if (log_.isOpen() && !emptied && !LogIndex::showsNoLogYet(index_)) forgetHeld();
    emptied_ = emptied;
}

void LogFollower::forget() {
    const std::lock_guard lock(mutex_);
    forgetHeld();
}

void LogFollower::closeWhatWasLetGo() {
    const std::lock_guard lock(mutex_);
    letGo_.clear();
}

void LogFollower::letGo(FileDescriptor& file) {
    if (file.isOpen()) letGo_.push_back(std::move(file));
}

void LogFollower::forgetHeld() {
    following_ = false;
    letGo(log_);
    letGo(index_);
    from_.reset();
    committed_.reset();
    emptied_.reset();
    logPages_.clear();
    logPagesKnown_ = true;
    logPagesHeld_ = 0;
    before_.clear();
    logSize_ = 0;
    databaseWithoutLog_.reset();
}

void LogFollower::look() {
    const std::lock_guard lock(mutex_);
    if (!following_) return;
    try {
        if (!followTheFileAsItIs()) {
            forgetHeld();
            return;
        }
        const std::optional<struct stat> atPath = FileCalls::stat(databasePath_ + "-wal");
        if (log_.isOpen()) {
            if (atPath && atPath->st_dev == logDevice_ && atPath->st_ino == logInode_) return;
            if (!endedRemoved()) {
                forgetHeld();
                return;
            }
        }
        const LiveFiles::Mark database = LiveFiles::Mark::at(databasePath_);
        if (databaseWithoutLog_ ? !database.isUnchangedFrom(*databaseWithoutLog_) : database.exists) {
            // Written since a look found no log: by a log begun and removed unseen.
            forgetHeld();
        } else if (atPath) {
            openTheNewFile();
        }
    } catch (const std::system_error&) {
        forgetHeld();
    }
}

// Every log the writer begins in a file it made is its first there, whatever it took the log's
// place of.
void LogFollower::openTheNewFile() {
    letGo(log_);
    letGo(index_);
    log_ = FileCalls::openIfThere(databasePath_ + "-wal", O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!log_.isOpen()) return;
    index_ = FileCalls::openIfThere(databasePath_ + "-shm", O_RDONLY | O_NONBLOCK | O_NOCTTY);
    const FileCalls::Status status = FileCalls::status(log_);
    logDevice_ = status.st_dev;
    logInode_ = status.st_ino;
    committed_.reset();
    emptied_.reset();
    logSize_ = 0;
    if (!followTheFileAsItIs()) forgetHeld();
}

// The writer empties its log, or cuts it to a size limit, while a look reads it: the header read
// short, or the old log's frames walked in a file now shorter. What the file holds then still shows
// where the log went; what it held before the cut is in the database file. Each failed look leaves
// what was followed as it was.
bool LogFollower::followTheFileAsItIs() {
    if (!log_.isOpen()) return true;
    for (int look = 0; look < looksAtACutLog; ++look) {
        const std::int64_t size = sizeOf(log_);
        if (moments_) moments_->logSizeTaken();
        if (followTheFile(size)) return true;
        if (sizeOf(log_) >= size) return false;
    }
    return false;
}

bool LogFollower::followTheFile(std::int64_t size) {
    if (size < static_cast<std::int64_t>(logHeaderSize)) {
        if (committed_) return endedEmptied();
        // The writer writes a log's first frame into the file before it lists it in the index.
        if (!index_.isOpen()) index_ = FileCalls::openIfThere(databasePath_ + "-shm", O_RDONLY | O_NONBLOCK | O_NOCTTY);
        return emptied_ ? endedAwaited() : LogIndex::showsNoLogYet(index_);
    }
    std::string header(logHeaderSize, '\0');
    if (FileCalls::readAt(log_.get(), header.data(), logHeaderSize, 0) != logHeaderSize) return false;
    const std::optional<LogReplay::Position> start = LogReplay::start(header);
    if (!start) return false;
    if (!committed_) {
        if (!isTheNextLog(*start)) return false;
        emptied_.reset();
        committed_ = start;
    } else if (start->header != committed_->header) {
        if (!endedSeen(size, *start)) return false;
        endTheLog();
        committed_ = start;
    }
    followTheLog(size);
    return true;
}

bool LogFollower::isTheNextLog(const LogReplay::Position& start) const {
    if (emptied_) {
        return LogReplay::pageSize(start) == emptied_->pageSize &&
               bigEndian(LogReplay::salts(start).data()) == emptied_->salt;
    }
    return LogReplay::checkpointSequence(start) == 0;
}

// Only as far as the index lists the log, where it does: a look in the middle of a transaction
// reads none of its frames, and none of an older log's behind the last.
void LogFollower::followTheLog(std::int64_t logSize) {
    const LogReplay::Walk walk =
        LogReplay::walk(log_, *committed_, anySize,
                        {.lastCommitted = LogIndex::lastCommittedFrame(index_, LogReplay::salts(*committed_))});
    const std::vector<std::uint32_t> pages = committedPages(walk, *committed_);
    logPages_.insert(logPages_.end(), pages.begin(), pages.end());
    if (walk.end.frames > committed_->frames) databasePages_ = walk.databasePages;
    committed_ = walk.end;
    logSize_ = logSize;
}

void LogFollower::endTheLog() {
    addDistinct(before_, std::span<const std::uint32_t>(logPages_).subspan(std::min(logPagesHeld_, logPages_.size())));
    logPages_.clear();
    logPagesKnown_ = true;
    logPagesHeld_ = 0;
    logSize_ = 0;
}

// The writer starts its log over only once the database file holds all of it, and writes the new
// log from the file's start: the old log's frames after the last look stay behind the new log's
// until they are written over or the file is cut. They are the old log's last frames when an older
// log's frame follows them. At the file's end they are too unless the file was cut: the writer cuts
// it only to empty it or to a size limit of its own, which leaves the file shorter than at the
// last look, the new log over the last frame seen, or the database file a size no commit seen gave
// it.
bool LogFollower::endedSeen(std::int64_t logSize, const LogReplay::Position& fresh) {
    const LogReplay::Position& seen = *committed_;
    if (LogReplay::checkpointSequence(fresh) != LogReplay::checkpointSequence(seen) + 1 ||
        LogReplay::pageSize(fresh) != LogReplay::pageSize(seen)) {
        return false;
    }
    const LogReplay::Walk walk = LogReplay::walk(log_, seen, anySize);
    const bool olderLogFollows = LogReplay::stoppedAtAnOlderLog(walk, fresh);
    bool endsTheFile = false;
    if (walk.stop == LogReplay::Stop::endOfLog && LogReplay::endOffset(walk.end) == logSize && logSize >= logSize_) {
        const std::int64_t pages = walk.end.frames > seen.frames ? walk.databasePages : databasePages_;
        const LiveFiles::Mark database = LiveFiles::Mark::at(databasePath_);
        endsTheFile = database.exists && database.size == pages * LogReplay::pageSize(seen) &&
                      LogReplay::holdsItsLastFrame(log_, walk.end);
    }
    if (!olderLogFollows && !endsTheFile) return false;
    const std::vector<std::uint32_t> pages = committedPages(walk, seen);
    logPages_.insert(logPages_.end(), pages.begin(), pages.end());
    return true;
}

// The writer empties its log only once the database file holds all of it, and lists the pages of
// the next log's frames only after it wrote them into the file: while the file is empty the list
// still is the emptied log's.
bool LogFollower::endedEmptied() {
    const LogIndex::Emptied emptied = LogIndex::after(*committed_);
    if (!logPagesKnown_ || !index_.isOpen() || !LogIndex::showsTheLogEmptied(index_, emptied)) return false;
    const std::optional<std::vector<std::uint32_t>> pages = LogIndex::pagesAfter(index_, logPages_);
    if (!pages || FileCalls::status(log_).st_size != 0 || !LogIndex::showsTheLogEmptied(index_, emptied)) return false;
    endTheLog();
    addDistinct(before_, *pages);
    committed_.reset();
    emptied_ = emptied;
    return true;
}

// A log begun and emptied wholly since the one awaited, with no frame written since, is listed
// whole in the index.
bool LogFollower::endedAwaited() {
    if (!index_.isOpen()) return false;
    if (LogIndex::showsTheLogEmptied(index_, *emptied_)) return true;
    const LogIndex::Emptied next{.pageSize = emptied_->pageSize, .salt = emptied_->salt + 1};
    if (!LogIndex::showsTheLogEmptied(index_, next)) return false;
    const std::optional<std::vector<std::uint32_t>> pages = LogIndex::pagesAfter(index_, {});
    if (!pages || FileCalls::status(log_).st_size != 0 || !LogIndex::showsTheLogEmptied(index_, next)) return false;
    addDistinct(before_, *pages);
    emptied_ = next;
    return true;
}

// The writer's last connection removes the log only once it has copied all of it into the
// database file; nothing writes the removed file after. A file renamed away, or cut, is no such.
bool LogFollower::endedRemoved() {
    const FileCalls::Status status = FileCalls::status(log_);
    if (status.st_nlink != 0) return false;
    // Its removal set its change time: the database file written later was written by a log after it.
    const LiveFiles::Mark database = LiveFiles::Mark::at(databasePath_);
    if (!database.exists || database.modifiedNanoseconds > LiveFiles::Mark::of(status).changedNanoseconds) return false;
    const bool holdsALog = status.st_size >= static_cast<std::int64_t>(logHeaderSize);
    if (committed_) {
        std::string header(logHeaderSize, '\0');
        if (!holdsALog || FileCalls::readAt(log_.get(), header.data(), logHeaderSize, 0) != logHeaderSize ||
            header != committed_->header) {
            return false;
        }
        const LogReplay::Walk walk = LogReplay::walk(log_, *committed_, anySize);
        const std::int64_t pages = walk.end.frames > committed_->frames ? walk.databasePages : databasePages_;
        if (database.size != pages * LogReplay::pageSize(*committed_)) return false;
        const std::vector<std::uint32_t> seen = committedPages(walk, *committed_);
        logPages_.insert(logPages_.end(), seen.begin(), seen.end());
        endTheLog();
    } else if (holdsALog) {
        return false;
    }
    databaseWithoutLog_ = database;
    letGo(log_);
    letGo(index_);
    committed_.reset();
    emptied_.reset();
    return true;
}

std::optional<std::vector<std::uint32_t>> LogFollower::pagesBefore(const LiveFiles::Mark& log,
                                                                    const std::optional<LogReplay::Position>& from,
                                                                    std::string_view current) {
    const std::lock_guard lock(mutex_);
    if (!following_ || from_ != from) return std::nullopt;
    if (!log.exists) return log_.isOpen() ? std::nullopt : std::optional(before_);
    if (!log_.isOpen() || log.device != logDevice_ || log.inode != logInode_) return std::nullopt;
    const bool atTheLog = current.empty() ? !committed_ : committed_ && committed_->header == current;
    return atTheLog ? std::optional(before_) : std::nullopt;
}

} // namespace tarvo
