#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TarvoBase/FileDescriptor.h"
#include "TarvoCore/Messages/ChatDatabase/LiveFiles.h"
#include "TarvoCore/Messages/ChatDatabase/LogIndex.h"
#include "TarvoCore/Messages/ChatDatabase/LogReplay.h"
#include "TarvoCore/Messages/ChatDatabase/ReadingMoments.h"

namespace tarvo {

// Follows a live "-wal" log as its writer writes it, so that the pages each of its logs wrote are
// known before the writer starts the log over and writes the next one over them, empties it, or
// closes the database and removes it. A copy that holds the database as it stood at one place of
// one log (or as the database file alone held it) learns from it every page a commit after that
// place wrote, in that log and in each log since, up to the one the writer writes now, which the
// copy takes frame by frame itself. Told to look by whoever watches the file; each look reads
// only the frames written since the last.
//
// Each log it follows to its end: one started over, when the old log's last frames are still
// behind the new one's; one emptied, from the index, which lists the page of each of its frames
// until the writer writes the next; one removed by the writer's last connection, which first
// copied all of it into the database file, from the file it still holds open. The log after an
// emptied one is the writer's next, its first salt one up; the first log in a new file is the
// first its writer began there, when no look since the old one's removal found the database file
// written meanwhile. Once it cannot prove that it saw a log whole, it knows nothing
// until it is told to follow from a new place.
class LogFollower {
public:
    // `moments`: told where a look may be written under; none, nobody.
    explicit LogFollower(std::string databasePath, std::shared_ptr<ReadingMoments> moments = nullptr)
        : databasePath_(std::move(databasePath)), moments_(std::move(moments)) {}

    // From `position` of the log in the file `log` (the reading's own descriptors of it and of its
    // index, as `logMark` shows it) on, forgetting what was followed before. `framePages`: the
    // page each frame up to `position` wrote; `databasePages`: the database's size at that place.
    void followFrom(const FileDescriptor& log, const FileDescriptor& index, const LiveFiles::Mark& logMark,
                    const LogReplay::Position& position, std::span<const std::uint32_t> framePages,
                    std::int64_t databasePages);
    // From the database file alone, with no log in the file `log`, which `emptied` says its writer
    // emptied (or with no log file at all); forgetting what was followed before.
    // `database`: the database file as it was then.
    void followFromTheDatabaseFile(const FileDescriptor& log, const FileDescriptor& index,
                                   const LiveFiles::Mark& logMark, const LiveFiles::Mark& database,
                                   const std::optional<LogIndex::Emptied>& emptied);
    void forget();
    // Closes the descriptors of the live files it let go of. Closing any descriptor of a file lets
    // go of every lock the process holds on it, a reading's snapshot included, so they are closed
    // only where no reading holds one, never on the watcher's thread.
    void closeWhatWasLetGo();

    // Reads what the writer wrote since the last look.
    void look();

    // The pages written by every commit after `from` (nothing: the database file alone), up to
    // the log whose header is `current` in the file `log` (an empty header: no log in it, or no
    // file): each page once, and nothing unless all are known.
    std::optional<std::vector<std::uint32_t>> pagesBefore(const LiveFiles::Mark& log,
                                                          const std::optional<LogReplay::Position>& from,
                                                          std::string_view current);

private:
    // Follows what the file held shows since the last look, looking again where the writer cut the
    // file under the look; false when a log went unseen.
    bool followTheFileAsItIs();
    // Follows what the file held, `logSize` bytes long when the look began, shows since the last
    // look; false when a log went unseen, or the file was cut under the look.
    bool followTheFile(std::int64_t logSize);
    // Whether the log followed ended where the look before left it, or after frames that are still
    // in the file, now that the log `fresh` has begun after it; notes the pages of those frames.
    bool endedSeen(std::int64_t logSize, const LogReplay::Position& fresh);
    // Whether the log followed was emptied, its frames after the last look listed in the index;
    // notes their pages.
    bool endedEmptied();
    // Whether the log awaited after an emptied one is still awaited, or was begun and emptied
    // since, its frames listed in the index; notes their pages.
    bool endedAwaited();
    // Whether the file followed, gone from its path, was removed by the writer's last connection
    // once the database file held all of it; notes the pages of its frames after the last look.
    bool endedRemoved();
    // Whether a log begun in the file followed is the next one expected.
    bool isTheNextLog(const LogReplay::Position& start) const;
    void followTheLog(std::int64_t logSize);
    // The log followed is over: its pages go with those of the logs before it.
    void endTheLog();
    void hold(const FileDescriptor& log, const FileDescriptor& index, const LiveFiles::Mark& logMark);
    void openTheNewFile();
    void forgetHeld();
    // Keeps `file` open, to be closed by `closeWhatWasLetGo`.
    void letGo(FileDescriptor& file);

    std::mutex mutex_;
    std::string databasePath_;
    std::shared_ptr<ReadingMoments> moments_;
    bool following_ = false;
    // The file followed and its index; closed once the file has been removed.
    FileDescriptor log_;
    FileDescriptor index_;
    std::uint64_t logDevice_ = 0;
    std::uint64_t logInode_ = 0;
    std::optional<LogReplay::Position> from_;
    // The last commit seen of the log followed; nothing while the next log is awaited.
    std::optional<LogReplay::Position> committed_;
    // While it is awaited in the same file: the log the writer emptied before it.
    std::optional<LogIndex::Emptied> emptied_;
    // The page each committed frame of the log followed wrote, from its first; whether they are
    // all known; and how many of them the copy held already.
    std::vector<std::uint32_t> logPages_;
    bool logPagesKnown_ = true;
    std::size_t logPagesHeld_ = 0;
    // The pages of the frames after `from_` in the logs before the one followed.
    std::vector<std::uint32_t> before_;
    // The log file's size and the database's pages after the last commit, at the last look.
    std::int64_t logSize_ = 0;
    std::int64_t databasePages_ = 0;
    // With no log file: the database file as the last look found it. A writer copies a log into
    // the file before it removes it, so a new file found while the database file is as it was
    // holds the first log since.
    std::optional<LiveFiles::Mark> databaseWithoutLog_;
    // Descriptors of the live files let go of, still open.
    std::vector<FileDescriptor> letGo_;
};

} // namespace tarvo
