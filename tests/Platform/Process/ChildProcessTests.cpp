#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Process/ChildProcess.h"
#include "Platform/Process/OwnHelpers.h"
#include "Platform/Process/ProcessHandle.h"
#include "Support/ProcessEnded.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/FileDescriptor.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using tarvo::ChildProcess;
using tarvo::FileDescriptor;
using tarvo::OwnHelpers;
using tarvo::testing::TemporaryFolder;
using tarvo::testing::endedWithin;
using tarvo::testing::stillRuns;

namespace {

bool endsWithin(pid_t process, std::chrono::milliseconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (stillRuns(process)) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A program's own folder, as a browser's installation is, or a folder of that name inside one: the
// program ("sh") and a helper it runs from there ("helper", a sleep), both copies so that the
// kernel names them in this folder. Others may pass through it, for what a case runs as another
// user.
struct Installation {
    TemporaryFolder top{TemporaryFolder::reachableByAnyone()};
    fs::path folder;
    fs::path program;
    fs::path helper;

    explicit Installation(const std::string& named = {})
        : folder(named.empty() ? top.path() : top / named), program(folder / "sh"), helper(folder / "helper") {
        fs::create_directories(folder);
        fs::copy_file("/bin/sh", program);
        fs::copy_file("/bin/sleep", helper);
        for (const fs::path& passed : {top.path(), folder}) {
            fs::permissions(passed, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        }
    }
};

// The installation's program started with its helpers to run `script`; `said` is all the script
// wrote, up to the end of its output.
ChildProcess spawnSaying(const Installation& installation, const std::string& script, std::string& said) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::system_error(errno, std::generic_category());
    const FileDescriptor ours(ends[0]);
    FileDescriptor theirs(ends[1]);
    ChildProcess program =
        ChildProcess::spawnWithHelpers(installation.program.string(), {"-c", script}, {.output = theirs.get()});
    theirs.reset();
    char chunk[256];
    for (ssize_t got; (got = ::read(ours.get(), chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<std::size_t>(got));
    return program;
}

} // namespace

// A program's helpers are what runs from its own folder as the companion's user and is in its
// group or carries its mark, whole: once the program is reaped they are given their moment and
// then killed. What it started from elsewhere (a mail program a clicked link opened, in its group
// or gone into a session of its own), what another user runs, what carries a mark that only
// begins or ends like its own, and another program's helpers, all run on; so does what a launcher
// from elsewhere runs when the launcher shows no environment, as one does while it changes
// executables.
TEST(ChildProcessTest, OnlyTheHelpersAProgramRunsFromItsOwnFolderAreEndedAfterIt) {
    const Installation installation;
    const std::string helper = installation.helper.string();
    // A copy of the program with a helper's "--type=" is a helper, and runs one of its own; one
    // without is another browser, the user's, and so is all it runs, as is all a program from
    // elsewhere runs.
    const std::string below = "'\"$0\" 60 >/dev/null & echo \"$1\" $!; exec >/dev/null; wait'";
    std::string script = "h='" + helper + "'\n"
                         "$h 60 >/dev/null & echo inItsGroup $!\n"
                         "$0 -c " + below + " $h belowItsOwnHelper --type=zygote & echo itsOwnHelper $!\n"
                         "$0 -c " + below + " $h belowAnotherBrowser & echo anotherBrowser $!\n"
                         "sh -c " + below + " $h belowALauncherFromElsewhere &\n"
                         "env -i setsid /bin/sh -c '/usr/bin/env \"$1\" \"$0\" 60 >/dev/null & echo \"$2\" $!; exec >/dev/null; wait'"
                         " $h \"TARVO_STARTED_BY=$TARVO_STARTED_BY\" belowALauncherWithoutEnvironment &\n"
                         "setsid $h 60 >/dev/null & echo inASessionOfItsOwn $!\n"
                         "sleep 60 >/dev/null & echo fromElsewhereInItsGroup $!\n"
                         "setsid sleep 60 >/dev/null & echo fromElsewhereAlone $!\n"
                         "TARVO_STARTED_BY=\"${TARVO_STARTED_BY}2\" setsid $h 60 >/dev/null & echo longerMark $!\n"
                         "TARVO_STARTED_BY=\"${TARVO_STARTED_BY%?}\" setsid $h 60 >/dev/null & echo shorterMark $!\n";
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) script += "setpriv --reuid=64123 --regid=64123 --clear-groups $h 60 >/dev/null & echo anotherUser $!\n";
    const std::map<std::string, bool> ended = {
        {"inItsGroup", true},         {"inASessionOfItsOwn", true}, {"fromElsewhereInItsGroup", false},
        {"fromElsewhereAlone", false}, {"longerMark", false},         {"shorterMark", false},
        {"anotherUser", false},        {"itsOwnHelper", true},        {"belowItsOwnHelper", true},
        {"anotherBrowser", false},     {"belowAnotherBrowser", false}, {"belowALauncherFromElsewhere", false},
        {"belowALauncherWithoutEnvironment", false}};

    std::string said;
    ChildProcess program = spawnSaying(installation, script, said);
    program.reap();
    std::map<std::string, pid_t> started;
    std::istringstream lines(said);
    for (std::string name; lines >> name;) lines >> started[name];
    ASSERT_EQ(started.size(), asRoot ? ended.size() : ended.size() - 1) << said;
    for (const auto& [name, process] : started) ASSERT_TRUE(stillRuns(process)) << name;

    ChildProcess another = ChildProcess::spawnWithHelpers(helper, {"60"}, {});

    const auto start = std::chrono::steady_clock::now();
    program.endItsHelpersWithin(300ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    for (const auto& [name, process] : started) {
        if (ended.at(name)) {
            EXPECT_TRUE(endsWithin(process, 5s)) << name;
        }
    }
    for (const auto& [name, process] : started) {
        if (!ended.at(name)) {
            EXPECT_TRUE(stillRuns(process)) << name;
        }
        ::kill(process, SIGKILL);
    }
    EXPECT_TRUE(stillRuns(another.pid()));
}

// A program kept among others in a folder of programs has no folder of its own, and so no helper:
// what runs from that folder in its group is the user's, and runs on after it.
TEST(ChildProcessTest, AProgramRunFromAFolderOfProgramsHasNoHelpers) {
    for (const std::string named : {"bin", "sbin"}) {
        const Installation installation(named);
        std::string said;
        ChildProcess program = spawnSaying(installation, "'" + installation.helper.string() + "' 60 >/dev/null & echo $!", said);
        program.reap();
        const pid_t beside = std::stoi(said);
        ASSERT_TRUE(stillRuns(beside)) << named;
        program.endItsHelpersWithin(0ms);
        EXPECT_FALSE(endedWithin(beside, 100ms)) << named;
        ::kill(beside, SIGKILL);
    }
}

namespace {

// Runs `first`, which ends by _exit, as the first process of a private process namespace with a
// /proc of its own, and gives its exit code: 77 where the system does not allow what this needs.
int exitOfFirstInAPrivateNamespace(const std::function<void()>& first) {
    const pid_t outer = ::fork();
    if (outer < 0) return -1;
    if (outer == 0) {
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) ::_exit(77);
        const pid_t inside = ::fork();
        if (inside == 0) {
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("proc", "/proc", "proc", 0, nullptr) != 0) {
                ::_exit(77);
            }
            first();
            ::_exit(2);
        }
        int status = 0;
        ::waitpid(inside, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
    }
    int status = 0;
    if (::waitpid(outer, &status, 0) != outer || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string environmentOf(pid_t process) {
    std::ifstream file("/proc/" + std::to_string(process) + "/environ", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Waits until `process` runs `executable` with `environment` (its NUL-ended entries). The kernel
// names the new executable before it lays out the environment, so a look in between reads no
// environment at all.
void waitUntilItRuns(pid_t process, const fs::path& executable, const std::string& environment = {}) {
    const std::string exe = "/proc/" + std::to_string(process) + "/exe";
    for (std::error_code unread; fs::read_symlink(exe, unread) != executable || environmentOf(process) != environment;) {
        std::this_thread::sleep_for(1ms);
    }
}

// Inside a private process namespace, once the process of `number` has been reaped: a new process,
// the installation's helper in a session of its own, with nothing in its environment, given that
// number and running. Exits 77 where the number cannot be handed on.
pid_t handOn(pid_t number, const Installation& installation) {
    {
        std::ofstream last("/proc/sys/kernel/ns_last_pid");
        last << number - 1;
        last.close();
        if (!last) ::_exit(77);
    }
    const pid_t newcomer = ::fork();
    if (newcomer == 0) {
        ::setsid();
        char* const arguments[] = {const_cast<char*>("helper"), const_cast<char*>("60"), nullptr};
        char* const nothing[] = {nullptr};
        ::execve(installation.helper.c_str(), arguments, nothing);
        ::_exit(127);
    }
    if (newcomer != number) ::_exit(77);
    // Once it runs the helper it leads its group.
    waitUntilItRuns(newcomer, installation.helper);
    return newcomer;
}

// The installation's helper started with the program's mark, as a crash handler that left the
// program's group, and running.
pid_t startMarkedHelper(const Installation& installation, std::string mark) {
    const pid_t helper = ::fork();
    if (helper == 0) {
        char* const arguments[] = {const_cast<char*>("helper"), const_cast<char*>("60"), nullptr};
        char* const marked[] = {mark.data(), nullptr};
        ::execve(installation.helper.c_str(), arguments, marked);
        ::_exit(127);
    }
    waitUntilItRuns(helper, installation.helper, mark + '\0');
    return helper;
}

// Exits 0 when the child `newcomer` still runs a moment after, 1 when it was killed.
[[noreturn]] void exitWithWhetherItRunsOn(pid_t newcomer) {
    std::this_thread::sleep_for(100ms);
    ::_exit(::waitpid(newcomer, nullptr, WNOHANG) == 0 ? 0 : 1);
}

} // namespace

// Once a program is reaped its number may go to a new process, which may lead a group of that
// number: the program's group is no longer known by its number, and the newcomer is never taken
// for one of its helpers.
TEST(ChildProcessTest, ANumberHandedOnAfterTheProgramWasReapedIsNeverTakenForItsGroup) {
    const Installation installation;
    const int status = exitOfFirstInAPrivateNamespace([&installation] {
        ChildProcess program = ChildProcess::spawnWithHelpers(installation.helper.string(), {"0"}, {});
        const pid_t number = program.pid();
        program.reap();
        const pid_t newcomer = handOn(number, installation);
        program.endItsHelpersWithin(300ms);
        exitWithWhetherItRunsOn(newcomer);
    });
    if (status == 77) GTEST_SKIP() << "this system gives no private process namespace to hand a number on in";
    EXPECT_EQ(status, 0) << "the process given the reaped program's number was killed";
}

// A helper seen as one may end and its number go to another process before a handle on it is
// taken: the handle then holds the newcomer, which is never signalled.
TEST(ChildProcessTest, AHelpersNumberHandedOnBeforeItsHandleIsTakenIsNeverSignalled) {
    const Installation installation;
    const int status = exitOfFirstInAPrivateNamespace([&installation] {
        pid_t helper = -1;
        pid_t newcomer = -1;
        OwnHelpers helpers(installation.program, [&](pid_t process) {
            if (process == helper && newcomer < 0) {
                ::kill(helper, SIGKILL);
                ::waitpid(helper, nullptr, 0);
                newcomer = handOn(helper, installation);
            }
            return tarvo::openProcessHandle(process);
        });
        helper = startMarkedHelper(installation, helpers.mark());
        helpers.endWithin(0ms);
        if (newcomer < 0) ::_exit(3);
        exitWithWhetherItRunsOn(newcomer);
    });
    if (status == 77) GTEST_SKIP() << "this system gives no private process namespace to hand a number on in";
    EXPECT_NE(status, 3) << "the helper was not taken for one";
    EXPECT_EQ(status, 0) << "the process given the helper's number was killed";
}

// A helper held may end and its number go to another process after its handle was taken and
// before it is killed: the kill goes through the handle, to the helper that ended, and never to
// the newcomer. The handle on a second helper, taken after the first's, is where that happens.
TEST(ChildProcessTest, AHelpersNumberHandedOnAfterItsHandleIsTakenIsNeverSignalled) {
    const Installation installation;
    const int status = exitOfFirstInAPrivateNamespace([&installation] {
        pid_t first = -1;
        pid_t second = -1;
        pid_t newcomer = -1;
        bool firstHeld = false;
        OwnHelpers helpers(installation.program, [&](pid_t process) {
            if (process == first) firstHeld = true;
            if (process == second && firstHeld && newcomer < 0) {
                ::kill(first, SIGKILL);
                ::waitpid(first, nullptr, 0);
                newcomer = handOn(first, installation);
            }
            return tarvo::openProcessHandle(process);
        });
        // The system lists the first before the second.
        first = startMarkedHelper(installation, helpers.mark());
        second = startMarkedHelper(installation, helpers.mark());
        helpers.endWithin(0ms);
        if (newcomer < 0) ::_exit(3);
        exitWithWhetherItRunsOn(newcomer);
    });
    if (status == 77) GTEST_SKIP() << "this system gives no private process namespace to hand a number on in";
    EXPECT_NE(status, 3) << "the helpers were not taken for ones";
    EXPECT_EQ(status, 0) << "the process given the held helper's number was killed";
}
