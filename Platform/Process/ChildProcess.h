#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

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
    // For a child started in a session of its own, once it has been reaped: waits up to `limit`
    // for what it started to end, in its group or gone into a session of its own, and kills
    // whatever is still there.
    void endWhatItStartedWithin(std::chrono::milliseconds limit) const;

private:
    ChildProcess(pid_t pid, FileDescriptor ended, std::string mark)
        : pid_(pid), group_(mark.empty() ? -1 : pid), mark_(std::move(mark)), ended_(std::move(ended)) {}

    pid_t pid_;
    // Its process group, named after it, while it has one of its own.
    pid_t group_;
    // The entry its environment, and so that of all it starts, was given; empty without a group.
    std::string mark_;
    FileDescriptor ended_;
};

} // namespace tarvo
