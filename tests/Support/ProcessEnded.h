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

// The state letter of process `pid` (R, S, T, Z...), or nothing once it is gone.
inline char processState(pid_t pid) {
    FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat) return 0;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    if (!read) return 0;
    // "pid (name) state ...", where the name may hold anything, brackets too.
    const std::string text = line;
    const auto after = text.rfind(')');
    return after != std::string::npos && after + 2 < text.size() ? text[after + 2] : 0;
}

// Whether process `pid` still runs: there, and no zombie waiting to be reaped.
inline bool stillRuns(pid_t pid) {
    const char state = processState(pid);
    return state != 0 && state != 'Z';
}

// Whether process `pid` is stopped by a signal, as SIGSTOP stops it.
inline bool stoppedBySignal(pid_t pid) { return processState(pid) == 'T'; }

} // namespace tarvo::testing
