// What the idle companion costs with a face and without: the companion program, signed in to the
// stand-in service, once headless (no display, no session bus) and once on a desktop of its own
// (Xvfb, openbox, a session bus with a stand-in tray and notification service), each left alone
// for a while after its start; the CPU time (user + system of all its threads) over that while.
//
//   build/bench/face_idle_bench [--seconds 60] [--settle 40] [--companion PATH]
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "BenchDesktop.h"
#include "BenchFlags.h"
#include "Support/AccessTokens.h"
#include "Support/RunningProgram.h"
#include "Support/StandInNotificationService.h"
#include "Support/StandInTrayHost.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/Json.h"

namespace {

namespace fs = std::filesystem;
using tarvo::Json;
using tarvo::testing::RunningProgram;
using tarvo::testing::TemporaryFolder;

constexpr const char* usage = "face_idle_bench [--seconds 60] [--settle 40] [--companion PATH]";
// As the service does while the computer has nothing to do; the stand-in's own hold is short.
constexpr int operatorPollHoldMs = 25'000;

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// User and system time of all the process's threads so far, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> field;
    for (std::string one; fields >> one;) field.push_back(one);
    return (std::stod(field.at(11)) + std::stod(field.at(12))) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The stand-in service as a program of its own, and a home signed in to it.
struct Computer {
    TemporaryFolder home;
    std::unique_ptr<RunningProgram> service;
    int port = 0;

    Computer() {
        const fs::path script = home / "script.json";
        writeFile(script, Json{{"answers", Json::array({Json{{"method", "POST"},
                                                             {"path", "/v1/mac/operator/next"},
                                                             {"delayMs", operatorPollHoldMs}}})}}
                              .dump());
        service = std::make_unique<RunningProgram>(
            TARVO_STAND_IN_SERVICE_EXECUTABLE,
            std::vector<std::string>{"--record", (home / "record.jsonl").string(), "--script", script.string()},
            std::map<std::string, std::string>{});
        if (!service->waitFor("\n")) throw std::runtime_error("the stand-in service did not start: " + service->output());
        port = std::stoi(service->output().substr(0, service->output().find('\n')));
        const std::string url = "http://127.0.0.1:" + std::to_string(port);
        writeFile(home / "config/tarvo/settings.json",
                  Json{{"TarvoBaseURL", url}, {"TarvoApiURL", url}, {"TarvoDeviceId", "device-bench"}}.dump());
        const fs::path secrets = home / "data/com.tarvo.companion/secrets.json";
        writeFile(secrets, Json{{"accessToken", tarvo::testing::accessTokenExpiringAt(4'000'000'000.0)},
                                {"refreshToken", "refresh-bench"}}
                               .dump());
        fs::permissions(secrets, fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(secrets.parent_path(), fs::perms::owner_all);
        fs::create_directories(home / "run");
        fs::permissions(home / "run", fs::perms::owner_all);
    }

    std::unique_ptr<RunningProgram> startCompanion(const std::string& executable, const std::string& display,
                                                   const std::string& bus) const {
        return std::make_unique<RunningProgram>(executable, std::vector<std::string>{},
                                                std::map<std::string, std::string>{
                                                    {"HOME", home.path().string()},
                                                    {"XDG_CONFIG_HOME", (home / "config").string()},
                                                    {"XDG_DATA_HOME", (home / "data").string()},
                                                    {"XDG_CACHE_HOME", (home / "cache").string()},
                                                    {"XDG_RUNTIME_DIR", (home / "run").string()},
                                                    {"PATH", (home / "bin").string()},
                                                    {"DISPLAY", display},
                                                    {"DBUS_SESSION_BUS_ADDRESS", bus},
                                                });
    }
};

// The share of one core the idle companion took after its start had settled.
double idleShare(const std::string& executable, const std::string& display, const std::string& bus,
                 std::chrono::seconds settle, std::chrono::seconds measured) {
    const Computer computer;
    const auto companion = computer.startCompanion(executable, display, bus);
    if (!companion->waitFor(") started on ")) throw std::runtime_error("the companion did not start: " + companion->output());
    std::this_thread::sleep_for(settle);
    const double before = cpuSeconds(companion->pid());
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(measured);
    const double spent = cpuSeconds(companion->pid()) - before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    if (companion->hasEnded()) throw std::runtime_error("the companion ended: " + companion->output());
    return 100 * spent / wall;
}

} // namespace

int main(int argc, char** argv) {
    const tarvo::bench::BenchFlags flags(argc, argv, usage,
                                         {{"--seconds", "60"}, {"--settle", "40"}, {"--companion", TARVO_COMPANION_EXECUTABLE}});
    const std::chrono::seconds measured(flags.count("--seconds", 1));
    const std::chrono::seconds settle(flags.count("--settle", 0));
    const std::string companion = flags.text("--companion");

    const double headless = idleShare(companion, "", "", settle, measured);
    std::cout << "headless (no display, no session bus): " << headless << " % of a core\n";

    auto desktop = tarvo::bench::desktopOrExit();
    const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const tarvo::testing::StandInTrayHost tray(bus);
    const tarvo::testing::StandInNotificationService notices(bus);
    const double withFace = idleShare(companion, desktop->display(), bus, settle, measured);
    std::cout << "on a desktop with the tray and notices: " << withFace << " % of a core (" << withFace / headless
              << " times headless)\n";
    return 0;
}
