#pragma once

#include <cerrno>
#include <chrono>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include "TarvoBase/FileDescriptor.h"

namespace tarvo::testing {

// Whether process `pid`, a child of this one, has ended, all its threads gone, within `limit`:
// until then what is sent to it may still reach it.
inline bool endedWithin(pid_t pid, std::chrono::milliseconds limit) {
    const FileDescriptor process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!process.isOpen()) return errno == ESRCH;
    pollfd ended{process.get(), POLLIN, 0};
    return ::poll(&ended, 1, static_cast<int>(limit.count())) == 1;
}

} // namespace tarvo::testing
