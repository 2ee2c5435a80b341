#include "TarvoCore/Messages/ChatDatabase/LogFollower.h"

#include <algorithm>
#include <cstddef>

#include <fcntl.h>
#include <sys/stat.h>

#include "TarvoBase/FileCalls.h"

namespace tarvo {
namespace {

constexpr std::size_t logHeaderSize = 32;
// The pages are only noted here, whatever their number: whoever takes them from the database
// file takes none past its end.
constexpr std::int64_t anySize = std::int64_t{1} << 40;

void addDistinct(std::vector<std::uint32_t>& into, const std::vector<std::uint32_t>& pages) {
    into.insert(into.end(), pages.begin(), pages.end());
    std::sort(into.begin(), into.end());
    into.erase(std::unique(into.begin(), into.end()), into.end());
}

// The pages of the frames of `walk` up to its last commit.
std::vector<std::uint32_t> committedPages(const LogReplay::Walk& walk, const LogReplay::Position& from) {
    const auto frames = static_cast<std::ptrdiff_t>(walk.end.frames - from.frames);
    return {walk.pages.begin(), walk.pages.begin() + frames};
}

std::optional<struct stat> statusAt(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

} // namespace

void LogFollower::followFrom(const LiveFiles::Mark& log, const LogReplay::Position& position,
                             std::int64_t databasePages) {
    const std::lock_guard lock(mutex_);
    if (!logFile_ || !logFile_->isSameFile(log)) {
        log_ = FileCalls::open(databasePath_ + "-wal", O_RDONLY | O_NONBLOCK | O_NOCTTY);
        struct stat status {};
        if (!log_.isOpen() || ::fstat(log_.get(), &status) != 0) {
            forgetHeld();
            return;
        }
        logFile_ = LiveFiles::Mark{};
        logFile_->exists = true;
        logFile_->device = status.st_dev;
        logFile_->inode = status.st_ino;
    }
    if (!logFile_->isSameFile(log)) {
        forgetHeld();
        return;
    }
    from_ = position;
    committed_ = position;
    before_.clear();
    followed_.clear();
    logSize_ = log.size;
    databasePages_ = databasePages;
}

void LogFollower::forget() {
    const std::lock_guard lock(mutex_);
    forgetHeld();
}

void LogFollower::forgetHeld() {
    from_.reset();
    committed_.reset();
    before_.clear();
    followed_.clear();
}

void LogFollower::look() {
    const std::lock_guard lock(mutex_);
    if (!from_) return;
    const std::optional<struct stat> atPath = statusAt(databasePath_ + "-wal");
    struct stat held {};
    if (!atPath || atPath->st_dev != logFile_->device || atPath->st_ino != logFile_->inode ||
        ::fstat(log_.get(), &held) != 0) {
        forgetHeld();
        return;
    }
    std::string header(logHeaderSize, '\0');
    if (FileCalls::readAt(log_.get(), header.data(), logHeaderSize, 0) != logHeaderSize) {
        // Emptied: what the log held after the last look is only in the database file now.
        forgetHeld();
        return;
    }
    const std::optional<LogReplay::Position> start = LogReplay::start(header);
    if (!start) {
        forgetHeld();
        return;
    }
    if (start->header != committed_->header) {
        if (!endedSeen(held.st_size, *start)) {
            forgetHeld();
            return;
        }
        addDistinct(before_, followed_);
        followed_.clear();
        committed_ = start;
    }
    followTheLog(held.st_size);
}

void LogFollower::followTheLog(std::int64_t logSize) {
    const LogReplay::Walk walk = LogReplay::walk(log_, *committed_, anySize);
    const std::vector<std::uint32_t> pages = committedPages(walk, *committed_);
    followed_.insert(followed_.end(), pages.begin(), pages.end());
    if (walk.end.frames > committed_->frames) databasePages_ = walk.databasePages;
    committed_ = walk.end;
    logSize_ = logSize;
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
        const std::optional<struct stat> database = statusAt(databasePath_);
        endsTheFile = database && database->st_size == pages * LogReplay::pageSize(seen) &&
                      LogReplay::holdsItsLastFrame(log_, walk.end);
    }
    if (!olderLogFollows && !endsTheFile) return false;
    const std::vector<std::uint32_t> pages = committedPages(walk, seen);
    followed_.insert(followed_.end(), pages.begin(), pages.end());
    return true;
}

std::optional<std::vector<std::uint32_t>> LogFollower::pagesBefore(const LiveFiles::Mark& log,
                                                                    const LogReplay::Position& from,
                                                                    std::string_view current) {
    const std::lock_guard lock(mutex_);
    if (!from_ || *from_ != from || !logFile_->isSameFile(log) || committed_->header != current) return std::nullopt;
    return before_;
}

} // namespace tarvo
