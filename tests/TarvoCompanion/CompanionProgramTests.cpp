/*
 * Runs the companion executable as a child process in a throwaway home, against a service that
 * refuses connections or a fake one, and checks what it logs and how it exits. Each test starts
 * copies through startCompanion, waits for known log lines, then ends the running copy with a
 * signal and expects exit status 0. Copies given the same home share its config, data and runtime
 * folders. That sharing is what makes a later copy find, question or hand over to the running one.
 * SocketClient opens raw connections to that running copy's socket, so a test can hold the socket
 * open or feed it slowly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "Platform/Program/LinuxSingleInstance.h"
#include "Support/FakeService.h"
#include "Support/PendingPairing.h"
#include "Support/PrivateBus.h"
#include "Support/PrivateBusTest.h"
#include "Support/StandInNotificationService.h"
#include "Support/StandInTrayHost.h"
#include "Support/RefusingPort.h"
#include "Support/RunningProgram.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/FileDescriptor.h"
#include "TarvoBase/Json.h"

using tarvo::Json;
using tarvo::testing::answerPendingPairing;
using tarvo::testing::FakeService;
using tarvo::testing::RefusingPort;
using tarvo::testing::RunningProgram;
using tarvo::testing::TemporaryFolder;

namespace {

// The companion program in a home of its own, with the service at `apiURL` and no browser to
// open.
std::unique_ptr<RunningProgram> startCompanion(const TemporaryFolder& home, const std::string& apiURL,
                                               const std::vector<std::string>& arguments = {},
                                               const std::string& verbosity = "", const std::string& sessionBus = "",
                                               bool writeSettings = true) {
    // With writeSettings false a test can plant its own settings file; otherwise settings.json is
    // rewritten on every start, holding only TarvoApiURL.
    if (writeSettings) {
        std::filesystem::create_directories(home / "config" / "tarvo");
        std::ofstream(home / "config" / "tarvo" / "settings.json") << Json{{"TarvoApiURL", apiURL}}.dump();
    }
    // HOME and every XDG folder point into the temporary home, and PATH holds only that home, so
    // tools such as xdg-open are not found there.
    std::map<std::string, std::string> environment{
        {"HOME", home.path().string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_RUNTIME_DIR", (home / "run").string()},
        {"PATH", home.path().string()},
    };
    // An empty verbosity or bus address leaves that variable out of the map rather than setting it
    // to an empty value.
    if (!verbosity.empty()) environment["TARVO_LOG"] = verbosity;
    if (!sessionBus.empty()) environment["DBUS_SESSION_BUS_ADDRESS"] = sessionBus;
    return std::make_unique<RunningProgram>(TARVO_COMPANION_EXECUTABLE, arguments, environment);
}

} // namespace

// Each signal gets a fresh home and service, so nothing from the first round carries into the
// second.
TEST(CompanionProgram, RunsUntilInterruptedOrTerminatedThenExitsCleanly) {
    for (const auto& [number, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}}) {
        SCOPED_TRACE(name);
        TemporaryFolder home;
        RefusingPort service;
        const auto companion = startCompanion(home, service.baseURL());
        // The signal is sent only once the start line is out, so what is tested is the stop of a
        // running copy rather than an interrupted start.
        ASSERT_TRUE(companion->waitFor(") started on ")) << companion->output();

        companion->signal(number);

        EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
        // The stop line must name the very signal sent, "SIGTERM" or "SIGINT".
        EXPECT_NE(companion->output().find(std::string("tarvo: ") + name + " received — stopping"), std::string::npos)
            << companion->output();
    }
}

// Without any session bus the tray and the notices are missing for one reason, said once.
TEST(CompanionProgram, WithoutASessionBusTheStartUpSaysSoOnce) {
    // No bus address is passed, so DBUS_SESSION_BUS_ADDRESS is not in the map startCompanion
    // builds.
    TemporaryFolder home;
    RefusingPort service;
    const auto companion = startCompanion(home, service.baseURL());
    const std::string line = "tarvo: on this desktop: no session bus, so no tray and no notification service — the "
                             "menu is at `tarvo-companion menu`, and each notice is logged\n";
    ASSERT_TRUE(companion->waitFor(line)) << companion->output();
    ASSERT_TRUE(companion->waitFor("tarvo: simulated or absent on this computer: ")) << companion->output();
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
    const std::string output = companion->output();
    // The tray's own reason must not be logged on top of the single combined line.
    EXPECT_EQ(output.find("no StatusNotifierWatcher"), std::string::npos) << output;
    // The line is known to be present, so its first and last positions agree only when it was
    // logged exactly once.
    EXPECT_EQ(output.find(line), output.rfind(line)) << output;
}

TEST(CompanionProgram, TheStartUpLinesSayWhetherTheTrayAndTheNoticesAreRealAndTheProgramRunsOnWithoutThem) {
    // needPrivateBus may fail or skip the test; the body then returns before starting anything.
    tarvo::testing::needPrivateBus();
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
    for (const bool desktop : {false, true}) {
        SCOPED_TRACE(desktop ? "a tray and a notification service" : "neither");
        tarvo::testing::PrivateBus bus;
        std::optional<tarvo::testing::StandInTrayHost> tray;
        std::optional<tarvo::testing::StandInNotificationService> notices;
        if (desktop) {
            tray.emplace(bus.address());
            notices.emplace(bus.address());
        }
        TemporaryFolder home;
        RefusingPort service;
        const auto companion = startCompanion(home, service.baseURL(), {}, "", bus.address());
        const std::string line = desktop ? "tarvo: on this desktop: the menu and the badge in the tray, notices "
                                           "through tarvo-stand-in-notices\n"
                                         : "tarvo: on this desktop: no tray, no notification service\n";
        ASSERT_TRUE(companion->waitFor(line)) << companion->output();
        ASSERT_TRUE(companion->waitFor("tarvo: simulated or absent on this computer: ")) << companion->output();
        // A second copy answering status with exit 0 shows the first copy still runs without the
        // tray and the notices.
        const auto asked = startCompanion(home, service.baseURL(), {"status"}, "", bus.address());
        EXPECT_EQ(asked->exitStatus(), 0) << "the program runs on\n" << asked->output();
        companion->signal(SIGTERM);
        EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
        const std::string output = companion->output();
        const std::string noTray = "no tray on this desktop (no StatusNotifierWatcher on the session bus) — the menu "
                                   "is at `tarvo-companion menu`";
        std::size_t said = 0;
        // Each search resumes one character past the last hit, so every occurrence of the tray
        // line is counted.
        for (auto at = output.find(noTray); at != std::string::npos; at = output.find(noTray, at + 1)) ++said;
        EXPECT_EQ(said, desktop ? 0u : 1u) << output;
        if (desktop) {
            EXPECT_EQ(tray->registered().size(), 1u);
        }
        const bool listedAbsent = output.find("the tray (the menu is at `tarvo-companion menu`)") != std::string::npos;
        EXPECT_EQ(listedAbsent, !desktop) << output;
        // WhatsApp was never switched on here, so nothing hosts it; and what is absent is named as
        // it is on this computer, not as on the home platform.
        if (::access("/usr/lib/chromium/chromium", X_OK) == 0) {
            EXPECT_NE(output.find("tarvo: whatsapp web is off on this computer, and no browser runs for it"),
                      std::string::npos)
                << output;
        }
        EXPECT_EQ(output.find("is hosted in headless"), std::string::npos) << output;
        const std::string absent = output.substr(output.find("tarvo: simulated or absent on this computer: "));
        EXPECT_EQ(absent.find("Safari"), std::string::npos) << absent;
        EXPECT_NE(absent.find("the browser extension (no browser of the Chromium family here carries it)"),
                  std::string::npos)
            << absent;
    }
}

TEST(CompanionProgram, StartedWithoutTokensItBeginsASignInAndLogsTheAddressToOpen) {
    FakeService service;
    answerPendingPairing(service);
    TemporaryFolder home;
    // answerPendingPairing prepares the fake service for the sign-in this copy begins, since it
    // starts without tokens.
    const auto companion = startCompanion(home, service.baseURL());

    const std::string address = "https://tarvo.example/pair?code=WXYZ-1234";
    ASSERT_TRUE(companion->waitFor("tarvo: to sign in, approve this computer at " + address +
                                   " — the page shows the code WXYZ-1234\n"))
        << companion->output();
    // PATH holds only the home, so no xdg-open is found and the program asks the user to open the
    // address by hand.
    ASSERT_TRUE(companion->waitFor("tarvo: found no xdg-open to show a web page with — open " + address + " by hand"))
        << companion->output();
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

TEST(CompanionProgram, OfTwoCopiesStartedAtOnceExactlyOneRunsAndHearsTheOthersLink) {
    const std::string started = ") started on ";
    const std::string handedOver = "tarvo: Tarvo is running already — handed it over to that copy";
    // Both copies are started without waiting, so which one wins varies; ten rounds give that race
    // room to go either way.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        TemporaryFolder home;
        RefusingPort service;
        std::unique_ptr<RunningProgram> copies[] = {
            startCompanion(home, service.baseURL(), {"tarvo://one"}),
            startCompanion(home, service.baseURL(), {"tarvo://two"}),
        };
        // waitForAny yields the index of the first of the two lines seen: 0 for the start line, 1
        // for the hand-over.
        const auto first = copies[0]->waitForAny({started, handedOver});
        const auto second = copies[1]->waitForAny({started, handedOver});
        ASSERT_TRUE(first && second) << copies[0]->output() << copies[1]->output();
        // Different indexes mean one copy started and the other handed over, never both the same.
        ASSERT_NE(*first, *second) << copies[0]->output() << copies[1]->output();
        RunningProgram& running = *first == 0 ? *copies[0] : *copies[1];
        RunningProgram& later = *first == 0 ? *copies[1] : *copies[0];
        // The link to expect in the runner's log is the one the other copy was started with.
        const std::string laterLink = *first == 0 ? "tarvo://two" : "tarvo://one";

        EXPECT_EQ(later.exitStatus(), 0) << later.output();
        EXPECT_EQ(later.output().find(started), std::string::npos) << later.output();
        EXPECT_TRUE(running.waitFor("tarvo: opening " + laterLink + " (route \"" + laterLink.substr(8) + "\")"))
            << running.output();
        running.signal(SIGTERM);
        EXPECT_EQ(running.exitStatus(), 0) << running.output();
    }
}

TEST(CompanionProgram, ARelaunchedCopyWaitsForTheRunningOneToEndAndThenRuns) {
    TemporaryFolder home;
    RefusingPort service;
    const auto running = startCompanion(home, service.baseURL());
    ASSERT_TRUE(running->waitFor(") started on ")) << running->output();

    // The running copy stays until the relaunched one has found it there: one that handed itself
    // over instead would have done so at that moment, and ended.
    const auto relaunched = startCompanion(home, service.baseURL(), {"--relaunched"});
    // The running copy is signalled only once the relaunched copy says it is waiting, so that copy
    // has already found it.
    ASSERT_TRUE(relaunched->waitFor("tarvo: waiting for the copy of Tarvo that relaunched this one to end\n"))
        << relaunched->output();
    running->signal(SIGTERM);

    EXPECT_EQ(running->exitStatus(), 0) << running->output();
    EXPECT_TRUE(relaunched->waitFor(") started on ")) << relaunched->output();
    relaunched->signal(SIGTERM);
    EXPECT_EQ(relaunched->exitStatus(), 0) << relaunched->output();
    // A relaunched copy must run itself rather than hand its start to the copy it waited for.
    EXPECT_EQ(relaunched->output().find("handed it over"), std::string::npos) << relaunched->output();
}

TEST(CompanionProgram, AnswersItsUsageVersionAndRefusalsWithoutTouchingTheRunningCopy) {
    TemporaryFolder home;
    RefusingPort service;
    struct Case {
        std::vector<std::string> arguments;
        int exitStatus;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {{"status"}, 3, {"Tarvo is not running on this computer\n"}},
        {{"--help"}, 0, {"usage: tarvo-companion", "tarvo://", "pair", "status", "TarvoBaseURL", "TarvoApiURL",
                         "secrets.json"}},
        {{"--version"}, 0, {"tarvo-companion "}},
        {{"--frobnicate"}, 2, {"tarvo-companion: unknown option \"--frobnicate\" — see tarvo-companion --help\n"}},
        {{"whatsapp"}, 2, {"\"whatsapp\" is neither a command nor a tarvo:// link"}},
        {{"status", "now"}, 2, {"status takes no arguments"}},
        {{"--version", "extra"}, 2, {"--version takes no arguments, and was given \"extra\""}},
        {{"--help", "me"}, 2, {"--help takes no arguments"}},
        // More than the running copy hears: refused at once rather than retried for ten seconds.
        {{"tarvo://settings?" + std::string(70000, 'a')}, 2, {"the tarvo:// link is 70027 bytes long, more than the "
                                                              "65536 a running copy of Tarvo takes"}},
    };
    // In this first pass no copy runs, so status exits 3. No case may start the program itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const auto answered = startCompanion(home, service.baseURL(), c.arguments);
        EXPECT_EQ(answered->exitStatus(), c.exitStatus) << answered->output();
        for (const std::string& text : c.says) EXPECT_NE(answered->output().find(text), std::string::npos) << answered->output();
        EXPECT_EQ(answered->output().find("started on"), std::string::npos) << answered->output();
    }

    const auto running = startCompanion(home, service.baseURL());
    ASSERT_TRUE(running->waitFor(") started on ")) << running->output();
    // In the second pass only the refusals are repeated, now with a copy running. Each must still
    // exit 2 and say so in a single line.
    for (const Case& c : cases) {
        if (c.exitStatus != 2) continue;
        const auto refused = startCompanion(home, service.baseURL(), c.arguments);
        EXPECT_EQ(refused->exitStatus(), 2) << refused->output();
        const std::string said = refused->output();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    const auto asked = startCompanion(home, service.baseURL(), {"status"});
    EXPECT_EQ(asked->exitStatus(), 0) << asked->output();
    // The running copy answers status, which shows the refusals before it left it running.
    EXPECT_NE(asked->output().find("signed in: no, service " + service.baseURL()), std::string::npos)
        << asked->output();
    running->signal(SIGTERM);
    EXPECT_EQ(running->exitStatus(), 0) << running->output();
    // None of the refused arguments reaches the running copy's log, so none was forwarded to it.
    for (const char* heard : {"tarvo: opening", "frobnicate", "whatsapp\""}) {
        EXPECT_EQ(running->output().find(heard), std::string::npos) << running->output();
    }
}

TEST(CompanionProgram, APairThatCannotReachTheServiceSaysWhyAndExitsOne) {
    RefusingPort service;
    TemporaryFolder home;
    const auto running = startCompanion(home, service.baseURL());
    // The pair is tried only once the running copy has failed to reach the service at least once.
    ASSERT_TRUE(running->waitFor("tarvo: could not reach Tarvo to sign in — trying again in ")) << running->output();

    const auto asked = startCompanion(home, service.baseURL(), {"pair"});
    EXPECT_EQ(asked->exitStatus(), 1) << asked->output();
    // The reason must open the output, not follow other lines.
    EXPECT_TRUE(asked->output().starts_with("the sign-in ended without connecting this computer — "))
        << asked->output();
    running->signal(SIGTERM);
    EXPECT_EQ(running->exitStatus(), 0) << running->output();
}

namespace {

// A connection to the running copy's socket that sends what the test gives it, when it gives it.
class SocketClient {
public:
    // SOCK_CLOEXEC closes the descriptor across exec, so programs started later by the test do not
    // inherit the connection.
    explicit SocketClient(const std::filesystem::path& socket) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying at most sizeof - 1 bytes into the zeroed address keeps sun_path terminated; a
        // longer path would be cut short.
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        // A failed connect is only recorded, never thrown; tests check connected() before using
        // the client.
        connected_ = ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    bool connected() const { return connected_; }
    bool send(const std::string& bytes) const {
        // MSG_NOSIGNAL makes a closed peer give an error return instead of a SIGPIPE that would
        // kill the test. A short send counts as a failure too.
        return ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

private:
    tarvo::FileDescriptor fd_;
    bool connected_ = false;
};

} // namespace

TEST(CompanionProgram, IdleAndTricklingClientsOfItsSocketKeepNoOtherWaiting) {
    TemporaryFolder home;
    RefusingPort service;
    const auto running = startCompanion(home, service.baseURL());
    ASSERT_TRUE(running->waitFor(") started on ")) << running->output();
    // The running copy's socket sits under XDG_RUNTIME_DIR, which startCompanion points at
    // home/run.
    const std::filesystem::path socket = home / "run" / "com.tarvo.companion" / "instance.socket";

    // Served one after another, each idle client would hold the question for its 2 s, these more
    // than the question waits for its answer.
    const auto idlers = tarvo::LinuxSingleInstance::answerPatience / std::chrono::seconds(2) + 5;
    // The idle clients connect and never send, and stay open until the test ends.
    std::vector<std::unique_ptr<SocketClient>> idle;
    for (int i = 0; i < idlers; ++i) {
        idle.push_back(std::make_unique<SocketClient>(socket));
        ASSERT_TRUE(idle.back()->connected());
    }
    const SocketClient trickling(socket);
    ASSERT_TRUE(trickling.connected());
    std::atomic<bool> done = false;
    // The trickling thread sends one byte every 500 ms, at most 20 times, and stops early once
    // done is set or a send fails.
    std::thread trickle([&] {
        for (int i = 0; i < 20 && !done; ++i) {
            if (!trickling.send("q")) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });

    // status must succeed while every idle client and the trickling one are still connected.
    const auto asked = startCompanion(home, service.baseURL(), {"status"});
    EXPECT_EQ(asked->exitStatus(), 0) << asked->output();
    // The thread is stopped and joined before the test ends, since it uses the trickling client by
    // reference.
    done = true;
    trickle.join();
    EXPECT_NE(asked->output().find("signed in: no"), std::string::npos) << asked->output();
    running->signal(SIGTERM);
    EXPECT_EQ(running->exitStatus(), 0) << running->output();
}

TEST(CompanionProgram, SettingsOrSecretsThatAreNoRegularFileAreKeptAsideAndTheStartGoesOn) {
    RefusingPort service;
    struct Case {
        std::string name;
        std::string file;
        std::function<void(const std::filesystem::path&)> make;
        std::string line;
    };
    // fifo, zeros and folder each plant one kind of entry that is not a regular file at the given
    // path.
    auto fifo = [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); };
    auto zeros = [](const std::filesystem::path& file) { std::filesystem::create_symlink("/dev/zero", file); };
    auto folder = [](const std::filesystem::path& file) { std::filesystem::create_directories(file / "inside"); };
    const Case cases[] = {
        {"settings, a FIFO", "config/tarvo/settings.json", fifo, "could not be read (it is a FIFO, not a regular file)"},
        {"settings, a link to /dev/zero", "config/tarvo/settings.json", zeros,
         "could not be read (it is a character device, not a regular file)"},
        {"settings, a folder", "config/tarvo/settings.json", folder,
         "could not be read (it is a folder, not a regular file)"},
        {"secrets, a FIFO", "data/com.tarvo.companion/secrets.json", fifo,
         "could not be read (it is a FIFO, not a regular file)"},
        {"secrets, a folder", "data/com.tarvo.companion/secrets.json", folder,
         "could not be read (it is a folder, not a regular file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder home;
        std::filesystem::create_directories((home / c.file).parent_path());
        std::filesystem::create_directories(home / "config" / "tarvo");
        // The settings carry a device id as well as the service, and are written directly rather
        // than by startCompanion.
        std::ofstream(home / "config" / "tarvo" / "settings.json")
            << Json{{"TarvoApiURL", service.baseURL()}, {"TarvoDeviceId", "device-1"}}.dump();
        // Removing first lets the planted entry replace the settings just written. For the secrets
        // cases the removal has nothing to remove.
        std::filesystem::remove(home / c.file);
        c.make(home / c.file);
        // writeSettings is false, so startCompanion does not overwrite the planted settings entry.
        const auto companion = startCompanion(home, service.baseURL(), {}, "", "", false);

        ASSERT_TRUE(companion->waitFor(c.line)) << companion->output();
        ASSERT_TRUE(companion->waitFor(") started on ")) << companion->output();
        const auto asked = startCompanion(home, service.baseURL(), {"status"}, "", "", false);
        EXPECT_EQ(asked->exitStatus(), 0) << asked->output();
        companion->signal(SIGTERM);
        EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
        // The planted entry is expected moved aside under its name with ".corrupt-1".
        // symlink_status finds it even when it is a link.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(home / (c.file + ".corrupt-1"))));
    }
}

TEST(CompanionProgram, TarvoLogSetsHowMuchTheLogSaysInOneShapeOfLine) {
    RefusingPort service;
    const std::string unreachable = "tarvo: could not reach Tarvo to sign in — trying again in ";
    struct Case {
        std::string verbosity;
        bool saysWhatItDoes;
        std::string alsoSays;
    };
    // At error the start line is left out. At info it is logged, and an unknown value warns and
    // falls back to info.
    const Case cases[] = {
        {"error", false, ""},
        {"info", true, ""},
        {"loud", true, "tarvo: TARVO_LOG is \"loud\", not error, info or debug — logging at info\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verbosity);
        TemporaryFolder home;
        const auto companion = startCompanion(home, service.baseURL(), {}, c.verbosity);
        // The unreachable line is logged at every level, error included.
        ASSERT_TRUE(companion->waitFor(unreachable)) << companion->output();
        // What is wrong comes with how to put it right.
        EXPECT_TRUE(companion->waitFor(", or at once with `tarvo-companion pair`\n")) << companion->output();
        companion->signal(SIGTERM);
        EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
        const std::string output = companion->output();
        EXPECT_EQ(output.find(") started on ") != std::string::npos, c.saysWhatItDoes) << output;
        // The first two cases have an empty alsoSays, which find locates at position 0, so this
        // check always passes for them.
        EXPECT_NE(output.find(c.alsoSays), std::string::npos) << output;
        std::istringstream lines(output);
        // Every line of output, warnings included, has the same "tarvo: " prefix.
        for (std::string line; std::getline(lines, line);) EXPECT_TRUE(line.starts_with("tarvo: ")) << line;
    }
}
