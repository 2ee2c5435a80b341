#include "Platform/Process/OwnHelpers.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Platform/Process/ProcFile.h"
#include "TarvoBase/HexString.h"
#include "TarvoBase/RandomBytes.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

fs::path procFolder(pid_t process) { return fs::path("/proc") / std::to_string(process); }

// What /proc tells of a process still running.
struct Seen {
    pid_t parent;
    pid_t group;
};

// Nothing for a process that has ended or is gone.
std::optional<Seen> running(const fs::path& process) {
    const std::string line = ProcFile::text(process / "stat");
    // "pid (name) state parent group ...", where the name may hold anything, brackets too.
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream after(line.substr(nameEnd + 1));
    char state = 0;
    Seen seen{};
    if (!(after >> state >> seen.parent >> seen.group) || state == 'Z' || state == 'X') return std::nullopt;
    return seen;
}

// Whether one of the NUL-ended entries of `text` (an environment, a command line) passes `test`.
template <class Test>
bool anyEntry(std::string_view text, Test test) {
    while (!text.empty()) {
        const auto end = std::min(text.find('\0'), text.size());
        if (test(text.substr(0, end))) return true;
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return false;
}

// Whether the process runs as `owner`, really and effectively.
bool runsAs(const fs::path& process, uid_t owner) {
    std::istringstream status(ProcFile::text(process / "status"));
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("Uid:")) continue;
        std::istringstream ids(line.substr(4));
        uid_t real = 0;
        uid_t effective = 0;
        return ids >> real >> effective && real == owner && effective == owner;
    }
    return false;
}

// Whether `environment`, as the kernel shows it, holds `mark` as one whole entry.
bool carries(std::string_view environment, std::string_view mark) {
    return anyEntry(environment, [mark](std::string_view entry) { return entry == mark; });
}

// The process's executable; empty where it cannot be read, as for another user's.
fs::path executableOf(const fs::path& process) {
    std::error_code failed;
    const fs::path executable = fs::read_symlink(process / "exe", failed);
    return failed ? fs::path() : executable;
}

bool hasEnded(const FileDescriptor& handle) {
    pollfd ended{handle.get(), POLLIN, 0};
    return ::poll(&ended, 1, 0) != 0;
}

std::string newMark() {
    std::array<std::uint8_t, 16> bits{};
    fillWithRandomBytes(bits);
    return "TARVO_STARTED_BY=" + hexString(bits);
}

fs::path canonicalOf(const fs::path& executable) {
    std::error_code failed;
    fs::path canonical = fs::canonical(executable, failed);
    return failed ? fs::path() : canonical;
}

fs::path ownFolderOf(const fs::path& executable) {
    const std::string name = executable.parent_path().filename().string();
    return executable.empty() || name == "bin" || name == "sbin" ? fs::path() : executable.parent_path();
}

} // namespace

OwnHelpers::OwnHelpers(const fs::path& executable, HandleOpener openHandle)
    : openHandle_(std::move(openHandle)),
      mark_(newMark()),
      executable_(canonicalOf(executable)),
      folder_(ownFolderOf(executable_)),
      owner_(::geteuid()) {}

OwnHelpers::Tie OwnHelpers::tieTo(const fs::path& process, pid_t group, bool groupKnown) const {
    if (groupKnown && group == group_) return Tie::group;
    const std::string environment = ProcFile::text(process / "environ");
    if (environment.empty()) return Tie::unknown;
    return carries(environment, mark_) ? Tie::mark : Tie::none;
}

OwnHelpers::Tie OwnHelpers::tieOf(pid_t process, bool groupKnown) const {
    const fs::path folder = procFolder(process);
    const std::optional<Seen> seen = running(folder);
    if (!seen) return Tie::none;
    const Tie tie = tieTo(folder, seen->group, groupKnown);
    if (tie == Tie::none || tie == Tie::unknown || !runsAs(folder, owner_) ||
        executableOf(folder).parent_path() != folder_ || startedForTheUser(process, groupKnown)) {
        return Tie::none;
    }
    return tie;
}

bool OwnHelpers::startedForTheUser(pid_t process, bool groupKnown) const {
    for (pid_t at = process; at > 1;) {
        const fs::path folder = procFolder(at);
        const std::optional<Seen> seen = running(folder);
        if (!seen) return false;
        const fs::path executable = executableOf(folder);
        if (executable.parent_path() != folder_) return tieTo(folder, seen->group, groupKnown) != Tie::none;
        const auto helperKind = [](std::string_view argument) { return argument.starts_with("--type="); };
        if (executable == executable_ && !anyEntry(ProcFile::text(folder / "cmdline"), helperKind)) return true;
        at = seen->parent;
    }
    return false;
}

bool OwnHelpers::groupStillKnown() const {
    return std::ranges::any_of(held_, [this](const Held& member) {
        // Read before the handle is asked, so that what was read was of the held process.
        const std::optional<Seen> seen = running(procFolder(member.process));
        return seen && seen->group == group_ && !hasEnded(member.handle);
    });
}

void OwnHelpers::holdAll(bool leaderUnreaped) {
    if (folder_.empty()) return;
    const bool groupKnown = leaderUnreaped || groupStillKnown();
    // One held may have become another program since: a copy of the browser, made to start the
    // user's mail program, is that mail program once it has started it.
    std::erase_if(held_, [&](const Held& member) {
        return tieOf(member.process, groupKnown) == Tie::none || hasEnded(member.handle);
    });
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator("/proc", failed)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto process = static_cast<pid_t>(std::stol(name));
        if (std::ranges::any_of(held_, [process](const Held& member) { return member.process == process; })) continue;
        if (tieOf(process, groupKnown) == Tie::none) continue;
        FileDescriptor handle = openHandle_(process);
        if (!handle.isOpen()) continue;
        // The number may have passed to another process since it was read: read it again, now
        // that the handle holds whichever process has it, and keep the handle only when that
        // process still ran once the reading was done.
        const Tie tie = tieOf(process, groupKnown);
        if (tie == Tie::none || hasEnded(handle)) continue;
        if (tie == Tie::group && !leaderUnreaped && !groupStillKnown()) continue;
        held_.push_back({process, std::move(handle)});
    }
}

void OwnHelpers::holdBeforeReaping(pid_t group) {
    group_ = group;
    holdAll(true);
}

void OwnHelpers::endWithin(std::chrono::milliseconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    for (holdAll(false); !held_.empty(); holdAll(false)) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            for (const Held& member : held_) ::syscall(SYS_pidfd_send_signal, member.handle.get(), SIGKILL, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace tarvo
