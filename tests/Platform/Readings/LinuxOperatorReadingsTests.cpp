#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>
#include <sys/un.h>

#include "Platform/Readings/LinuxOperatorReadings.h"
#include "Support/DesktopSessionTest.h"
#include "Support/FakeSystemCalls.h"
#include "Support/PrivateBus.h"
#include "Support/PrivateBusTest.h"
#include "Support/StandInLogind.h"
#include "Support/StandInProgram.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/FileDescriptor.h"

using namespace std::chrono_literals;
using tarvo::FakeClock;
using tarvo::Json;
using tarvo::LinuxOperatorReadings;
using tarvo::testing::PrivateBus;
using tarvo::testing::StandInLogind;
using tarvo::testing::TemporaryFolder;
using tarvo::FileDescriptor;
using tarvo::testing::writeStandIn;

namespace {

constexpr auto lockedKey = tarvo::OperatorSystemReadings::lockedKey;
constexpr auto onConsoleKey = tarvo::OperatorSystemReadings::onConsoleKey;

// Creates the parent folders first, so a case can write deep sysfs paths into a tree just removed.
void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A local socket that takes connections into its queue; an abstract name starts with a NUL.
FileDescriptor listenOn(const std::string& name) {
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    const bool abstract = name.front() == '\0';
    // A path name counts its terminating NUL, which the zeroed address supplies; an abstract name
    // counts only its bytes, since every byte is part of the name. The backlog of 64 queues
    // connection attempts that are never accepted.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1));
    EXPECT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), length), 0) << std::strerror(errno);
    EXPECT_EQ(::listen(socket.get(), 64), 0);
    return socket;
}

class LinuxOperatorReadingsTest : public ::testing::Test {
protected:
    // Readings over the folder's sysfs tree with a shell script standing in for dbus-send, and
    // logind on `logindBus`: by default a bus that is not there.
    LinuxOperatorReadings readings(const std::string& dbusSend = "exit 1",
                                   std::optional<std::string> logindBus = std::nullopt) {
        // With no logind bus given, it points at "no-bus", which is never created, so connecting
        // fails.
        return LinuxOperatorReadings(
            clock, systemCalls, folder / "sys",
            {.logindBus = logindBus.value_or("unix:path=" + (folder / "no-bus").string()),
             .dbusSend = writeStandIn(folder / "dbus-send", dbusSend)});
    }

    std::uint64_t microsFromNow(std::chrono::seconds offset) const {
        const auto at = clock->date() + offset;
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count());
    }

    TemporaryFolder folder;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<tarvo::testing::FakeSystemCalls> systemCalls = std::make_shared<tarvo::testing::FakeSystemCalls>();
};

} // namespace

TEST_F(LinuxOperatorReadingsTest, DisplaysAreTheConnectorsTheCardFeeds) {
    struct Connector {
        const char* name;
        const char* status;
        const char* enabled;  // nullptr: the file cannot be read
        const char* dpms;
    };
    struct Case {
        const char* name;
        bool drmClass;
        std::vector<Connector> connectors;
        std::optional<int> count;
        std::optional<bool> asleep;
    };
    // Only the "cardN-…" connector entries count, and the "card0" and "version" entries are not
    // connectors. A connector counts when it is enabled and not disconnected, whatever its status
    // otherwise, and the writeback is left out. Asleep is true only when no counted display is
    // "On", and unknown when none count. One unreadable "enabled" file makes the whole reading
    // unknown.
    const std::vector<Case> cases{
        {"no DRM class", false, {}, std::nullopt, std::nullopt},
        {"a card without connectors", true, {}, 0, std::nullopt},
        {"a lit display beside an unplugged connector and a writeback",
         true,
         {{"card0-HDMI-A-1", "connected", "enabled", "On"},
          {"card0-DP-1", "disconnected", "disabled", "Off"},
          {"card0-Writeback-1", "unknown", "enabled", "On"}},
         1,
         false},
        {"every display dark",
         true,
         {{"card1-eDP-1", "connected", "enabled", "Off"}, {"card1-DP-2", "connected", "enabled", "Standby"}},
         2,
         true},
        {"one lit display of two",
         true,
         {{"card1-eDP-1", "connected", "enabled", "Off"}, {"card12-DP-2", "unknown", "enabled", "On"}},
         2,
         false},
        {"a plugged display the card does not feed", true, {{"card0-HDMI-A-1", "connected", "disabled", "Off"}}, 0,
         std::nullopt},
        {"a fed connector whose display was unplugged", true, {{"card0-HDMI-A-1", "disconnected", "enabled", "On"}}, 0,
         std::nullopt},
        {"a connector that cannot be read", true, {{"card0-HDMI-A-1", "connected", nullptr, "On"}}, std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty tree.
        std::filesystem::remove_all(folder / "sys");
        if (c.drmClass) {
            writeFile(folder / "sys/class/drm/card0/dev", "226:0\n");
            writeFile(folder / "sys/class/drm/version", "drm 1.1.0 20060810\n");
        }
        for (const Connector& connector : c.connectors) {
            const auto at = folder / "sys/class/drm" / connector.name;
            writeFile(at / "status", std::string(connector.status) + "\n");
            if (connector.enabled) writeFile(at / "enabled", std::string(connector.enabled) + "\n");
            writeFile(at / "dpms", std::string(connector.dpms) + "\n");
            writeFile(at / "modes", "1920x1080\n1280x720\n");
        }
        const auto system = readings();
        const auto displays = system.displays();
        // Maps the reading to its count, or to nothing, for comparison with the case.
        EXPECT_EQ(displays ? std::optional<int>(displays->count) : std::nullopt, c.count) << c.name;
        // `mainPixels` must stay empty on the sysfs path.
        EXPECT_FALSE(displays && displays->mainPixels) << c.name << ": the kernel does not tell the mode in use";
        EXPECT_EQ(system.displaysAsleep(), c.asleep) << c.name;
    }
}

TEST_F(LinuxOperatorReadingsTest, SessionLockConsoleAndIdleTimeFromLogind) {
    // Skips when no private bus can be had; the early return stops the test after that skip or a
    // failure.
    tarvo::testing::needPrivateBus();
    if (IsSkipped() || HasFatalFailure()) return;
    PrivateBus bus;
    // Held in an optional so it can later be reset, taking logind off a bus that stays up.
    std::optional<StandInLogind> logind(std::in_place, bus.address());
    using Session = StandInLogind::Session;
    struct Case {
        const char* name;
        std::optional<Session> shown;
        std::optional<Json> session;
        std::optional<std::int64_t> idle;
    };
    // The dictionary is empty without a lock state. `onConsoleKey` needs an active session with a
    // non-empty seat and is absent when either is unknown. Idle time is given only with `idleHint`
    // set and a nonzero since-hint: -90s gives 90, and a hint 30 s ahead gives -30, unclamped.
    const std::vector<Case> cases{
        {"an unlocked session on its seat, in use",
         Session{.lockedHint = false, .active = true, .seat = "seat0", .idleHint = false,
                 .idleSinceHint = microsFromNow(-20s)},
         Json{{lockedKey, false}, {onConsoleKey, true}}, std::nullopt},
        {"a locked session another one has taken the screen from",
         Session{.lockedHint = true, .active = false, .seat = "seat0", .idleHint = true,
                 .idleSinceHint = microsFromNow(-90s)},
         Json{{lockedKey, true}, {onConsoleKey, false}}, 90},
        {"a locked session at its seat", Session{.lockedHint = true, .active = true},
         Json{{lockedKey, true}, {onConsoleKey, true}}, std::nullopt},
        {"a remote session", Session{.seat = "", .idleHint = true, .idleSinceHint = 0},
         Json{{lockedKey, false}, {onConsoleKey, false}}, std::nullopt},
        {"no lock state", Session{.lockedHint = std::nullopt, .idleHint = true, .idleSinceHint = microsFromNow(30s)},
         std::nullopt, -30},
        {"an activity logind does not tell", Session{.active = std::nullopt, .idleHint = true, .idleSinceHint = {}},
         Json{{lockedKey, false}}, std::nullopt},
        {"a seat logind does not tell", Session{.seat = std::nullopt}, Json{{lockedKey, false}}, std::nullopt},
        {"no session of the companion's", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        logind->show(c.shown);
        const auto system = readings("exit 1", bus.address());
        EXPECT_EQ(system.sessionDictionary(), c.session) << c.name;
        EXPECT_EQ(system.idleSeconds(), c.idle) << c.name;
    }

    // The bus stays reachable, but nothing answers for logind on it.
    logind.reset();
    const auto withoutLogind = readings("exit 1", bus.address());
    EXPECT_EQ(withoutLogind.sessionDictionary(), std::nullopt) << "a bus without logind";
    EXPECT_EQ(withoutLogind.idleSeconds(), std::nullopt) << "a bus without logind";
    const auto withoutBus = readings();
    EXPECT_EQ(withoutBus.sessionDictionary(), std::nullopt) << "no bus";
    EXPECT_EQ(withoutBus.idleSeconds(), std::nullopt) << "no bus";

    // A dbus-send path that does not exist leaves accessibility unknown.
    const LinuxOperatorReadings absent(clock, systemCalls, folder / "sys",
                                       {.logindBus = std::nullopt, .dbusSend = (folder / "no-dbus-send").string()});
    EXPECT_EQ(absent.accessibilityTrusted(), std::nullopt) << "no dbus-send";
}

TEST_F(LinuxOperatorReadingsTest, AccessibilityIsWhetherTheAccessibilityBusListens) {
    const std::string bus = (folder / "a11y-bus").string();
    const std::string gone = (folder / "gone").string();
    // The folder's name makes the abstract name differ between temporary folders.
    const std::string abstractName = "tarvo-a11y-" + folder.path().filename().string();
    const FileDescriptor pathListener = listenOn(bus);
    const FileDescriptor abstractListener = listenOn(std::string(1, '\0') + abstractName);
    std::string escaped = bus;
    // Replaces the last '/' with its D-Bus escape "%2f", which the reading must decode before
    // connecting.
    escaped.replace(escaped.rfind('/'), 1, "%2f");

    struct Case {
        const char* name;
        std::string script;
        std::optional<bool> trusted;
    };
    // The three leading spaces copy the indentation of a literal reply, so the reading must trim
    // them.
    const auto answer = [](const std::string& address) { return "printf '%s' '   " + address + "'"; };
    // Any listed address with a listener gives true. ServiceUnknown gives false, while an
    // unreachable path, a TCP transport, a malformed escape or a missing session bus give unknown.
    const std::vector<Case> cases{
        {"a listening bus", answer("unix:path=" + bus + ",guid=8a4c"), true},
        {"an escaped path", answer("unix:path=" + escaped + ",guid=8a4c"), true},
        {"an abstract socket", answer("unix:abstract=" + abstractName + ",guid=8a4c"), true},
        {"a bus that went away does not answer", answer("unix:path=" + gone + ",guid=8a4c"), std::nullopt},
        {"a second address that listens", answer("unix:path=" + gone + ";unix:path=" + bus), true},
        {"a transport that cannot be checked", answer("tcp:host=localhost,port=4000"), std::nullopt},
        {"a malformed escape", answer("unix:path=%zz"), std::nullopt},
        {"no accessibility bus on the session bus",
         "echo 'Error org.freedesktop.DBus.Error.ServiceUnknown: The name org.a11y.Bus was not provided by any "
         ".service files' >&2\nexit 1",
         false},
        {"no session bus",
         "echo 'Failed to open connection to \"session\" message bus: Unable to autolaunch a dbus-daemon' >&2\nexit 1",
         std::nullopt},
    };
    for (const Case& c : cases) {
        // The script saves its arguments beside itself, since $0 is its own path; each case
        // overwrites the file.
        const auto system = readings("echo \"$@\" > \"$0.arguments\"\n" + c.script);
        EXPECT_EQ(system.accessibilityTrusted(), c.trusted) << c.name;
    }
    std::ifstream arguments(folder / "dbus-send.arguments");
    std::string line;
    std::getline(arguments, line);
    // Every case makes this same call, so the last one's arguments stand for all.
    EXPECT_EQ(line, "--session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress");
}

// Off is a session that never had an accessibility bus. One that answered and then went with its
// launcher has not been turned off, and says so until a bus answers again.
TEST_F(LinuxOperatorReadingsTest, AnAccessibilityBusThatWentWithItsLauncherIsUnansweredNotOff) {
    const std::string bus = (folder / "a11y-bus").string();
    const FileDescriptor listener = listenOn(bus);
    const std::string named = "printf '%s' 'unix:path=" + bus + "'";
    const std::string unknown = "echo 'Error org.freedesktop.DBus.Error.ServiceUnknown: The name org.a11y.Bus was "
                                "not provided by any .service files' >&2\nexit 1";
    // The script sources "dbus-send.answer" on each call, so one readings object sees answers
    // change between calls.
    const auto system = readings(". \"$0.answer\"");
    const auto answering = [&](const std::string& script) {
        std::ofstream(folder / "dbus-send.answer") << script << "\n";
        return system.accessibilityTrusted();
    };
    EXPECT_EQ(answering(unknown), false) << "never a bus here";
    EXPECT_EQ(answering(named), true);
    // After a bus has answered, ServiceUnknown reads as unknown rather than false.
    EXPECT_EQ(answering(unknown), std::nullopt) << "the launcher and its bus went";
    EXPECT_EQ(answering(unknown), std::nullopt) << "still gone";
    EXPECT_EQ(answering(named), true) << "back";
}

TEST_F(LinuxOperatorReadingsTest, WhatLinuxCannotTellStaysUnknown) {
    // The only value taken from the fake system calls, and it must come through unchanged.
    systemCalls->acPower = false;
    const auto system = readings();
    EXPECT_EQ(system.screenCaptureAllowed(), std::nullopt);
    EXPECT_EQ(system.postEventAllowed(), std::nullopt);
    EXPECT_EQ(system.osSupported(), true) << "this side is written for Linux";
    EXPECT_EQ(system.acPower(), false) << "the power source is the system calls' probe";
}

TEST_F(LinuxOperatorReadingsTest, FullDiskAccessIsWhetherTheHomeFolderCanBeRead) {
    // Builds readings with no logind bus and /bin/false as dbus-send, so only the home folder
    // varies.
    const auto withHome = [&](std::optional<std::filesystem::path> home) {
        return LinuxOperatorReadings(clock, systemCalls, folder / "sys", {.logindBus = std::nullopt, .dbusSend = "/bin/false", .home = home});
    };
    std::filesystem::create_directories(folder / "home");
    EXPECT_EQ(withHome(folder / "home").fullDiskAccess(), true);
    // A home folder that does not exist reads as unknown rather than denied.
    EXPECT_EQ(withHome(folder / "nowhere").fullDiskAccess(), std::nullopt) << "a home folder kept out of sight";
    EXPECT_EQ(withHome(std::nullopt).fullDiskAccess(), std::nullopt);
    // The superuser reads any folder, so only another user meets a closed one.
    if (::geteuid() != 0) {
        std::filesystem::create_directories(folder / "closed");
        std::filesystem::permissions(folder / "closed", std::filesystem::perms::none);
        EXPECT_EQ(withHome(folder / "closed").fullDiskAccess(), false);
        // Restores the permissions so the temporary folder can be removed.
        std::filesystem::permissions(folder / "closed", std::filesystem::perms::owner_all);
    }
}

namespace {

// `desktop()` supplies an X server to connect to and stop.
class LinuxOperatorReadingsOnADesktop : public tarvo::testing::DesktopSessionTest {
protected:
    TemporaryFolder folder;
};

// With an X connection, displays, capture, event posting and idle time come from the server; once
// it stops, each of these X readings becomes unknown.
TEST_F(LinuxOperatorReadingsOnADesktop, TheXServerTellsTheDisplaysTheCaptureTheInputAndTheIdleTime) {
    const LinuxOperatorReadings readings(std::make_shared<FakeClock>(), std::make_shared<tarvo::testing::FakeSystemCalls>(),
                                         folder / "sys",
                                         {.logindBus = "unix:path=" + (folder / "no-bus").string(),
                                          .dbusSend = writeStandIn(folder / "dbus-send", "exit 1")},
                                         tarvo::X11Display::open(desktop().display()));
    const auto displays = readings.displays();
    ASSERT_TRUE(displays);
    EXPECT_EQ(displays->count, 1);
    // The test server's single screen is expected at 1920x1080.
    EXPECT_EQ(displays->mainPixels, (tarvo::OperatorCaps::Pixels{1920, 1080}));
    EXPECT_EQ(readings.screenCaptureAllowed(), true);
    EXPECT_EQ(readings.postEventAllowed(), true);
    EXPECT_GE(readings.idleSeconds().value_or(-1), 0);
    EXPECT_EQ(readings.displaysAsleep(), std::nullopt) << "this server manages no power, and sysfs has no displays";

    desktop().stopXServer();
    EXPECT_EQ(readings.displays(), std::nullopt) << "the connection is lost, and sysfs has no displays";
    EXPECT_EQ(readings.screenCaptureAllowed(), std::nullopt);
    EXPECT_EQ(readings.postEventAllowed(), std::nullopt);
}

// The accessibility bus is the desktop's own, reached through the real dbus-send; only logind,
// which a test desktop has none of, stands in on a bus of its own.
TEST_F(LinuxOperatorReadingsOnADesktop, AnUnlockedSessionAtItsSeatReadsReady) {
    PrivateBus bus;
    const StandInLogind logind(bus.address());
    const LinuxOperatorReadings readings(std::make_shared<FakeClock>(),
                                         std::make_shared<tarvo::testing::FakeSystemCalls>(), folder / "sys",
                                         {.logindBus = bus.address()}, tarvo::X11Display::open(desktop().display()));
    const auto caps = tarvo::OperatorCaps::read(true, readings);
    // Every reading here is ready, so no gap may be reported.
    EXPECT_EQ(caps.gaps(), std::vector<tarvo::OperatorGap>{});
    // The log line summarises readiness and the display count.
    EXPECT_EQ(tarvo::TarvoLog::operatorLine(caps), "operator readiness \u2014 ready; displays 1");
    EXPECT_EQ(caps.wire()["osSupported"], true);
}

} // namespace
