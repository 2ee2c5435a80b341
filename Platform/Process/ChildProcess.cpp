#include "Platform/Process/ChildProcess.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Process/ProcFile.h"

extern char** environ;

namespace tarvo {
namespace {

std::system_error startFailure(int error, const std::string& executable) {
    if (error == ENOENT) return std::system_error(error, std::generic_category(), executable + " is not on this computer");
    return std::system_error(error, std::generic_category(), "could not start " + executable);
}

void check(int error, const std::string& executable) {
    if (error != 0) throw startFailure(error, executable);
}

// posix_spawn's two settings objects, released however the start ends.
class SpawnSettings {
public:
    explicit SpawnSettings(const std::string& executable) {
        check(posix_spawn_file_actions_init(&actions), executable);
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

// Names what a child in a session of its own starts: its environment passes to all of it, also to
// what leaves its group.
std::string newMark() {
    static std::atomic<unsigned long> made{0};
    return "TARVO_STARTED_BY=" + std::to_string(::getpid()) + "." + std::to_string(++made);
}

// The processes still running that are in `group` or carry `mark` in their environment. One that
// ended counts no more, although it stays until whoever adopted it reaps it, which may take a
// while.
std::vector<pid_t> stillRunning(pid_t group, const std::string& mark) {
    std::vector<pid_t> found;
    const std::string marked = std::string(1, '\0') + mark + std::string(1, '\0');
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", failed)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string line = ProcFile::text(entry.path() / "stat");
        if (line.empty()) continue;
        // "pid (name) state parent group ...", where the name may hold anything, brackets too.
        std::istringstream after(line.substr(line.rfind(')') + 1));
        char state = 0;
        pid_t parent = 0;
        pid_t itsGroup = 0;
        if (!(after >> state >> parent >> itsGroup) || state == 'Z' || state == 'X') continue;
        bool ours = itsGroup == group;
        if (!ours) {
            const std::string text = std::string(1, '\0') + ProcFile::text(entry.path() / "environ");
            ours = text.find(marked) != std::string::npos;
        }
        if (ours) found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

} // namespace

ChildProcess ChildProcess::spawn(const std::string& executable, const std::vector<std::string>& arguments,
                                 Streams streams, bool ownSession) {
    // A NUL byte would silently cut an argument short; refuse rather than run something else.
    std::vector<std::string> words{executable};
    words.insert(words.end(), arguments.begin(), arguments.end());
    for (const std::string& word : words) {
        if (word.find('\0') != std::string::npos) throw startFailure(EINVAL, executable);
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    SpawnSettings settings(executable);
    const std::pair<int, int> redirections[] = {{streams.input, 0}, {streams.output, 1}, {streams.error, 2}};
    for (const auto& [from, to] : redirections) {
        if (from >= 0) check(posix_spawn_file_actions_adddup2(&settings.actions, from, to), executable);
    }
    // Each extra descriptor goes first to a number above every source and target, so that
    // placing one never overwrites another that is still to be placed.
    const int extraCount = static_cast<int>(streams.extra.size());
    int parked = 3 + extraCount;
    for (const int from : streams.extra) parked = std::max(parked, from + 1);
    for (int i = 0; i < extraCount; ++i) {
        check(posix_spawn_file_actions_adddup2(&settings.actions, streams.extra[i], parked + i), executable);
    }
    for (int i = 0; i < extraCount; ++i) {
        check(posix_spawn_file_actions_adddup2(&settings.actions, parked + i, 3 + i), executable);
    }
    check(posix_spawn_file_actions_addclosefrom_np(&settings.actions, 3 + extraCount), executable);

    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    check(posix_spawnattr_setsigmask(&settings.attributes, &none), executable);
    check(posix_spawnattr_setsigdefault(&settings.attributes, &all), executable);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownSession) flags |= POSIX_SPAWN_SETSID;
    check(posix_spawnattr_setflags(&settings.attributes, flags), executable);

    pid_t pid = -1;
    std::string mark = ownSession ? newMark() : std::string();
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
    if (!mark.empty()) environment.push_back(mark.data());
    environment.push_back(nullptr);
    check(posix_spawn(&pid, executable.c_str(), &settings.actions, &settings.attributes, argv.data(),
                      environment.data()),
          executable);

    // Called directly: this C library's header declares pidfd_open without C linkage.
    FileDescriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!ended.isOpen()) {
        const int error = errno;
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        throw startFailure(error, executable);
    }
    return ChildProcess(pid, std::move(ended), std::move(mark));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      group_(std::exchange(other.group_, -1)),
      mark_(std::move(other.mark_)),
      ended_(std::move(other.ended_)) {}

ChildProcess::~ChildProcess() {
    if (pid_ <= 0) return;
    signal(SIGKILL);
    reap();
}

bool ChildProcess::endsWithin(std::chrono::milliseconds limit) const {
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

void ChildProcess::endWhatItStartedWithin(std::chrono::milliseconds limit) const {
    // The child itself, reaped, counts no more; and no new process is given the group's number
    // while the group has members.
    if (group_ <= 0 || pid_ > 0) return;
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    for (std::vector<pid_t> left = stillRunning(group_, mark_); !left.empty(); left = stillRunning(group_, mark_)) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            ::kill(-group_, SIGKILL);
            for (const pid_t process : left) ::kill(process, SIGKILL);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int ChildProcess::reap() {
    int status = 0;
    if (pid_ <= 0) return status;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) break;
    }
    pid_ = -1;
    return status;
}

} // namespace tarvo
