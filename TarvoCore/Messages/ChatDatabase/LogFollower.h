#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TarvoBase/FileDescriptor.h"
#include "TarvoCore/Messages/ChatDatabase/LiveFiles.h"
#include "TarvoCore/Messages/ChatDatabase/LogReplay.h"

namespace tarvo {

// Follows a live "-wal" log as its writer writes it, so that the pages each of its logs wrote are
// known before the writer starts the log over and writes the next one over them. A copy that holds
// the database as it stood at one place of one log learns from it every page a commit after that
// place wrote, in that log and in each log begun since, up to the one the writer writes now, which
// the copy takes frame by frame itself. Told to look by whoever watches the file; each look reads
// only the frames written since the last.
//
// Once it cannot prove that it saw a log whole (the writer started over twice between two looks,
// wrote the new log over the old one's last frames before a look, emptied the log or replaced the
// file), it knows nothing until it is told to follow from a new place.
class LogFollower {
public:
    explicit LogFollower(std::string databasePath) : databasePath_(std::move(databasePath)) {}

    // From `position` of the log in the file `log` on, forgetting what was followed before.
    // `databasePages`: the database's size at that place.
    void followFrom(const LiveFiles::Mark& log, const LogReplay::Position& position, std::int64_t databasePages);
    void forget();

    // Reads what the writer wrote since the last look.
    void look();

    // The pages written by every commit after the place followed from, up to the log whose header
    // is `current`, in the file `log`: each page once, and nothing unless all are known.
    std::optional<std::vector<std::uint32_t>> pagesBefore(const LiveFiles::Mark& log, const LogReplay::Position& from,
                                                          std::string_view current);

private:
    // Whether the log followed ended where the look before left it, or after frames that are still
    // in the file, now that the log `fresh` has begun after it; notes the pages of those frames.
    bool endedSeen(std::int64_t logSize, const LogReplay::Position& fresh);
    void followTheLog(std::int64_t logSize);
    void forgetHeld();

    std::mutex mutex_;
    std::string databasePath_;
    FileDescriptor log_;
    std::optional<LiveFiles::Mark> logFile_;
    std::optional<LogReplay::Position> from_;
    // The last commit seen of the log followed.
    std::optional<LogReplay::Position> committed_;
    // The pages of the frames after `from_` in the logs before the one followed, then in that one
    // up to `committed_`.
    std::vector<std::uint32_t> before_;
    std::vector<std::uint32_t> followed_;
    // The log file's size and the database's pages after the last commit, at the last look.
    std::int64_t logSize_ = 0;
    std::int64_t databasePages_ = 0;
};

} // namespace tarvo
