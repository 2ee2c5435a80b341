#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "Platform/Program/SocketWords.h"
#include "Platform/Xdg/XdgLoginItem.h"
#include "Support/DesktopSessionTest.h"
#include "Support/DesktopSessionWait.h"
#include "Support/FakeService.h"
#include "Support/HandedSteps.h"
#include "Support/MessageCatalogFile.h"
#include "Support/MessagesDatabaseFixture.h"
#include "Support/OperatingBarWindow.h"
#include "Support/PrivateBusTest.h"
#include "Support/RefusingPort.h"
#include "Support/RunningProgram.h"
#include "Support/ServiceRecord.h"
#include "Support/StandInLogind.h"
#include "Support/StandInProgram.h"
#include "Support/TemporaryFolder.h"
#include "Support/XTestFingers.h"
#include "TarvoCompanion/CompanionHome.h"
#include "TarvoBase/FileDescriptor.h"
#include "TarvoBase/Json.h"
#include "TarvoCore/Operator/Acts/TranslatedOriginals.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// Paired with a service that refuses every connection, so the companion runs signed in and
// offline.
class ControlCommandProgram : public ::testing::Test, protected CompanionHome {
protected:
    ControlCommandProgram() { useService(service.baseURL()); }

    // A companion started now refuses to run, in one line that names `because`.
    void expectStartRefused(const std::string& because) {
        const Ran companion = run({});
        EXPECT_EQ(companion.status, 1);
        EXPECT_EQ(companion.output, "tarvo: cannot make sure that Tarvo runs only once: " + because + "\n");
    }

    // A command refuses to ask the running copy, in one line that names `because`.
    void expectCommandRefused(const std::string& because) {
        const Ran status = run({"status"});
        EXPECT_EQ(status.status, 1);
        EXPECT_EQ(status.output, "tarvo-companion: cannot reach the running copy of Tarvo: " + because + "\n");
    }

    RefusingPort service;
};

TEST_F(ControlCommandProgram, WithNoCompanionRunningItSaysSoAndTakesNothing) {
    const Ran menu = run({"menu"});
    EXPECT_EQ(menu.status, 1);
    EXPECT_EQ(menu.output, "Tarvo is not running.\n");
    // The claim is free: a companion started now is the one that runs.
    const auto companion = start({});
    ASSERT_TRUE(companion->waitFor(") started on ")) << companion->output();
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

TEST_F(ControlCommandProgram, TheRunningCompanionPrintsItsMenuAndPressesItsItems) {
    const auto companion = start({});
    ASSERT_TRUE(companion->waitFor(") started on ")) << companion->output();

    // The menu holds the switch once the stored sign-in is read, which a loaded computer takes a
    // moment for.
    Ran before;
    EXPECT_TRUE(eventually(
        [&] {
            before = run({"menu"});
            return before.output.find("Allow Tarvo to operate this Mac") != std::string::npos;
        },
        std::chrono::seconds(30)));
    ASSERT_EQ(before.status, 0) << before.output;
    EXPECT_TRUE(before.output.starts_with("Tarvo menu — icon: ")) << before.output;
    EXPECT_NE(before.output.find("  operate                    [ ] Allow Tarvo to operate this Mac\n"), std::string::npos)
        << before.output;
    EXPECT_NE(before.output.find("  quit                       Quit Tarvo\n"), std::string::npos) << before.output;

    EXPECT_EQ(run({"press", "operate"}).status, 0);
    const Ran after = run({"menu"});
    EXPECT_NE(after.output.find("  operate                    [x] Allow Tarvo to operate this Mac\n"), std::string::npos)
        << after.output;
    EXPECT_EQ(settings().value("TarvoOperatorAllowed", false), true);

    const Ran unknown = run({"press", "no-such-item"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.output, "There is no item \"no-such-item\" in the menu.\n");

    const std::string awakeOn = "  keep-awake                 [x] Keep my Mac awake while Tarvo works\n";
    const Ran shown = run({"operate"});
    ASSERT_EQ(shown.status, 0) << shown.output;
    const bool wasOn = shown.output.find(awakeOn) != std::string::npos;
    const Ran pressed = run({"operate", "press", "keep-awake"});
    EXPECT_EQ(pressed.status, 0) << pressed.output;
    EXPECT_EQ(pressed.output.find(awakeOn) != std::string::npos, !wasOn) << pressed.output;
    EXPECT_EQ(settings().value("TarvoKeepAwakeWhileWorking", wasOn), !wasOn);

    const Ran quit = run({"press", "quit"});
    EXPECT_EQ(quit.status, 0);
    EXPECT_EQ(quit.output, "Tarvo quits.\n");
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
    EXPECT_NE(companion->output().find("tarvo: Quit Tarvo chosen — stopping\n"), std::string::npos)
        << companion->output();
}

// A sign-in happens at the service: the press answers once it came to something, saying that first.
TEST_F(ControlCommandProgram, APressOfSignInAnswersFirstWithWhatTheSignInCameTo) {
    useService(service.baseURL(), false);
    fs::remove(home / "data/com.tarvo.companion/secrets.json");
    const auto companion = start({});
    ASSERT_TRUE(companion->waitFor(") started on ")) << companion->output();

    for (const std::vector<std::string>& words : {std::vector<std::string>{"press", "sign-in"},
                                                  std::vector<std::string>{"setup", "press", "sign-in"}}) {
        const Ran pressed = run(words);
        EXPECT_EQ(pressed.status, 1) << pressed.output;
        EXPECT_TRUE(pressed.output.starts_with("the sign-in ended without connecting this computer — Could not reach "
                                               "Tarvo: "))
            << pressed.output;
        EXPECT_NE(pressed.output.find("\n\n"), std::string::npos) << "the page follows\n" << pressed.output;
    }
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

// A running copy that takes the question and never answers: the command waits up to its patience
// for the answer, but the person at it can end it at once.
// Another program playing the running copy in `folder`: it holds the lock and has bound the
// socket, on which it is yet to listen.
struct PlantedCopy {
    explicit PlantedCopy(const fs::path& folder) {
        lock = FileDescriptor(::open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        EXPECT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
        socket = FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (folder / "instance.socket").string();
        EXPECT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        EXPECT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }

    // Whether a copy has connected within `within`.
    bool reached(std::chrono::milliseconds within) const {
        pollfd arrived{socket.get(), POLLIN, 0};
        return ::poll(&arrived, 1, static_cast<int>(within.count())) == 1;
    }

    FileDescriptor lock;
    FileDescriptor socket;
};

fs::path privateFolder(const fs::path& folder) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    return folder;
}

TEST_F(ControlCommandProgram, ACommandWaitingForASilentCopyEndsAtOnceOnItsStopSignal) {
    const PlantedCopy copy(privateFolder(home / "run/com.tarvo.companion"));
    ASSERT_EQ(::listen(copy.socket.get(), 8), 0);

    for (const auto& [command, number] : {std::pair{"status", SIGINT}, std::pair{"menu", SIGTERM}}) {
        SCOPED_TRACE(command);
        const auto asking = start({command});
        ASSERT_TRUE(copy.reached(std::chrono::seconds(20)));
        const FileDescriptor question(::accept4(copy.socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_TRUE(question.isOpen());
        asking->signal(number);
        // Ended by the signal, not by giving up on the answer after its patience.
        EXPECT_EQ(asking->exitStatus(), -1) << asking->output();
        EXPECT_EQ(asking->output(), "");
    }
}

// The companion's CPU time so far, user and system, in clock ticks.
long long cpuTicksOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int at = 3; fields >> field && at <= 15; ++at) {
        if (at >= 14) ticks += std::stoll(field);
    }
    return ticks;
}

// How many descriptors the process holds now.
std::size_t descriptorsOf(pid_t pid) {
    const fs::path held = "/proc/" + std::to_string(pid) + "/fd";
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(held), fs::directory_iterator()));
}

// `count` connections to the socket at `path`, left open and silent; one the backlog has no room
// for is refused and left out.
std::vector<FileDescriptor> idleConnections(const fs::path& path, int count) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    std::vector<FileDescriptor> connections;
    for (int i = 0; i < count; ++i) {
        FileDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!connection.isOpen()) break;
        if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            connections.push_back(std::move(connection));
        }
    }
    return connections;
}

// A signed-in companion, offline but for its heartbeats, that lets later copies reach it.
class ControlSocketFlood : public ::testing::Test {
protected:
    struct Home : CompanionHome {
        using CompanionHome::Ran;
        using CompanionHome::environment;
        using CompanionHome::home;
        using CompanionHome::runUntil;
        using CompanionHome::start;
        using CompanionHome::useService;
    };

    ControlSocketFlood() {
        service.answerJson("POST", "/v1/relay/heartbeat", 200, Json{{"channels", Json::array()}, {"waitingJobs", 0}});
        service.answerJson("POST", "/v1/relay/jobs/claim", 200, Json{{"jobs", Json::array()}});
        computer.useService(service.baseURL());
    }

    std::size_t beats() const { return service.requests("POST", "/v1/relay/heartbeat").size(); }
    fs::path socketPath() const { return computer.home / "run/com.tarvo.companion/instance.socket"; }

    // The share of one core the process used while `during` ran.
    static double coresUsedBy(pid_t pid, const std::function<void()>& during) {
        const long long before = cpuTicksOf(pid);
        const auto from = std::chrono::steady_clock::now();
        during();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        return static_cast<double>(cpuTicksOf(pid) - before) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds;
    }

    Home computer;
    FakeService service;
};

// A same-user client keeps far more connections open than the companion may hold descriptors:
// the companion holds no more of them than its cap, goes on answering its commands and beating
// its heart, and idles meanwhile.
TEST_F(ControlSocketFlood, TwoThousandIdleConnectionsAtTheDescriptorLimitStarveNothingAndSpinNothing) {
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max < 2200) GTEST_SKIP() << "needs 2,200 descriptors for the flooding client";
    own.rlim_cur = own.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);

    RunningProgram companion("/usr/bin/prlimit", {"--nofile=1024:1024", TARVO_COMPANION_EXECUTABLE},
                             computer.environment());
    ASSERT_TRUE(companion.waitFor(") started on ")) << companion.output();
    ASSERT_TRUE(eventually([&] { return beats() >= 1; }, std::chrono::seconds(60))) << companion.output();
    const std::size_t heldBefore = descriptorsOf(companion.pid());

    const std::vector<FileDescriptor> flood = idleConnections(socketPath(), 2000);
    ASSERT_GE(flood.size(), 1000u);

    const std::size_t beatsBefore = beats();
    std::size_t heldDuring = 0;
    const double cores = coresUsedBy(companion.pid(), [&] {
        const auto asked = computer.start({"status"});
        EXPECT_EQ(asked->exitStatus(), 0) << asked->output();
        EXPECT_NE(asked->output().find("signed in"), std::string::npos) << asked->output();
        heldDuring = descriptorsOf(companion.pid());
        EXPECT_TRUE(eventually([&] { return beats() >= beatsBefore + 1; }, std::chrono::seconds(60)))
            << companion.output();
    });
    // A spinning accept loop holds a whole core; an idle companion a small part of one.
    EXPECT_LT(cores, 0.3) << "the companion used " << cores << " of a core";
    // The 64 connections it keeps reading, and a few a heartbeat or the command's answer holds.
    EXPECT_LE(heldDuring, heldBefore + 64 + 16) << "before the flood " << heldBefore;

    companion.signal(SIGTERM);
    EXPECT_EQ(companion.exitStatus(), 0) << companion.output();
    EXPECT_EQ(companion.output().find("heartbeat failed"), std::string::npos) << companion.output();
}

// A companion whose descriptor table is full cannot take a waiting connection, which keeps the
// socket readable: it rests from accepting instead of asking again at once, says why, and takes
// connections again once it has descriptors to spare.
TEST_F(ControlSocketFlood, ATableFullOfDescriptorsRestsTheSocketInsteadOfSpinning) {
    const auto companion = computer.start({});
    ASSERT_TRUE(companion->waitFor(") started on ")) << companion->output();
    ASSERT_TRUE(eventually([&] { return beats() >= 1; }, std::chrono::seconds(60))) << companion->output();
    rlimit usual{};
    ASSERT_EQ(::prlimit(companion->pid(), RLIMIT_NOFILE, nullptr, &usual), 0);
    rlimit tight = usual;
    tight.rlim_cur = descriptorsOf(companion->pid()) + 8;
    ASSERT_EQ(::prlimit(companion->pid(), RLIMIT_NOFILE, &tight, nullptr), 0);

    std::vector<FileDescriptor> flood = idleConnections(socketPath(), 200);
    ASSERT_GE(flood.size(), 100u);
    const std::string full = "tarvo: later copies of Tarvo must wait: Too many open files\n";
    ASSERT_TRUE(companion->waitFor(full, std::chrono::seconds(30))) << companion->output();
    const double cores = coresUsedBy(companion->pid(), [] { std::this_thread::sleep_for(std::chrono::seconds(3)); });
    EXPECT_LT(cores, 0.3) << "the companion used " << cores << " of a core with its table full";

    flood.clear();
    ASSERT_EQ(::prlimit(companion->pid(), RLIMIT_NOFILE, &usual, nullptr), 0);
    const Home::Ran asked = computer.runUntil({"status"}, "signed in");
    EXPECT_EQ(asked.status, 0) << asked.output;
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

TEST_F(ControlCommandProgram, WithoutADisplayTheOperatingPageReadsThisComputerAndSaysWhyItCannotWorkYet) {
    const auto companion = start({});
    ASSERT_TRUE(companion->waitFor(") started on ")) << companion->output();
    // The switch is in the menu once the stored sign-in is read.
    EXPECT_TRUE(eventually([&] { return run({"press", "operate"}).status == 0; }, std::chrono::seconds(30)));
    Ran page;
    ASSERT_TRUE(eventually(
        [&] {
            page = run({"operate"});
            return page.output.find("Checking") == std::string::npos;
        },
        std::chrono::seconds(60)))
        << "a row still reads Checking after the first reading:\n"
        << page.output;
    EXPECT_NE(page.output.find("    On, but Tarvo cannot work on this Mac yet: "), std::string::npos) << page.output;
    EXPECT_EQ(page.output.find("On. Tarvo can work on this Mac when you ask."), std::string::npos) << page.output;
    for (const char* code : {"switchedOff", "Unknown,", "noDisplay", "displaysUnknown"}) {
        EXPECT_EQ(page.output.find(code), std::string::npos) << code << " in\n" << page.output;
    }
    // No display: nothing to record, so no button offers to; and no list "opens" anywhere.
    EXPECT_NE(page.output.find("  minus Screen Recording: Not here\n"), std::string::npos) << page.output;
    EXPECT_NE(page.output.find("There is no display here, so there is no screen to record."), std::string::npos)
        << page.output;
    EXPECT_EQ(page.output.find("screen-recording-settings"), std::string::npos) << page.output;
    EXPECT_EQ(page.output.find("in each list that opens"), std::string::npos) << page.output;
    EXPECT_EQ(page.output.find("full-disk-access-settings"), std::string::npos) << page.output;
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

// The companion runs as a user of its own, from a home that user can reach whatever the
// temporary folder is; the superuser, who can reach any socket, asks it.
class ControlCommandProgramAsAnotherUser : public ::testing::Test, protected CompanionHome {
protected:
    ControlCommandProgramAsAnotherUser() : CompanionHome(TemporaryFolder::reachableByAnyone()) {
        useService(service.baseURL());
    }

    RefusingPort service;
};

TEST_F(ControlCommandProgramAsAnotherUser, ACommandFromAnotherUserIsNotAnswered) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to run the companion as another user";
    constexpr uid_t owner = 64123;
    for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
        ASSERT_EQ(::lchown(entry.path().c_str(), owner, owner), 0) << entry.path();
    }
    ASSERT_EQ(::chown(home.path().c_str(), owner, owner), 0);
    const auto companion = start({}, owner);
    ASSERT_TRUE(companion->waitFor(") started on ")) << companion->output();

    // The superuser's own command goes no further than the folder, which is not its own.
    const Ran refused = run({"press", "quit"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "tarvo-companion: cannot reach the running copy of Tarvo: " +
                                  (home / "run/com.tarvo.companion").string() + " belongs to another user\n");
    // Sent straight to the socket, the same words get no receipt.
    const FileDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (home / "run/com.tarvo.companion/instance.socket").string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string words = SocketWords::encoded({"question", "control", "press", "quit"});
    // The companion may close the connection before the words are all sent; either way no receipt comes.
    ::send(connection.get(), words.data(), words.size(), MSG_NOSIGNAL);
    ::shutdown(connection.get(), SHUT_WR);
    char answer = 0;
    EXPECT_LE(::recv(connection.get(), &answer, 1, 0), 0);
    EXPECT_FALSE(companion->hasEnded());

    const Ran own = run({"press", "quit"}, owner);
    EXPECT_EQ(own.status, 0) << own.output;
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

// Whoever made the folder of the lock and the socket would hear every link and every question:
// a folder that is not this user's alone is refused at once, and no copy in it hears a word.
TEST_F(ControlCommandProgram, ARuntimeFolderThatIsALinkSharedOrAnotherUsersIsRefusedInOneLine) {
    constexpr uid_t stranger = 64124;
    const fs::path folder = home / "run/com.tarvo.companion";
    struct Case {
        const char* name;
        std::function<fs::path()> plant;
        std::string reason;
        bool needsSuperuser;
    };
    const Case cases[] = {
        {"a link to a folder of this user's",
         [&] {
             fs::create_directory_symlink(privateFolder(home / "elsewhere"), folder);
             return home / "elsewhere";
         },
         " is a symbolic link", false},
        {"a folder shared by every user",
         [&] {
             fs::create_directories(folder);
             fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
             return folder;
         },
         " is a folder shared by every user", false},
        {"another user's folder",
         [&] {
             privateFolder(folder);
             EXPECT_EQ(::chown(folder.c_str(), stranger, stranger), 0);
             return folder;
         },
         " belongs to another user", true},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        if (one.needsSuperuser && ::geteuid() != 0) continue;
        fs::remove_all(home / "elsewhere");
        fs::remove_all(folder);
        const PlantedCopy copy(one.plant());
        ASSERT_EQ(::listen(copy.socket.get(), 8), 0);

        expectStartRefused(folder.string() + one.reason);
        expectCommandRefused(folder.string() + one.reason);
        EXPECT_FALSE(copy.reached(std::chrono::milliseconds(0)));
    }
}

// The lock decides which copy runs as much as the folder does: a link in its place, whatever it
// points to, or another user's file (planted while the folder was open to others, and held by
// them) is refused at once in one line and not used.
TEST_F(ControlCommandProgram, ALockFileThatIsALinkOrAnotherUsersIsRefusedInOneLineAndNotUsed) {
    constexpr uid_t stranger = 64126;
    const fs::path folder = home / "run/com.tarvo.companion";
    const fs::path lock = folder / "instance.lock";
    const fs::path target = home / "elsewhere";
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string reason;
        bool needsSuperuser;
    };
    const Case cases[] = {
        {"a link to a file of this user's", [&] { std::ofstream(target) << "mine"; fs::create_symlink(target, lock); },
         " is a symbolic link", false},
        {"a link to nothing", [&] { fs::create_symlink(target, lock); }, " is a symbolic link", false},
        {"a link to a folder", [&] { fs::create_directory(target); fs::create_symlink(target, lock); },
         " is a symbolic link", false},
        {"another user's file",
         [&] {
             std::ofstream(lock) << "";
             EXPECT_EQ(::chown(lock.c_str(), stranger, stranger), 0);
         },
         " belongs to another user", true},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        if (one.needsSuperuser && ::geteuid() != 0) continue;
        fs::remove_all(target);
        fs::remove_all(folder);
        privateFolder(folder);
        one.plant();
        const bool targetThere = fs::exists(target);
        const FileDescriptor held(::open(lock.c_str(), O_RDONLY | O_CLOEXEC));
        if (held.isOpen()) {
            ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
        }

        expectStartRefused(lock.string() + one.reason);
        expectCommandRefused(lock.string() + one.reason);
        EXPECT_FALSE(fs::exists(folder / "instance.socket"));
        EXPECT_EQ(fs::exists(target), targetThere) << "a link is never followed";
    }
}

// The folder is this user's, but the program answering on its socket is another user's: a copy
// started and a command asked both refuse it without sending it anything.
TEST_F(ControlCommandProgram, ACopyMeetingAServerOfAnotherUserSendsItNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to listen as another user";
    constexpr uid_t stranger = 64125;
    const fs::path folder = privateFolder(home / "run/com.tarvo.companion");
    const PlantedCopy copy(folder);
    int heard[2];
    ASSERT_EQ(::pipe2(heard, O_CLOEXEC), 0);
    const FileDescriptor heardRead(heard[0]);
    FileDescriptor heardWrite(heard[1]);
    // The listening socket carries the credentials of the process that listened on it.
    const pid_t server = ::fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        if (::setresgid(stranger, stranger, stranger) != 0 || ::setresuid(stranger, stranger, stranger) != 0 ||
            ::listen(copy.socket.get(), 8) != 0) {
            ::_exit(2);
        }
        for (;;) {
            const int connection = ::accept(copy.socket.get(), nullptr, nullptr);
            if (connection < 0) ::_exit(3);
            char bytes[256];
            std::uint32_t count = 0;
            for (ssize_t got; (got = ::read(connection, bytes, sizeof bytes)) > 0;) count += static_cast<std::uint32_t>(got);
            if (::write(heard[1], &count, sizeof count) != sizeof count) ::_exit(4);
            ::close(connection);
        }
    }
    heardWrite.reset();
    const auto receivedBytes = [&]() -> std::optional<std::uint32_t> {
        pollfd ready{heardRead.get(), POLLIN, 0};
        std::uint32_t count = 0;
        if (::poll(&ready, 1, 20'000) != 1 || ::read(heardRead.get(), &count, sizeof count) != sizeof count) {
            return std::nullopt;
        }
        return count;
    };

    const std::string refusal = (folder / "instance.socket").string() + " is answered by another user's program";
    expectStartRefused(refusal);
    EXPECT_EQ(receivedBytes(), 0u);
    expectCommandRefused(refusal);
    EXPECT_EQ(receivedBytes(), 0u);

    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
}

// Signed in, with a Messages database to read, so that the setup page offers "Done" and "Done"
// asks whether to open Tarvo at login.
TEST_F(ControlCommandProgram, TheLoginQuestionOfDoneIsAnsweredAtTheTerminalOfTheCommandThatPressedIt) {
    fs::create_directories(home / "Library/Messages");
    const MessagesDatabaseFixture messages(home / "Library/Messages/chat.db");
    const auto companion = start({});
    ASSERT_TRUE(companion->waitFor(") started on ")) << companion->output();
    const Ran finished = runUntil({"setup"}, "  done ");
    ASSERT_NE(finished.output.find("  done "), std::string::npos) << finished.output << companion->output();

    // The command's input is a terminal of its own, at which "yes" is typed.
    const std::string command = std::string("'") + TARVO_COMPANION_EXECUTABLE + "' setup press done";
    const auto pressed = std::make_unique<RunningProgram>(
        "/bin/sh", std::vector<std::string>{"-c", "printf 'yes\\n' | /usr/bin/script -qec \"$0\" /dev/null", command},
        environment());
    EXPECT_EQ(pressed->exitStatus(), 0) << pressed->output();
    EXPECT_NE(pressed->output().find("Open Tarvo when you log in?"), std::string::npos) << pressed->output();
    EXPECT_NE(pressed->output().find("1. Yes, open it at login"), std::string::npos) << pressed->output();
    EXPECT_NE(pressed->output().find("Set up Tarvo — "), std::string::npos) << pressed->output();
    EXPECT_TRUE(fs::exists(home / "config/autostart" / XdgLoginItem::entryName)) << companion->output();
    EXPECT_TRUE(companion->waitFor("\"Open Tarvo when you log in?\" answered \"Yes, open it at login\" at the "
                                   "control command"))
        << companion->output();

    EXPECT_EQ(run({"press", "quit"}).status, 0);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

// The companion against the stand-in service, on a desktop of its own, with xclip on its path.
class ControlCommandDesktop : public DesktopSessionTest, protected CompanionHome {
protected:
    ControlCommandDesktop() : record(home / "service-record.jsonl") {
        fs::create_symlink("/usr/bin/xclip", home / "bin/xclip");
        leaveTheDesktopsCachesToTheLeakChecker();
    }

    ~ControlCommandDesktop() override {
        if (!service) return;
        service->signal(SIGTERM);
        service->exitStatus();
    }

    // The stand-in service answering by `script`; its address.
    std::string startService(const Json& script) {
        std::ofstream(home / "service-script.json") << script.dump();
        service.emplace(TARVO_STAND_IN_SERVICE_EXECUTABLE,
                        std::vector<std::string>{"--record", record.path().string(), "--script",
                                                 (home / "service-script.json").string(), "--port", "0"},
                        std::map<std::string, std::string>{});
        EXPECT_TRUE(service->waitFor("\n")) << service->output();
        return "http://127.0.0.1:" + service->output().substr(0, service->output().find('\n'));
    }

    ServiceRecord record;
    std::optional<RunningProgram> service;
};

TEST_F(ControlCommandDesktop, StopFromTheMenuDuringARunKeepsAMenuStopAndReportsIt) {
    const Json step{{"kind", "step"},
                    {"runId", "run-menu"},
                    {"stepId", "step-1"},
                    {"step", Json{{"kind", "list_files"}, {"query", "notes"}}}};
    useService(startService(Json{{"answers", Json::array({
                                                 Json{{"method", "POST"},
                                                      {"path", "/v1/mac/operator/next"},
                                                      {"status", 200},
                                                      {"body", step},
                                                      {"delayMs", 300}},
                                                 Json{{"method", "POST"},
                                                      {"path", "/v1/mac/operator/runs/run-menu/stopped"},
                                                      {"status", 200},
                                                      {"body", Json::object()}},
                                             })}}),
               true, Json{{"TarvoOperatorAllowed", true}});
    const auto companion = start({});
    ASSERT_TRUE(companion->waitFor(") started on ")) << companion->output();

    const Ran operating = runUntil({"menu"}, "  stop ");
    ASSERT_NE(operating.output.find("  stop                       Stop operating this Mac\n"), std::string::npos)
        << operating.output << companion->output();
    EXPECT_TRUE(operating.output.starts_with("Tarvo menu — icon: operating")) << operating.output;

    const Ran stopped = run({"press", "stop"});
    EXPECT_EQ(stopped.status, 0) << stopped.output;
    EXPECT_EQ(stopped.output.find("  stop "), std::string::npos) << stopped.output;
    const Json stops = settings().value("TarvoOperatorStops", Json::array());
    ASSERT_EQ(stops.size(), 1u) << stops.dump();
    EXPECT_EQ(stops[0].value("runId", ""), "run-menu");
    EXPECT_EQ(stops[0].value("by", ""), "menu");
    EXPECT_TRUE(record.waitUntil([](const ServiceRecord& seen) {
        return !seen.requests("POST", "/v1/mac/operator/runs/run-menu/stopped").empty();
    })) << companion->output();
    EXPECT_EQ(record.requests("POST", "/v1/mac/operator/runs/run-menu/stopped").front()["body"], (Json{{"by", "menu"}}));

    EXPECT_EQ(run({"press", "quit"}).status, 0);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

// The companion on its desktop, signed in with the Operate switch on, against the service on
// 127.0.0.1 handing operator steps one by one. Only logind stands in, on a bus of the test's own
// given to the companion as its system bus: an unlocked session at its seat.
class OperatorProgramDesktop : public ControlCommandDesktop {
protected:
    void SetUp() override {
        ControlCommandDesktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        needPrivateBus();
        if (IsSkipped() || HasFatalFailure()) return;
        systemBus.emplace();
        logind.emplace(systemBus->address());
        moreEnvironment["DBUS_SYSTEM_BUS_ADDRESS"] = systemBus->address();
        // The panel a paired start opens would come in front of the operated app whenever its
        // browser got its window up: here the browser ends before it shows anything.
        moreEnvironment["TARVO_BROWSER"] = writeStandIn(home / "no-browser", "exit 1");
        useService(brain.baseURL(), true, Json{{"TarvoOperatorAllowed", true}});
    }

    // Whether a poll has asked for steps of exactly these classes.
    bool polledFor(const Json& classes) const {
        const auto polls = brain.requests("POST", HandedSteps::nextPath);
        return std::any_of(polls.begin(), polls.end(), [&](const RecordedRequest& poll) {
            return Json::parse(poll.body).value("can", Json()) == classes;
        });
    }

    // The body of the result posted for the step; null when none came.
    Json result(const std::string& stepId, const RunningProgram& companion) const {
        const std::string path = "/v1/mac/operator/steps/" + stepId + "/result";
        EXPECT_TRUE(eventually([&] { return !brain.requests("POST", path).empty(); })) << companion.output();
        const auto posted = brain.requests("POST", path);
        return posted.empty() ? Json() : Json::parse(posted.front().body);
    }

    // Steps of `runId` named `prefix` and a number: the apps listed, the operated app's window
    // read, and its Hide button pressed, which the app says it took.
    void readAndPress(const std::string& runId, const std::string& prefix, const RunningProgram& companion,
                      RunningProgram& app) {
        handAPressOfHide(runId, prefix, companion);
        if (HasFatalFailure()) return;
        EXPECT_EQ(result(prefix + "3", companion)["outcome"], "done") << companion.output();
        EXPECT_TRUE(app.waitFor("hidden\n")) << app.output();
    }

    // The steps of `readAndPress`, the press handed but not waited for.
    void handAPressOfHide(const std::string& runId, const std::string& prefix, const RunningProgram& companion) {
        steps.hand(HandedSteps::step(runId, prefix + "1", {{"kind", "list_apps"}}));
        const Json apps = result(prefix + "1", companion);
        std::string name;
        for (const Json& listed : apps["result"]["apps"]) {
            for (const Json& window : listed["windows"]) {
                if (window["title"] == "Operated") name = listed["name"];
            }
        }
        ASSERT_FALSE(name.empty()) << apps.dump() << companion.output();
        steps.hand(HandedSteps::step(runId, prefix + "2", {{"kind", "read_screen_text"}, {"app", name}}));
        const Json read = result(prefix + "2", companion);
        ASSERT_EQ(read["outcome"], "done") << read.dump() << companion.output();
        std::string hide;
        for (const Json& element : read["result"]["elements"]) {
            if (element["role"] == "AXButton" && element["label"] == "Hide") hide = element["id"];
        }
        ASSERT_FALSE(hide.empty()) << read.dump();
        steps.hand(
            HandedSteps::step(runId, prefix + "3", {{"kind", "press_element"}, {"app", name}, {"element", hide}}));
    }

    FakeService brain;
    HandedSteps steps{brain};
    std::optional<PrivateBus> systemBus;
    std::optional<StandInLogind> logind;
};

TEST_F(OperatorProgramDesktop, ReadyOnTheDesktopItPollsForEveryClassAndRunsTheStepItIsHanded) {
    RunningProgram app(TARVO_OPERATED_APP, {}, {});
    ASSERT_TRUE(app.waitFor("ready ")) << app.output();
    const auto companion = start({});
    // Bounded by time, not by silence: a companion that never gets ready goes on writing.
    ASSERT_TRUE(eventually([&] {
        return companion->output().find("operator readiness — ready; displays 1") != std::string::npos;
    })) << companion->output();
    // The screen and act classes need the session unlocked at its seat, which only logind tells;
    // consequential steps are never polled for.
    EXPECT_TRUE(eventually([&] { return polledFor(Json::array({"files", "screen", "act"})); }))
        << companion->output();

    steps.hand(HandedSteps::step("run-1", "step-1", {{"kind", "list_apps"}}));
    const std::string resultPath = "/v1/mac/operator/steps/step-1/result";
    ASSERT_TRUE(eventually([&] { return !brain.requests("POST", resultPath).empty(); })) << companion->output();
    const Json posted = Json::parse(brain.requests("POST", resultPath).front().body);
    ASSERT_EQ(posted["outcome"], "done") << posted.dump();
    const Json apps = posted.value("result", Json::object()).value("apps", Json::array());
    EXPECT_TRUE(std::any_of(apps.begin(), apps.end(), [](const Json& listed) {
        const Json windows = listed.value("windows", Json::array());
        return std::any_of(windows.begin(), windows.end(),
                           [](const Json& window) { return window.value("title", "") == "Operated"; });
    })) << posted.dump();

    EXPECT_EQ(run({"press", "quit"}).status, 0);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

// The X server ends under a companion that operates, and a new one starts on the same display:
// while it is gone the polls offer only files, and once it is back the readings, the bar, the
// stop key, a read and a press work on it again, without a restart.
TEST_F(OperatorProgramDesktop, ANewXServerOnTheSameDisplayIsOperatedAgainWithoutARestart) {
    std::optional<RunningProgram> app(std::in_place, TARVO_OPERATED_APP, std::vector<std::string>{},
                                      std::map<std::string, std::string>{});
    ASSERT_TRUE(app->waitFor("ready ")) << app->output();
    const auto companion = start({});
    const std::string ready = "operator readiness — ready; displays 1";
    ASSERT_TRUE(eventually([&] { return companion->output().find(ready) != std::string::npos; }))
        << companion->output();
    const Json everyClass = Json::array({"files", "screen", "act"});
    ASSERT_TRUE(eventually([&] { return polledFor(everyClass); })) << companion->output();
    steps.hand(HandedSteps::step("run-1", "step-1", {{"kind", "list_apps"}}));
    ASSERT_EQ(result("step-1", *companion)["outcome"], "done");

    const auto canOfPolls = [&] {
        std::vector<Json> can;
        for (const RecordedRequest& poll : brain.requests("POST", HandedSteps::nextPath)) {
            can.push_back(Json::parse(poll.body).value("can", Json()));
        }
        return can;
    };
    const auto polledSinceFor = [&](std::size_t since, const Json& classes) {
        const std::vector<Json> can = canOfPolls();
        return std::find(can.begin() + static_cast<std::ptrdiff_t>(std::min(since, can.size())), can.end(), classes) !=
               can.end();
    };
    const std::size_t pollsBeforeLoss = canOfPolls().size();
    desktop().stopXServer();
    app.reset();
    ASSERT_TRUE(companion->waitFor("went away", std::chrono::seconds(30))) << companion->output();
    // A display known gone is offered no more: the poll open at the loss is given up at once for
    // one that offers files alone, and so is every poll until the display is back.
    EXPECT_TRUE(eventually([&] { return polledSinceFor(pollsBeforeLoss, Json::array({"files"})); },
                           std::chrono::seconds(15)))
        << companion->output();
    const std::vector<Json> whileGone = canOfPolls();
    const auto firstWithout = std::find(whileGone.begin() + static_cast<std::ptrdiff_t>(pollsBeforeLoss),
                                        whileGone.end(), Json::array({"files"}));
    EXPECT_TRUE(std::all_of(firstWithout, whileGone.end(), [](const Json& can) { return can == Json::array({"files"}); }));

    const std::size_t pollsAtReturn = whileGone.size();
    ASSERT_TRUE(desktop().startXServerAgain());
    ASSERT_TRUE(desktop().startWindowManagerAgain());
    app.emplace(TARVO_OPERATED_APP, std::vector<std::string>{}, std::map<std::string, std::string>{});
    ASSERT_TRUE(app->waitFor("ready ")) << app->output();
    EXPECT_TRUE(eventually([&] { return polledSinceFor(pollsAtReturn, everyClass); }, std::chrono::seconds(20)))
        << companion->output();

    // The same run goes on: its bar and its stop key come back with its next step.
    readAndPress("run-1", "again-", *companion, *app);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(operatingBarWindow(desktop().connection()));

    const std::string stopped = "/v1/mac/operator/runs/run-1/stopped";
    for (int attempt = 0; attempt < 10 && brain.requests("POST", stopped).empty(); ++attempt) {
        pressKeys(desktop().connection().get(), {XK_Control_L, XK_Alt_L, XK_Super_L, XK_period});
        eventually([&] { return !brain.requests("POST", stopped).empty(); }, std::chrono::seconds(3));
    }
    ASSERT_FALSE(brain.requests("POST", stopped).empty()) << companion->output();
    EXPECT_EQ(Json::parse(brain.requests("POST", stopped).front().body)["by"], "hotkey");

    // The readiness said the display was gone and then that it is back; the window says so too.
    const std::string& output = companion->output();
    EXPECT_NE(output.find(ready, output.find("went away")), std::string::npos) << output;
    const Ran page = run({"operate"});
    EXPECT_NE(page.output.find("On. Tarvo can work on this Mac when you ask."), std::string::npos) << page.output;
    EXPECT_EQ(page.output.find("There is no display here"), std::string::npos) << page.output;

    EXPECT_EQ(run({"press", "quit"}).status, 0);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

// A companion started while no X server answers on the display DISPLAY names: once one starts
// there, the readings find it and the polls offer the screen, and a read and a press work on it,
// without a restart.
TEST_F(OperatorProgramDesktop, ADisplayNotUpWhenTheCompanionStartsIsOperatedOnceItIs) {
    ASSERT_TRUE(desktop().stopXServer()) << "another server took the display number";
    const auto companion = start({});
    const std::string unknown = "displaysUnknown; displays unknown";
    ASSERT_TRUE(eventually([&] { return companion->output().find(unknown) != std::string::npos; }))
        << companion->output();

    ASSERT_TRUE(desktop().startXServerAgain());
    ASSERT_TRUE(desktop().startWindowManagerAgain());
    RunningProgram app(TARVO_OPERATED_APP, {}, {});
    ASSERT_TRUE(app.waitFor("ready ")) << app.output();
    const std::string ready = "operator readiness — ready; displays 1";
    EXPECT_TRUE(eventually([&] {
        const std::string& output = companion->output();
        return output.find(ready, output.find(unknown)) != std::string::npos;
    })) << companion->output();
    ASSERT_TRUE(eventually([&] { return polledFor(Json::array({"files", "screen", "act"})); })) << companion->output();
    readAndPress("run-1", "step-", *companion, app);

    EXPECT_EQ(run({"press", "quit"}).status, 0);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

// The desktop's translations take long to read, as on a busy computer with many installed: in
// each of the gate's languages the data folder holds a catalogue whose one original the English
// reading reads to its end, where a word holds "resend" and so no act, and beside it an empty
// catalogue, which the reading names in the log as it comes to it. The first press is judged for
// as long as the reading takes.
class OperatorProgramSlowTranslations : public OperatorProgramDesktop {
protected:
    void SetUp() override {
        OperatorProgramDesktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const std::string& language : languages) {
            ASSERT_TRUE(TranslatedOriginals::languageOf(language)) << language;
            const fs::path messages = home / "data/locale" / language / "LC_MESSAGES";
            std::string original = language + ":";
            while (original.size() < originalBytes) original += " s";
            MessageCatalogFile::write(messages / "long.mo", MessageCatalogFile::bytes({{original + " resends", "x"}}));
            MessageCatalogFile::write(messages / "empty.mo", "");
        }
    }

    // How many of the empty catalogues the reading has come to.
    static std::size_t emptyOnesRead(const RunningProgram& companion) {
        const std::string said = "empty.mo could not be read \u2014 it is empty";
        const std::string& output = companion.output();
        std::size_t read = 0;
        for (auto at = output.find(said); at != std::string::npos; at = output.find(said, at + 1)) ++read;
        return read;
    }

    // The companion started, ready on the desktop with `app` on it, and handed a press of the
    // app's Hide button, whose judgement has begun to read the planted catalogues.
    std::unique_ptr<RunningProgram> judgingAPress() {
        auto companion = start({});
        EXPECT_TRUE(eventually([&] { return polledFor(Json::array({"files", "screen", "act"})); }))
            << companion->output();
        handAPressOfHide("run-1", "step-", *companion);
        EXPECT_TRUE(eventually([&] { return emptyOnesRead(*companion) > 0; })) << companion->output();
        return companion;
    }

    static constexpr std::size_t originalBytes = 1 << 20;
    const std::vector<std::string> languages{"ru", "tr", "zh_CN", "sr@latin", "nn", "hi", "ta", "ga",
                                             "pl", "de", "fr", "es", "it", "pt_BR", "nl", "sv"};
    const std::string pressResult = "/v1/mac/operator/steps/step-3/result";
};

TEST_F(OperatorProgramSlowTranslations, AStatusAskedWhileTheFirstPressIsJudgedIsAnswered) {
    RunningProgram app(TARVO_OPERATED_APP, {}, {});
    ASSERT_TRUE(app.waitFor("ready ")) << app.output();
    const auto companion = judgingAPress();
    if (HasFailure()) return;

    std::chrono::steady_clock::duration longest{};
    for (int time = 0; time < 3; ++time) {
        const auto asked = std::chrono::steady_clock::now();
        const Ran status = run({"status"});
        longest = std::max(longest, std::chrono::steady_clock::now() - asked);
        EXPECT_EQ(status.status, 0) << status.output;
    }
    EXPECT_LT(emptyOnesRead(*companion), languages.size()) << "answered once the judgement was done";
    EXPECT_TRUE(brain.requests("POST", pressResult).empty());
    RecordProperty("longest_status_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));

    EXPECT_EQ(run({"press", "quit"}).status, 0);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

// Quit does not wait for the judgement, and nothing is pressed after it.
TEST_F(OperatorProgramSlowTranslations, QuitWhileTheFirstPressIsJudgedEndsTheProgramBeforeTheJudgementAndPressesNothing) {
    RunningProgram app(TARVO_OPERATED_APP, {}, {});
    ASSERT_TRUE(app.waitFor("ready ")) << app.output();
    const auto companion = judgingAPress();
    if (HasFailure()) return;

    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(run({"press", "quit"}).status, 0);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
    RecordProperty("quit_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - asked)
                                                  .count()));
    EXPECT_LT(emptyOnesRead(*companion), languages.size()) << companion->output();
    EXPECT_TRUE(brain.requests("POST", pressResult).empty());
    EXPECT_EQ(app.output().find("hidden"), std::string::npos) << app.output();
}

TEST_F(ControlCommandDesktop, CopyPutsTheSignInCodeOnTheDesktopsClipboard) {
    // Unpaired, the companion asks for a code at start; the approval never comes, so the code
    // stays up.
    useService(startService(Json{{"answers", Json::array({Json{{"method", "POST"},
                                                               {"path", "/v1/devices/pair/poll"},
                                                               {"status", 200},
                                                               {"body", Json{{"status", "pending"}}}}})}}),
               false);
    const auto companion = start({});
    ASSERT_TRUE(companion->waitFor(") started on ")) << companion->output();
    const Ran waiting = runUntil({"setup"}, "code: STND-1234");
    ASSERT_NE(waiting.output.find("     code: STND-1234\n"), std::string::npos) << waiting.output << companion->output();

    const Ran copied = run({"setup", "press", "copy"});
    EXPECT_EQ(copied.status, 0) << copied.output;
    EXPECT_NE(copied.output.find("  copy                       (Copied)\n"), std::string::npos) << copied.output;
    // xclip takes the selection a moment after it has the text.
    std::string pasted;
    EXPECT_TRUE(eventually([&] {
        RunningProgram clipboard("/usr/bin/xclip", {"-o", "-selection", "clipboard"}, {});
        const int status = clipboard.exitStatus();
        pasted = clipboard.output();
        return status == 0 && pasted == "STND-1234";
    })) << pasted;

    EXPECT_EQ(run({"press", "quit"}).status, 0);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

} // namespace
} // namespace tarvo::testing
