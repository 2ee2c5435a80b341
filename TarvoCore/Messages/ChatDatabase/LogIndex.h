#pragma once

#include <cstdint>
#include <optional>
#include <span>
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
    // The pages the frames after `taken` wrote, each once, in the log whose frames up to `taken`
    // wrote `takenPages`, one a frame. Nothing unless `index` shows that log emptied by its
    // writer with no frame written since, and lists those first frames as they were.
    static std::optional<std::vector<std::uint32_t>> pagesAfter(const FileDescriptor& index,
                                                                 const LogReplay::Position& taken,
                                                                 std::span<const std::uint32_t> takenPages);
};

} // namespace tarvo
