#pragma once

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/types.h>

#include "Support/TemporaryFolder.h"

namespace tarvo::testing {

// Stands in for systemd-inhibit: notes its pid and arguments, then runs the command it was given
// the way the real one does, with the input it was given.
struct StandInInhibitor {
    TemporaryFolder folder;
    std::filesystem::path program = folder / "inhibit";

    StandInInhibitor() {
        std::ofstream(program) << "#!/bin/sh\n"
                                  "printf '%s\\n' \"$@\" > \"" << (folder / "args").string() << "-$$\"\n"
                                  "echo $$ >> \"" << (folder / "pids").string() << "\"\n"
                                  "exec \"$5\"\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }

    // Every inhibitor started so far, in order.
    std::vector<pid_t> pids() const {
        std::vector<pid_t> pids;
        std::ifstream file(folder / "pids");
        for (pid_t pid; file >> pid;) pids.push_back(pid);
        return pids;
    }

    std::vector<std::string> arguments(pid_t pid) const {
        std::vector<std::string> lines;
        std::ifstream file(folder / ("args-" + std::to_string(pid)));
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

    static bool isGone(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }
};

} // namespace tarvo::testing
