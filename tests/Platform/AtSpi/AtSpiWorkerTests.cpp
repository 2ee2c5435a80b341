#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <dlfcn.h>

#include "Platform/AtSpi/AXUISource.h"
#include "Platform/AtSpi/AtSpiWorker.h"
#include "Platform/Process/LinuxProcessRunner.h"
#include "Platform/Readings/LinuxOperatorReadings.h"
#include "Platform/Readings/LinuxSystemCalls.h"
#include "Support/CapturedPlainLog.h"
#include "Support/DesktopSessionTest.h"
#include "Support/RunningProgram.h"
#include "Support/StandInAccessibilityBus.h"
#include "TarvoBase/Clock.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"
#include "TarvoBase/UserEnvironment.h"

namespace tarvo::testing {
// Set, the next connection the bus library makes has the registry started and on the bus before
// the library asks to hear of the names the bus hands out, as when an application starts the
// registry just as the worker connects.
std::atomic<bool> registryStartsAsTheWorkerConnects = false;
} // namespace tarvo::testing

// Defined in the test program, this takes the bus library's requests for messages before libdbus.
extern "C" void dbus_bus_add_match(DBusConnection* connection, const char* rule, DBusError* error) {
    using AddMatch = void (*)(DBusConnection*, const char*, DBusError*);
    static const auto addMatch = reinterpret_cast<AddMatch>(dlsym(RTLD_NEXT, "dbus_bus_add_match"));
    if (std::string_view(rule).find("NameOwnerChanged") != std::string_view::npos &&
        tarvo::testing::registryStartsAsTheWorkerConnects.exchange(false)) {
        dbus_bus_start_service_by_name(connection, "org.a11y.atspi.Registry", 0, nullptr, nullptr);
    }
    addMatch(connection, rule, error);
}

namespace tarvo {
namespace {

using namespace std::chrono_literals;

// Until `done` holds, at most `limit`.
bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class AtSpiWorkerTest : public testing::DesktopSessionTest {
protected:
    void SetUp() override {
        DesktopSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        worker_ = std::make_shared<AtSpiWorker>(AtSpiWorker::Buses::of(UserEnvironment::read()));
    }

    // The name of the application of `pid` on the bus, once it is there.
    std::optional<std::string> applicationName(std::int32_t pid) {
        auto read = [pid]() -> std::optional<std::string> {
            AXUISource source;
            const auto application = source.application(pid);
            return application ? source.string("AXTitle", *application) : std::nullopt;
        };
        std::optional<std::string> name;
        waitUntil([&] {
            name = runUntilDone(loop_, onWorker(read));
            return name.has_value();
        });
        return name;
    }

    Task<std::optional<std::string>> onWorker(std::function<std::optional<std::string>()> read) {
        co_return co_await worker_->run(read);
    }

    // Whether the bus's desktop answers a read: how many applications it has.
    static bool desktopAnswers() {
        if (!AtSpiWorker::connect()) return false;
        const std::unique_ptr<AtspiAccessible, decltype(&g_object_unref)> desktop(atspi_get_desktop(0), &g_object_unref);
        GError* error = nullptr;
        const int count = desktop ? atspi_accessible_get_child_count(desktop.get(), &error) : -1;
        const std::unique_ptr<GError, decltype(&g_error_free)> failure(error, &g_error_free);
        return count >= 0 && !failure;
    }
    Task<bool> onWorker(bool (*read)()) {
        auto work = [read] { return read(); };
        co_return co_await worker_->run(work);
    }

    // The title of the window of the application of `pid` on the bus, once it is there.
    std::optional<std::string> windowTitle(std::int32_t pid) {
        auto read = [pid]() -> std::optional<std::string> {
            AXUISource source;
            const auto application = source.application(pid);
            if (!application) return std::nullopt;
            const auto windows = source.elements("AXWindows", *application);
            return windows.empty() ? std::nullopt : source.string("AXTitle", windows.front());
        };
        std::optional<std::string> title;
        waitUntil([&] {
            title = runUntilDone(loop_, onWorker(read));
            return title.has_value();
        });
        return title;
    }

    // The process that keeps the session's accessibility bus, as the session bus names it.
    static std::optional<pid_t> accessibilityBusKeeper() {
        const auto answer = LinuxProcessRunner::runAndWait(
            "/usr/bin/dbus-send",
            {"--session", "--print-reply=literal", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:org.a11y.Bus"},
            5s);
        // "uint32 PID".
        const auto type = answer.standardOutput.find("uint32");
        const auto number =
            type == std::string::npos ? type : answer.standardOutput.find_first_of("0123456789", type + 6);
        if (answer.exitCode != 0 || number == std::string::npos) return std::nullopt;
        return static_cast<pid_t>(std::stol(answer.standardOutput.substr(number)));
    }

    // Ends the session's accessibility bus outright: its launcher, and the bus itself, a child of
    // the launcher's. The session starts it again when next asked for it.
    static void killAccessibilityBus() {
        const auto keeper = accessibilityBusKeeper();
        ASSERT_TRUE(keeper);
        int children = 0;
        for (const auto& process : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(process.path() / "stat");
            std::string pid, name, state;
            pid_t parent = 0;
            if (stat >> pid >> name >> state >> parent && parent == *keeper && ::kill(std::stoi(pid), SIGKILL) == 0) {
                ++children;
            }
        }
        ASSERT_EQ(::kill(*keeper, SIGKILL), 0);
        ASSERT_GT(children, 0);
    }

    RunLoop loop_;
    std::shared_ptr<AtSpiWorker> worker_;
};

TEST_F(AtSpiWorkerTest, ALostAccessibilityBusIsNoticedSaidAndConnectedAgain) {
    testing::RunningProgram first(TARVO_OPERATED_APP, {"--title", "First"}, {});
    ASSERT_TRUE(first.waitFor("ready ")) << first.output();
    ASSERT_TRUE(applicationName(first.pid()));
    const std::uint64_t before = AtSpiWorker::connection();

    // The bus goes, and until the stand-in lets go of the launcher's name the session names a bus
    // where nothing answers.
    auto standIn = std::make_unique<testing::StandInAccessibilityBus>(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                                                      "unix:path=/nonexistent/at-spi-bus");
    testing::CapturedPlainLog log;
    ASSERT_NO_FATAL_FAILURE(killAccessibilityBus());
    EXPECT_TRUE(waitUntil([] { return AtSpiWorker::connectionLost(); }));
    const LinuxOperatorReadings readings(std::make_shared<SystemClock>(), std::make_shared<LinuxSystemCalls>(),
                                          tarvo::UserEnvironment::read(), nullptr);
    // Where nothing answers, accessibility is not there to use.
    EXPECT_NE(readings.accessibilityTrusted(), true);
    // The worker tries again every second, and the bus library says each time that it could not
    // connect: the log has it once, as one of the program's lines.
    std::this_thread::sleep_for(3s);
    int saidCouldNotConnect = 0;
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.rfind("tarvo: ", 0), 0u) << line;
        if (line.find("connect to accessibility bus") != std::string::npos) ++saidCouldNotConnect;
    }
    EXPECT_EQ(saidCouldNotConnect, 1);

    // The session starts its bus again once asked; the worker connects to it on its own, and the
    // next read is answered there, without the companion starting again.
    standIn.reset();
    EXPECT_TRUE(waitUntil([&] { return AtSpiWorker::connection() > before; }));
    EXPECT_TRUE(runUntilDone(loop_, onWorker(desktopAnswers)));
    EXPECT_FALSE(AtSpiWorker::connectionLost());
    EXPECT_EQ(readings.accessibilityTrusted(), true);
}

// A new bus numbers its names afresh, so an application started after a restart may have the
// name of one the bus library kept from before; it is read all the same, restart after restart.
TEST_F(AtSpiWorkerTest, AnApplicationStartedAfterEachRestartOfTheBusIsRead) {
    testing::RunningProgram first(TARVO_OPERATED_APP, {"--title", "Before"}, {});
    ASSERT_TRUE(first.waitFor("ready ")) << first.output();
    ASSERT_EQ(windowTitle(first.pid()), "Before");
    for (const std::string title : {"After one", "After two", "After three"}) {
        SCOPED_TRACE(title);
        const std::uint64_t before = AtSpiWorker::connection();
        ASSERT_NO_FATAL_FAILURE(killAccessibilityBus());
        ASSERT_TRUE(waitUntil([&] { return AtSpiWorker::connection() > before; }));
        testing::RunningProgram after(TARVO_OPERATED_APP, {"--title", title}, {});
        ASSERT_TRUE(after.waitFor("ready ")) << after.output();
        EXPECT_EQ(windowTitle(after.pid()), title);
    }
}

// The registry can take its name on the bus after the worker has its own and before the bus
// library hears of names, and the library files the registry under that name too; the
// application given the same name on the next bus is read all the same.
TEST_F(AtSpiWorkerTest, AnApplicationGivenTheNameTheRegistryTookAsTheWorkerConnectedIsRead) {
    testing::registryStartsAsTheWorkerConnects = true;
    ASSERT_TRUE(runUntilDone(loop_, onWorker(desktopAnswers)));
    ASSERT_FALSE(testing::registryStartsAsTheWorkerConnects);
    const std::uint64_t before = AtSpiWorker::connection();
    ASSERT_NO_FATAL_FAILURE(killAccessibilityBus());
    ASSERT_TRUE(waitUntil([&] { return AtSpiWorker::connection() > before; }));
    testing::RunningProgram after(TARVO_OPERATED_APP, {"--title", "After"}, {});
    ASSERT_TRUE(after.waitFor("ready ")) << after.output();
    EXPECT_EQ(windowTitle(after.pid()), std::string("After"));
}

// An application that reaches the new bus before the worker does may still get a name the bus
// library kept from the bus before; it is read all the same.
TEST_F(AtSpiWorkerTest, AnApplicationOnTheNewBusBeforeTheWorkerIsRead) {
    testing::RunningProgram first(TARVO_OPERATED_APP, {"--title", "Before"}, {});
    ASSERT_TRUE(first.waitFor("ready ")) << first.output();
    ASSERT_EQ(windowTitle(first.pid()), "Before");

    // The worker is held busy while the bus goes, something else of the session starts it again
    // and the new application connects to it first.
    std::promise<void> release;
    worker_->submit([held = release.get_future().share()] { held.wait(); });
    ASSERT_NO_FATAL_FAILURE(killAccessibilityBus());
    // Until the session bus has seen the killed launcher go, the call still reaches it and fails.
    ASSERT_TRUE(waitUntil([] {
        return LinuxProcessRunner::runAndWait("/usr/bin/dbus-send",
                                              {"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                               "org.a11y.Bus.GetAddress"},
                                              5s)
                   .exitCode == 0;
    }));
    testing::RunningProgram early(TARVO_OPERATED_APP, {"--title", "Early"}, {});
    const bool ready = early.waitFor("ready ");
    release.set_value();
    ASSERT_TRUE(ready) << early.output();
    EXPECT_EQ(windowTitle(early.pid()), "Early");
}

} // namespace
} // namespace tarvo
