#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "TarvoBase/FileDescriptor.h"

namespace tarvo {

// The helpers a program runs from its own installation, told apart from what it starts for the
// user. A link clicked in a browser starts the user's mail program, which inherits the browser's
// environment and may stay in its process group: it is the user's from then on. A helper is a
// process of the companion's own user whose executable lies in the program's own folder, which is
// in the program's process group or carries the mark given to the program's environment, and
// which the program did not start for the user (see `startedForTheUser`). Each is signalled only
// through a handle taken while it was known to be a helper, so a process number passed on to
// another process in between is never signalled.
class OwnHelpers {
public:
    // Takes a handle on the process that has a number now: `openProcessHandle`, or a test's, which
    // may hand the number on to another process first, as the system may at any moment.
    using HandleOpener = std::function<FileDescriptor(pid_t)>;

    // For a program started from `executable`. A program kept among others in a folder of programs
    // ("bin", "sbin") has no folder of its own, and so no helper.
    OwnHelpers(const std::filesystem::path& executable, HandleOpener openHandle);

    // The "NAME=value" entry for the program's environment: random, so that nothing else carries
    // it, not even what another companion started.
    const std::string& mark() const { return mark_; }

    // Once the program, leader of the process group `group`, has ended and before it is reaped:
    // until then no other process can be given the group's number.
    void holdBeforeReaping(pid_t group);
    // After the program was reaped: gives its helpers up to `limit` to end, then kills those
    // still running.
    void endWithin(std::chrono::milliseconds limit);

private:
    // `unknown`: the process shows no environment, as one does while it changes executables and
    // another user's always does, so whether it carries the mark cannot be told. A helper must be
    // known to be tied; a forebear that may be is taken as tied.
    enum class Tie { none, unknown, group, mark };
    struct Held {
        pid_t process;
        FileDescriptor handle;
    };

    // How the process is tied to the program, by what it is: a helper's tie, or none.
    Tie tieOf(pid_t process, bool groupKnown) const;
    // How the process at `process` under /proc, in `group`, is tied to the program at all.
    Tie tieTo(const std::filesystem::path& process, pid_t group, bool groupKnown) const;
    // Whether the process, or a forebear of it that still runs, is what the program started for
    // the user: a program from elsewhere tied to it (xdg-open, the mail program that runs), or
    // another browser run from the same folder (the user's own, which xdg-open may start for a
    // link; a browser's helpers name their kind with "--type=" and it does not), and all below it.
    // The walk ends at a forebear from elsewhere not tied to the program: whoever adopted what
    // the ended program left.
    bool startedForTheUser(pid_t process, bool groupKnown) const;
    // After the leader was reaped its group's number stays its own only while a member still runs
    // in it, and only one held through its handle can be seen to.
    bool groupStillKnown() const;
    void holdAll(bool leaderUnreaped);

    HandleOpener openHandle_;
    std::string mark_;
    // Links resolved: the file the kernel names as a process's executable.
    std::filesystem::path executable_;
    std::filesystem::path folder_;
    uid_t owner_;
    pid_t group_ = -1;
    std::vector<Held> held_;
};

} // namespace tarvo
