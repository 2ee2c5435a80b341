#include "TarvoCore/Messages/ChatDatabase/LiveFiles.h"

#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

#include "TarvoBase/FileCalls.h"
#include "TarvoBase/RegularFile.h"

namespace tarvo {
namespace {

// The database header, the log header, and the index's two copies of its header with the
// count of log frames already copied back into the database.
constexpr std::size_t databaseHeadSize = 100;
constexpr std::size_t logHeadSize = 32;
constexpr std::size_t indexHeadSize = 100;

// Whether a link that leads nowhere stands at `path`, where opening it found nothing; where that
// cannot be told, one is taken to, so that the reading fails rather than go on without the file.
// Anything else found there now was made since: the writer removes its log and index as it
// closes the database, and makes them again as it opens it.
bool isALinkToNothing(const std::string& path) {
    try {
        const std::optional<struct stat> found = FileCalls::lstat(path);
        return found && S_ISLNK(found->st_mode);
    } catch (const std::system_error&) {
        return true;
    }
}

// A file that stands but cannot be opened, or is no regular file, is left closed, and the first
// such told in `unreadable`.
FileDescriptor openForReading(const std::string& path, std::optional<LiveFiles::Unreadable>& unreadable) {
    std::string reason;
    try {
        return RegularFile::open(path);
    } catch (const RegularFile::Refused& refused) {
        reason = refused.what();
    } catch (const std::system_error& failure) {
        if (failure.code() == std::errc::no_such_file_or_directory && !isALinkToNothing(path)) return {};
        reason = failure.code().message();
    }
    if (!unreadable) unreadable = {.path = path, .reason = reason};
    return {};
}

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

LiveFiles::Mark markOf(const FileDescriptor& file, std::size_t headSize, bool withTimes = true) {
    if (!file.isOpen()) return {};
    LiveFiles::Mark mark = LiveFiles::Mark::of(FileCalls::status(file));
    if (!withTimes) mark.modifiedNanoseconds = mark.changedNanoseconds = 0;
    mark.head = std::string(headSize, '\0');
    try {
        mark.head.resize(FileCalls::readAt(file.get(), mark.head.data(), headSize, 0));
    } catch (const std::system_error&) {
        // A file that cannot be read: no head, which the reading tells as no database.
        mark.head.clear();
    }
    return mark;
}

bool isInPlace(const FileDescriptor& file, const std::string& path) {
    const std::optional<struct stat> atPath = FileCalls::stat(path);
    if (!file.isOpen()) return !atPath;
    const FileCalls::Status held = FileCalls::status(file);
    return atPath && atPath->st_dev == held.st_dev && atPath->st_ino == held.st_ino;
}

} // namespace

LiveFiles::Mark LiveFiles::Mark::of(const struct ::stat& status) {
    return {.exists = true,
            .device = status.st_dev,
            .inode = status.st_ino,
            .size = status.st_size,
            .modifiedNanoseconds = nanoseconds(status.st_mtim),
            .changedNanoseconds = nanoseconds(status.st_ctim),
            .head = {}};
}

LiveFiles::Mark LiveFiles::Mark::at(const std::string& path) {
    const std::optional<struct ::stat> status = FileCalls::stat(path);
    return status ? of(*status) : Mark{};
}

LiveFiles::LiveFiles(const std::string& databasePath) : databasePath_(databasePath) {
    database_ = openForReading(databasePath, unreadable_);
    log_ = openForReading(databasePath + "-wal", unreadable_);
    index_ = openForReading(databasePath + "-shm", unreadable_);
}

LiveFiles::Marks LiveFiles::marks() const {
    return {.database = markOf(database_, databaseHeadSize),
            .log = markOf(log_, logHeadSize),
            // Every reader writes its mark into the index too, so its times tell nothing; its
            // header tells every commit and every copy back.
            .index = markOf(index_, indexHeadSize, false)};
}

bool LiveFiles::areStillInPlace() const {
    return isInPlace(database_, databasePath_) && isInPlace(log_, databasePath_ + "-wal") &&
           isInPlace(index_, databasePath_ + "-shm");
}

std::string LiveFiles::Marks::logGeneration() const {
    return log.head.size() == logHeadSize ? log.head : std::string();
}

} // namespace tarvo
