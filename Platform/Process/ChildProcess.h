#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include "Platform/Process/OwnHelpers.h"
#include "TarvoBase/FileDescriptor.h"

namespace tarvo {

// One child started with posix_spawn, owned until it has been reaped. A child let go unreaped
// is killed and reaped, so none is left behind as a zombie or a stray.
class ChildProcess {
public:
    // Descriptors the child gets as its standard input, output and error; -1 keeps the
    // companion's own.
    struct Streams {
        int input = -1;
        int output = -1;
        int error = -1;
        // Descriptors the child gets as 3, 4 and on, in this order.
        std::vector<int> extra = {};
    };

    // Starts `executable` with `arguments` after the program name. The child gets only its
    // three standard streams and the extra descriptors, default signal handling and an empty
    // signal mask. Throws `std::system_error` naming the executable when it cannot be started.
    static ChildProcess spawn(const std::string& executable, const std::vector<std::string>& arguments,
                              Streams streams, bool ownSession);
    // The same in a session of its own, for a program whose helpers are ended with it: its
    // environment, and so theirs, is given a mark of its own (see `OwnHelpers`).
    static ChildProcess spawnWithHelpers(const std::string& executable, const std::vector<std::string>& arguments,
                                         Streams streams);

    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Becomes readable once the child has ended.
    int endedDescriptor() const { return ended_.get(); }
    // Whether the child has ended, every thread of it gone, or does within `limit`; it is then
    // left to be reaped.
    bool endsWithin(std::chrono::milliseconds limit) const;

    void signal(int number) const;
    // Waits for the child to end and gives its wait status.
    int reap();
    // For a child started with its helpers, once it has been reaped: waits up to `limit` for its
    // helpers to end, in its group or gone into a session of its own, and kills those still
    // running. What it started for the user is left alone.
    void endItsHelpersWithin(std::chrono::milliseconds limit);

private:
    ChildProcess(pid_t pid, FileDescriptor ended, std::unique_ptr<OwnHelpers> helpers)
        : pid_(pid), helpers_(std::move(helpers)), ended_(std::move(ended)) {}
    static ChildProcess start(const std::string& executable, const std::vector<std::string>& arguments,
                              Streams streams, bool ownSession, std::unique_ptr<OwnHelpers> helpers);

    pid_t pid_;
    // Only for a child started with its helpers.
    std::unique_ptr<OwnHelpers> helpers_;
    FileDescriptor ended_;
};

} // namespace tarvo
