/*
 * Starts one child with posix_spawn and owns it until it is reaped. `start` checks and builds the
 * arguments, places the standard streams and extra descriptors, closes every other descriptor,
 * resets signal handling, can start a new session, adds the helpers' mark to the environment and
 * opens a process handle that becomes readable when the child ends. `reap` waits for the child and
 * sets `pid_` to -1, which makes the destructor, `signal` and `reap` do nothing afterwards. With
 * helpers, `reap` first waits without reaping so the helpers can be held while the pid is still
 * taken, and `endItsHelpersWithin` runs only after reaping.
 */
#include "Platform/Process/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Process/ProcessHandle.h"

extern char** environ;

namespace tarvo {
namespace {

// posix_spawn reports an executable that is not there as ENOENT, which gets a message of its own.
std::system_error startFailure(int error, const std::string& executable) {
    if (error == ENOENT) return std::system_error(error, std::generic_category(), executable + " is not on this computer");
    return std::system_error(error, std::generic_category(), "could not start " + executable);
}

// The posix_spawn family returns its error number rather than setting `errno`.
void check(int error, const std::string& executable) {
    if (error != 0) throw startFailure(error, executable);
}

// posix_spawn's two settings objects, released however the start ends.
class SpawnSettings {
public:
    explicit SpawnSettings(const std::string& executable) {
        check(posix_spawn_file_actions_init(&actions), executable);
        // If this fails, the destructor never runs for the half-made object, so the already set up
        // file actions are destroyed here.
        if (const int error = posix_spawnattr_init(&attributes)) {
            posix_spawn_file_actions_destroy(&actions);
            throw startFailure(error, executable);
        }
    }
    ~SpawnSettings() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

} // namespace

ChildProcess ChildProcess::spawn(const std::string& executable, const std::vector<std::string>& arguments,
                                 Streams streams, bool ownSession) {
    return start(executable, arguments, std::move(streams), ownSession, nullptr);
}

ChildProcess ChildProcess::spawnWithHelpers(const std::string& executable, const std::vector<std::string>& arguments,
                                            Streams streams) {
    // Always a new session; the helpers are given the executable and the means to open process
    // handles.
    return start(executable, arguments, std::move(streams), true, std::make_unique<OwnHelpers>(executable, openProcessHandle));
}

ChildProcess ChildProcess::start(const std::string& executable, const std::vector<std::string>& arguments,
                                 Streams streams, bool ownSession, std::unique_ptr<OwnHelpers> helpers) {
    // A NUL byte would silently cut an argument short; refuse rather than run something else.
    std::vector<std::string> words{executable};
    // `words[0]` is the executable, used as argv[0].
    words.insert(words.end(), arguments.begin(), arguments.end());
    for (const std::string& word : words) {
        if (word.find('\0') != std::string::npos) throw startFailure(EINVAL, executable);
    }
    std::vector<char*> argv;
    // argv points into `words`, which outlives the `posix_spawn` call.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    SpawnSettings settings(executable);
    const std::pair<int, int> redirections[] = {{streams.input, 0}, {streams.output, 1}, {streams.error, 2}};
    for (const auto& [from, to] : redirections) {
        // A stream given as -1 is not redirected.
        if (from >= 0) check(posix_spawn_file_actions_adddup2(&settings.actions, from, to), executable);
    }
    // Each extra descriptor goes first to a number above every source and target, so that
    // placing one never overwrites another that is still to be placed.
    const int extraCount = static_cast<int>(streams.extra.size());
    // With `extra` {5, 3}: `parked` = max(5, 6, 4) = 6, so 5 goes to 6 and 3 to 7, then 6 to 3 and
    // 7 to 4. Copying 5 straight to 3 would have overwritten 3 before it was copied to 4.
    int parked = 3 + extraCount;
    for (const int from : streams.extra) parked = std::max(parked, from + 1);
    for (int i = 0; i < extraCount; ++i) {
        check(posix_spawn_file_actions_adddup2(&settings.actions, streams.extra[i], parked + i), executable);
    }
    for (int i = 0; i < extraCount; ++i) {
        check(posix_spawn_file_actions_adddup2(&settings.actions, parked + i, 3 + i), executable);
    }
    // Closes every descriptor from the first after the extras on, the parked copies among them.
    check(posix_spawn_file_actions_addclosefrom_np(&settings.actions, 3 + extraCount), executable);

    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    check(posix_spawnattr_setsigmask(&settings.attributes, &none), executable);
    check(posix_spawnattr_setsigdefault(&settings.attributes, &all), executable);
    // The mask and default settings take effect only with these flags; SETSID puts the child in a
    // session of its own.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownSession) flags |= POSIX_SPAWN_SETSID;
    check(posix_spawnattr_setflags(&settings.attributes, flags), executable);

    pid_t pid = -1;
    // The mark is added to a copy of the companion's environment; `mark` and `environ` stay alive
    // through `posix_spawn`.
    std::string mark = helpers ? helpers->mark() : std::string();
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
    if (!mark.empty()) environment.push_back(mark.data());
    environment.push_back(nullptr);
    // `posix_spawn`, not `posix_spawnp`: `executable` is taken as a path, with no PATH search.
    check(posix_spawn(&pid, executable.c_str(), &settings.actions, &settings.attributes, argv.data(),
                      environment.data()),
          executable);

    FileDescriptor ended = openProcessHandle(pid);
    if (!ended.isOpen()) {
        // `errno` is saved before kill and waitpid can overwrite it; the child is killed and
        // reaped so that no stray is left when the start fails.
        const int error = errno;
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        throw startFailure(error, executable);
    }
    return ChildProcess(pid, std::move(ended), std::move(helpers));
}

// The moved-from child gets pid -1, so its destructor neither kills nor reaps.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      helpers_(std::move(other.helpers_)),
      ended_(std::move(other.ended_)) {}

ChildProcess::~ChildProcess() {
    if (pid_ <= 0) return;
    signal(SIGKILL);
    reap();
}

bool ChildProcess::endsWithin(std::chrono::milliseconds limit) const {
    // Polls the process handle; on EINTR it retries with the time left, measured on the steady
    // clock and kept at zero or more. A time-out or any other error gives false.
    pollfd ended{ended_.get(), POLLIN, 0};
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    auto left = limit;
    while (true) {
        const int ready = ::poll(&ended, 1, static_cast<int>(std::max(left, std::chrono::milliseconds(0)).count()));
        if (ready >= 0 || errno != EINTR) return ready > 0;
        left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
    }
}

void ChildProcess::signal(int number) const {
    // Without a child, kill() would reach every process the companion may signal.
    if (pid_ > 0) ::kill(pid_, number);
}

void ChildProcess::endItsHelpersWithin(std::chrono::milliseconds limit) {
    // Does nothing before the child has been reaped, or for a child without helpers.
    if (helpers_ && pid_ <= 0) helpers_->endWithin(limit);
}

int ChildProcess::reap() {
    int status = 0;
    if (pid_ <= 0) return status;
    // `WNOWAIT` waits for the exit but leaves the child unreaped, so its pid cannot be reused
    // while `holdBeforeReaping` runs.
    if (helpers_) {
        siginfo_t ended{};
        while (::waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        helpers_->holdBeforeReaping(pid_);
    }
    // Gives status 0 when nothing was to be reaped; `pid_` becomes -1 even when waitpid fails with
    // another error.
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) break;
    }
    pid_ = -1;
    return status;
}

} // namespace tarvo
