#pragma once

#include <chrono>
#include <cstdint>

#include <sys/stat.h>

#include "TarvoBase/Clock.h"

namespace tarvo {

// A file as the file system tells it, without reading it: what changes when it is written,
// replaced or made unreadable. Its identity (device and inode) tells a file renamed into place
// from the one it replaced, however alike their sizes and times; the change time moves with every
// write, whatever the modification time is set back to.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::uint32_t mode = 0;
    std::chrono::nanoseconds modified{0};
    std::chrono::nanoseconds changed{0};

    static FileStamp of(const struct stat& status);

    // The file system's clock moves in ticks: a file written again within the tick of its stamp
    // keeps that stamp. A stamp whose times are this close to `now` tells nothing of a later
    // change, so what was read under it is read again.
    static bool timesTell(std::chrono::nanoseconds modified, std::chrono::nanoseconds changed, Clock::Date now);
    bool tellsChangesAfter(Clock::Date now) const { return timesTell(modified, changed, now); }

    bool operator==(const FileStamp&) const = default;
};

} // namespace tarvo
