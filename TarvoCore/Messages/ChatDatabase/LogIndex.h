#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "TarvoBase/FileDescriptor.h"
#include "TarvoCore/Messages/ChatDatabase/LogReplay.h"

namespace tarvo {

// What the writer's index of its "-wal" log (the "-shm" file) still tells of a log it emptied.
// Emptying the log rewrites only the index's header: the page each frame wrote stays listed
// until the writer writes its next frame, which clears the list first. So once the database file
// holds the whole old log, the list names every page the old log's frames wrote, those a reading
// did not see included.
class LogIndex {
public:
    // A log the writer emptied, as its index's header names it: its page size and first salt,
    // which counts one up each time the writer begins a log.
    struct Emptied {
        std::uint32_t pageSize = 0;
        std::uint32_t salt = 0;
        bool operator==(const Emptied&) const = default;
    };

    // The first salt of the log after `position`'s.
    static Emptied after(const LogReplay::Position& position);

    // Whether `index` shows the log `emptied` emptied by its writer with no frame written since:
    // a new log that had frames would have cleared the list.
    static bool showsTheLogEmptied(const FileDescriptor& index, const Emptied& emptied);

    // The log `index` shows emptied by its writer with no frame written since, its salts those the
    // writer's next log takes: nothing when the index shows a log with frames, or no log yet, or
    // its header is being written. Only what it says while the log file is empty.
    static std::optional<Emptied> emptiedShown(const FileDescriptor& index);

    // Whether `index` (closed when there is none) shows that no log has been written beside it since
    // it was made: a writer that finds no log begins the index with blank salts, and its first log,
    // begun in an empty log file, gives it salts of their own, which stay once it is emptied.
    static bool showsNoLogYet(const FileDescriptor& index);

    // The last frame of the log whose salts are `salts` that `index` lists as committed: the writer
    // lists a transaction's frames only once it has written them all. Nothing when the index is
    // another log's, or its header is being written.
    static std::optional<std::int64_t> lastCommittedFrame(const FileDescriptor& index, std::string_view salts);

    // The pages written by the frames after those that wrote `takenPages`, one a frame, each page
    // once. Nothing unless the list shows those first frames as they were. Only sound while
    // `showsTheLogEmptied` holds, from before the list is read until after.
    static std::optional<std::vector<std::uint32_t>> pagesAfter(const FileDescriptor& index,
                                                                 std::span<const std::uint32_t> takenPages);
};

} // namespace tarvo
