#pragma once

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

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

// Whether process `pid` still runs: there, and no zombie waiting to be reaped.
inline bool stillRuns(pid_t pid) {
    FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat) return false;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    if (!read) return false;
    // "pid (name) state ...", where the name may hold anything, brackets too.
    const std::string text = line;
    const auto after = text.rfind(')');
    return after != std::string::npos && after + 2 < text.size() && text[after + 2] != 'Z';
}

} // namespace tarvo::testing
