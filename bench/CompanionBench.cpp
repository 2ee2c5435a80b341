// What the running companion costs the computer: runs the companion program against the
// stand-in service program, in a home of its own whose Messages database (generated, indexed as
// the Messages app indexes it, in WAL mode, at the default path) holds many messages, and
// measures it from /proc while nothing happens and while a writer in another process adds one
// message a second:
//
//   build/bench/companion_bench [--phases whatsapp,messages] [--whatsapp-minutes 10]
//                               [--messages 1000000,10000] [--minutes 10] [--warmup-seconds 30]
//                               [--companion PATH] [--stand-in-service PATH]
//
// (the last two run other builds of the programs than the ones built beside the bench, to compare
// them).
//
// The WhatsApp phase serves the fixture chat app on loopback as the WhatsApp page, linked. For
// the given minutes each: the companion with WhatsApp switched off beside a browser of the bench's
// own showing the same page (the page's own timers cost CPU: only the difference is the
// program's), then the companion hosting the page with nothing new, then a message delivered
// into the page and a relay job for it handed out each minute. It reads the CPU of the companion
// and of the browser's process tree, the tree's PSS, each message's time from the page to the
// service and each job's from its claim to its words in the page, and prints them beside their
// goals. Without the browser installed it is skipped.
//
// For each database size: the start-up (generation left out), then an idle phase with no new
// rows, then a busy phase with the writer; for each phase the CPU time of the companion (user +
// system, all its threads), its wake-ups (voluntary context switches of its threads), the
// requests that reached the service, its peak and final resident memory, and in the busy phase
// the delay from each row's commit to its arrival at the service. Then a restart: 3,000 messages
// of the last hour handed over, the companion stopped and started again while the writer adds a
// message a second for a minute; the posts the new program repeats, its first heartbeat, and the
// delay of each new message. The bench reruns itself as the writer:
//
//   companion_bench --writer DATABASE --seconds S [--prefix P]
//   companion_bench --hour DATABASE --count N
//
// The first adds a message dated now every second for S seconds and prints, after each commit,
// the message's guid and the steady clock in microseconds; the second adds N messages dated over
// the last N seconds in one transaction.
//
// Stopped by SIGINT, SIGTERM or SIGHUP, or when one of its programs ends before its time, it ends
// the programs and removes its folder before it exits; a second signal ends it at once.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>
#include <unistd.h>

#include "BenchFlags.h"
#include "GeneratedMessages.h"
#include "Platform/Chromium/DevToolsPipe.h"
#include "ProcessTree.h"
#include "Support/ChatAppServer.h"
#include "Support/AccessTokens.h"
#include "Support/MessagesDatabaseFixture.h"
#include "Support/RunningProgram.h"
#include "Support/ServiceRecord.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/Clock.h"
#include "TarvoBase/Json.h"
#include "TarvoCore/Messages/ChatDatabase/ChatDatabase.h"
#include "TarvoCore/Messages/ChatDatabase/SqliteConnection.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarvo::Json;
using tarvo::SystemClock;
using tarvo::testing::MessagesDatabaseFixture;
using tarvo::testing::RunningProgram;
using tarvo::testing::ServiceRecord;
using tarvo::testing::TemporaryFolder;
using Seconds = std::chrono::duration<double>;

constexpr const char* usage =
    "companion_bench [--phases whatsapp,messages] [--whatsapp-minutes 10] [--messages 1000000,10000] [--minutes 10] "
    "[--warmup-seconds 30] [--companion PATH] [--stand-in-service PATH]\n"
    "       companion_bench --writer DATABASE --seconds S [--prefix P]\n"
    "       companion_bench --hour DATABASE --count N";

// The first SIGINT, SIGTERM or SIGHUP, which every wait looks at.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void noteStop(int number) { stopSignal = number; }

void catchStops() {
    struct sigaction action {};
    action.sa_handler = noteStop;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

struct Stopped : std::runtime_error {
    explicit Stopped(int number)
        : std::runtime_error(fmt::format("stopped by signal {}", number)), signal(number) {}
    int signal;
};

// The last `count` lines of a program's output.
std::string lastLines(const std::string& output, int count) {
    std::size_t from = output.size();
    for (int seen = 0; from > 0 && seen <= count;) {
        if (output[--from] == '\n') ++seen;
    }
    return output.substr(from == 0 ? 0 : from + 1);
}

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::int64_t steadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(SystemClock().now().time_since_epoch()).count();
}

// The value of a "Name:   123 kB" line of a /proc status file, or 0.
std::int64_t statusField(const fs::path& status, const std::string& name) {
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(name + ":")) return std::stoll(line.substr(name.size() + 1));
    }
    return 0;
}

// What the process has cost so far, read from /proc.
struct Reading {
    double cpuSeconds = 0;
    std::int64_t wakeUps = 0;
    std::int64_t peakKiB = 0;
    std::int64_t residentKiB = 0;
    std::int64_t threads = 0;
    SystemClock::Instant at = {};
};

// User and system time of the process, and of the children it has reaped, in seconds; 0 when it
// has gone.
struct ProcessTimes {
    double own = 0;
    double reaped = 0;
};

ProcessTimes processTimes(pid_t pid) {
    const std::string stat = fileText(fmt::format("/proc/{}/stat", pid));
    if (stat.empty()) return {};
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> field;
    for (std::string one; fields >> one;) field.push_back(one);
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    // utime, stime, cutime and cstime are fields 14 to 17 of the whole line.
    return {(std::stod(field.at(11)) + std::stod(field.at(12))) / tick,
            (std::stod(field.at(13)) + std::stod(field.at(14))) / tick};
}

// User and system time of every thread the process had, dead ones included, in seconds.
double cpuSeconds(pid_t pid) { return processTimes(pid).own; }

// A thread goes to sleep of its own accord once per wake-up; the threads alive now are counted.
std::int64_t wakeUps(pid_t pid, std::int64_t& threads) {
    std::int64_t total = 0;
    threads = 0;
    std::error_code gone;
    for (const auto& task : fs::directory_iterator(fmt::format("/proc/{}/task", pid), gone)) {
        total += statusField(task.path() / "status", "voluntary_ctxt_switches");
        ++threads;
    }
    return total;
}

Reading read(pid_t pid) {
    Reading reading;
    reading.at = SystemClock().now();
    reading.cpuSeconds = cpuSeconds(pid);
    reading.wakeUps = wakeUps(pid, reading.threads);
    const fs::path status = fmt::format("/proc/{}/status", pid);
    reading.peakKiB = statusField(status, "VmHWM");
    reading.residentKiB = statusField(status, "VmRSS");
    return reading;
}

// Starts the peak resident memory over at the present one.
void resetPeak(pid_t pid) { std::ofstream(fmt::format("/proc/{}/clear_refs", pid)) << "5"; }

struct Phase {
    std::string name;
    Reading start = {};
    Reading end = {};
    std::vector<double> delays = {}; // seconds from commit to arrival, of the rows that arrived
    int written = 0;
    std::int64_t requests = 0; // that reached the service
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::string row(int messages, const Phase& phase) {
    const double wall = Seconds(phase.end.at - phase.start.at).count();
    const double cpu = phase.end.cpuSeconds - phase.start.cpuSeconds;
    const double minutes = wall / 60;
    std::string delay = "–";
    if (phase.written > 0) {
        const double worst = phase.delays.empty() ? 0 : *std::max_element(phase.delays.begin(), phase.delays.end());
        delay = fmt::format("{:.2f} / {:.2f} s ({} of {} arrived)", median(phase.delays), worst, phase.delays.size(),
                            phase.written);
    }
    return fmt::format("| {:>9} | {:<8} | {:>5.0f} s | {:>7.2f} s | {:>7.3f} % | {:>8.0f} | {:>6.1f} | {:>7.1f} MiB | "
                       "{:>7.1f} MiB | {} |",
                       messages, phase.name, wall, cpu, 100 * cpu / wall,
                       static_cast<double>(phase.end.wakeUps - phase.start.wakeUps) / minutes,
                       static_cast<double>(phase.requests) / minutes,
                       static_cast<double>(phase.end.peakKiB) / 1024,
                       static_cast<double>(phase.end.residentKiB) / 1024, delay);
}

// A new message should be at the service this soon after its commit: the live reading runs
// every 5 seconds.
constexpr double lateSeconds = 6;

// The companion asks the service to hold a poll for the operator up to 25 seconds.
constexpr int operatorPollHoldMs = 25000;

// A computer of the companion's own: a home with the settings that point it at the stand-in
// service, a token pair in its secret store, and the Messages database where it looks for it.
class Computer {
public:
    struct Programs {
        std::string companion;
        std::string service;
    };

    Computer(int messages, Programs programs)
        : programs_(std::move(programs)), record_(home_ / "service-record.jsonl") {
        for (const char* folder : {"tmp", "run", "cache", "state", "Library/Messages"}) {
            fs::create_directories(home_ / folder);
        }
        fs::permissions(home_ / "run", fs::perms::owner_all);
        // Held open for the whole run, as the Messages app holds its database.
        app_.emplace(databasePath());
        fmt::print("generating {} messages\n", messages);
        const auto start = SystemClock().now();
        tarvo::bench::GeneratedMessages::fill(*app_, messages);
        fmt::print("generated {} messages in {:.0f} s: {:.0f} MiB\n", messages,
                   Seconds(SystemClock().now() - start).count(),
                   static_cast<double>(fs::file_size(databasePath())) / (1 << 20));
        check();
    }

    // A companion that logs out as the user does leaves nothing of its own behind.
    ~Computer() {
        if (!companion_ || companion_->hasEnded()) return;
        companion_->signal(SIGTERM);
        const auto deadline = SystemClock().now() + 10s;
        while (!companion_->hasEnded() && SystemClock().now() < deadline) std::this_thread::sleep_for(50ms);
    }

    Computer(const Computer&) = delete;
    Computer& operator=(const Computer&) = delete;

    // Throws when the bench was told to stop or one of its programs ended.
    void check() const {
        if (stopSignal != 0) throw Stopped(stopSignal);
        if (service_ && service_->hasEnded()) {
            throw std::runtime_error("the stand-in service ended:\n" + lastLines(service_->output(), 20));
        }
        if (companion_ && companion_->hasEnded()) {
            throw std::runtime_error("the companion ended:\n" + lastLines(companion_->output(), 20));
        }
    }

    void pause(Seconds length) const {
        const auto until = SystemClock().now() + std::chrono::duration_cast<SystemClock::Duration>(length);
        for (check(); SystemClock().now() < until; check()) {
            std::this_thread::sleep_until(std::min(until, SystemClock().now() + SystemClock::Duration(100ms)));
        }
    }

    // Waits for a writer of this computer to finish; throws when it failed.
    void finish(RunningProgram& writer) const {
        for (check(); !writer.hasEnded(); check()) std::this_thread::sleep_for(100ms);
        if (writer.exitStatus() != 0) throw std::runtime_error("the writer failed: " + writer.output());
    }

    // Waits, up to `longest`, until what the service received `holds`.
    bool waitUntil(const std::function<bool(const ServiceRecord&)>& holds, std::chrono::seconds longest) const {
        return record_.waitUntil(
            [&](const ServiceRecord& seen) {
                check();
                return holds(seen);
            },
            longest);
    }

    fs::path databasePath() const { return home_ / "Library/Messages/chat.db"; }
    const ServiceRecord& record() const { return record_; }

    // The service holds an operator poll open for as long as the companion lets it while it has
    // nothing for the Mac to do; the stand-in's own short hold would have the companion poll
    // sixteen times as often.
    void startService() {
        const fs::path script = home_ / "service-script.json";
        writeFile(script, Json{{"answers", Json::array({Json{{"method", "POST"},
                                                             {"path", "/v1/mac/operator/next"},
                                                             {"delayMs", operatorPollHoldMs}}})}}
                              .dump());
        service_.emplace(programs_.service,
                         std::vector<std::string>{"--record", record_.path().string(), "--script", script.string()},
                         std::map<std::string, std::string>{});
        if (!service_->waitFor("\n")) throw std::runtime_error("the stand-in service did not start: " + service_->output());
        servicePort_ = std::stoi(service_->output().substr(0, service_->output().find('\n')));
        writeSettings(Json::object());
        const fs::path secrets = home_ / "data/com.tarvo.companion/secrets.json";
        writeFile(secrets, Json{{"accessToken", tarvo::testing::accessTokenExpiringAt(4'000'000'000.0)},
                                {"refreshToken", "refresh-bench"}}
                               .dump());
        fs::permissions(secrets, fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(secrets.parent_path(), fs::perms::owner_all);
    }

    // The settings that point the companion at the stand-in service, with `more`; read at its start.
    void writeSettings(const Json& more) const {
        const std::string url = "http://127.0.0.1:" + std::to_string(servicePort_);
        Json settings{{"TarvoBaseURL", url}, {"TarvoApiURL", url}, {"TarvoDeviceId", "device-bench"}};
        settings.update(more);
        writeFile(home_ / "config/tarvo/settings.json", settings.dump());
    }

    int servicePort() const { return servicePort_; }
    const fs::path& home() const { return home_.path(); }

    RunningProgram& startCompanion() {
        companion_.emplace(programs_.companion, std::vector<std::string>{},
                           std::map<std::string, std::string>{{"HOME", home_.path().string()},
                                                              {"XDG_CONFIG_HOME", (home_ / "config").string()},
                                                              {"XDG_DATA_HOME", (home_ / "data").string()},
                                                              {"XDG_CACHE_HOME", (home_ / "cache").string()},
                                                              {"XDG_STATE_HOME", (home_ / "state").string()},
                                                              {"XDG_RUNTIME_DIR", (home_ / "run").string()},
                                                              {"TMPDIR", (home_ / "tmp").string()}});
        return *companion_;
    }

    // Stops the companion as the user's logging out does, and starts it again.
    RunningProgram& restartCompanion() {
        companion_->signal(SIGTERM);
        const int status = companion_->exitStatus();
        if (status != 0) throw std::runtime_error("the companion stopped with status " + std::to_string(status));
        companion_.reset();
        return startCompanion();
    }

    // Stops both programs; answers the companion's exit status and its output.
    std::pair<int, std::string> stop() {
        companion_->signal(SIGTERM);
        const int status = companion_->exitStatus();
        service_->signal(SIGTERM);
        service_->exitStatus();
        return {status, companion_->output()};
    }

private:
    Programs programs_;
    TemporaryFolder home_;
    ServiceRecord record_;
    std::optional<MessagesDatabaseFixture> app_;
    std::optional<RunningProgram> service_;
    std::optional<RunningProgram> companion_;
    int servicePort_ = 0;
};

// Arrival at the service of every message ingested, by guid.
std::map<std::string, std::int64_t> arrivals(const ServiceRecord& record) {
    std::map<std::string, std::int64_t> arrived;
    for (const Json& request : record.requests("POST", "/v1/ingest")) {
        arrived.emplace(request["body"].value("externalMessageId", ""), request["arrivedAtMicros"].get<std::int64_t>());
    }
    return arrived;
}

// The requests that arrived at the service within the phase.
std::int64_t requestsWithin(const ServiceRecord& record, const Phase& phase) {
    const auto micros = [](SystemClock::Instant at) {
        return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
    };
    const std::vector<Json> requests = record.requests();
    return std::count_if(requests.begin(), requests.end(), [&](const Json& request) {
        const std::int64_t arrived = request["arrivedAtMicros"].get<std::int64_t>();
        return arrived >= micros(phase.start.at) && arrived < micros(phase.end.at);
    });
}

// The writer's lines: guid and commit time.
std::map<std::string, std::int64_t> commits(const std::string& output) {
    std::map<std::string, std::int64_t> committed;
    std::istringstream lines(output);
    for (std::string guid, micros; lines >> guid >> micros;) committed[guid] = std::stoll(micros);
    return committed;
}

// Waits, up to `longest`, for every message of `committed` to reach the service.
void waitForArrivals(const Computer& computer, const std::map<std::string, std::int64_t>& committed,
                     std::chrono::seconds longest) {
    computer.waitUntil(
        [&](const ServiceRecord& seen) {
            const auto arrived = arrivals(seen);
            return std::all_of(committed.begin(), committed.end(),
                               [&](const auto& commit) { return arrived.contains(commit.first); });
        },
        longest);
}

// A start after the last hour's messages were handed over: how many posts the new program
// repeats, when its first heartbeat leaves, and how long each message written in its first
// minute takes to reach the service.
struct Restart {
    int handedOver = 0;
    int repeated = 0;
    double firstHeartbeatSeconds = -1;
    std::vector<double> delays = {};
    int written = 0;
};

constexpr int restartHour = 3000;
constexpr int restartWriterSeconds = 60;

std::string restartRow(int messages, const Restart& restart) {
    const double worst = restart.delays.empty() ? 0 : *std::max_element(restart.delays.begin(), restart.delays.end());
    return fmt::format("| {:>9} | {} of {} | {:.1f} s | {:.2f} / {:.2f} s ({} of {} arrived) |", messages,
                       restart.repeated, restart.handedOver, restart.firstHeartbeatSeconds, median(restart.delays),
                       worst, restart.delays.size(), restart.written);
}

// The delays from each commit of `committed` to its arrival among `arrived`.
std::vector<double> delaysOf(const std::map<std::string, std::int64_t>& committed,
                             const std::map<std::string, std::int64_t>& arrived, const char* phase,
                             std::int64_t phaseStart) {
    std::vector<double> delays;
    for (const auto& [guid, at] : committed) {
        const auto found = arrived.find(guid);
        if (found == arrived.end()) continue;
        const double delay = static_cast<double>(found->second - at) / 1e6;
        delays.push_back(delay);
        if (delay > lateSeconds) {
            fmt::print("  {} committed {:.0f} s into the {} phase arrived {:.2f} s later\n", guid,
                       static_cast<double>(at - phaseStart) / 1e6, phase, delay);
        }
    }
    return delays;
}

Restart measureRestart(Computer& computer, const std::string& self) {
    fmt::print("restart: {} messages of the last hour handed over, then a restart while a message a second is "
               "written for {} s\n",
               restartHour, restartWriterSeconds);
    RunningProgram hour(self, {"--hour", computer.databasePath().string(), "--count", std::to_string(restartHour)}, {});
    computer.finish(hour);
    computer.waitUntil(
        [&](const ServiceRecord& record) {
            const auto arrived = arrivals(record);
            return std::count_if(arrived.begin(), arrived.end(),
                                 [](const auto& arrival) { return arrival.first.starts_with("HOUR-"); }) == restartHour;
        },
        900s);
    Restart restart;
    const std::map<std::string, std::int64_t> before = arrivals(computer.record());
    restart.handedOver = static_cast<int>(before.size());
    const std::size_t firstRequest = computer.record().requests().size();

    computer.restartCompanion();
    const std::int64_t startedAt = steadyMicros();
    RunningProgram writer(self,
                          {"--writer", computer.databasePath().string(), "--seconds",
                           std::to_string(restartWriterSeconds), "--prefix", "RESTART"},
                          {});
    computer.finish(writer);
    const auto committed = commits(writer.output());
    restart.written = static_cast<int>(committed.size());
    waitForArrivals(computer, committed, 60s);

    const std::vector<Json> requests = computer.record().requests();
    for (std::size_t i = firstRequest; i < requests.size(); ++i) {
        const Json& request = requests[i];
        if (request["method"] != "POST") continue;
        if (request["path"] == "/v1/relay/heartbeat" && restart.firstHeartbeatSeconds < 0) {
            restart.firstHeartbeatSeconds =
                static_cast<double>(request["arrivedAtMicros"].get<std::int64_t>() - startedAt) / 1e6;
        }
        if (request["path"] == "/v1/ingest" && before.contains(request["body"].value("externalMessageId", ""))) {
            ++restart.repeated;
        }
    }
    restart.delays = delaysOf(committed, arrivals(computer.record()), "restart", startedAt);
    return restart;
}

std::vector<Phase> measure(int messages, const Computer::Programs& programs, Seconds length, Seconds warmup,
                           const std::string& self, Restart& restart) {
    Computer computer(messages, programs);
    computer.startService();
    RunningProgram& companion = computer.startCompanion();
    const pid_t pid = companion.pid();

    fmt::print("start-up: the companion's first {:.0f} s\n", warmup.count());
    Phase startUp{.name = "start-up", .start = read(pid)};
    computer.pause(warmup);
    startUp.end = read(pid);

    fmt::print("idle: {:.0f} s with no new message\n", length.count());
    resetPeak(pid);
    Phase idle{.name = "idle", .start = read(pid)};
    computer.pause(length);
    idle.end = read(pid);

    const int writerSeconds = static_cast<int>(length.count());
    fmt::print("busy: a new message every second for {} s\n", writerSeconds);
    resetPeak(pid);
    Phase busy{.name = "busy", .start = read(pid)};
    RunningProgram writer(self, {"--writer", computer.databasePath().string(), "--seconds", std::to_string(writerSeconds)},
                          {});
    computer.finish(writer);
    busy.end = read(pid);
    const auto committed = commits(writer.output());
    busy.written = static_cast<int>(committed.size());
    // The last rows are still on their way.
    waitForArrivals(computer, committed, 30s);
    const std::int64_t busyStart = std::chrono::duration_cast<std::chrono::microseconds>(busy.start.at.time_since_epoch()).count();
    busy.delays = delaysOf(committed, arrivals(computer.record()), "busy", busyStart);

    for (Phase* phase : {&startUp, &idle, &busy}) phase->requests = requestsWithin(computer.record(), *phase);
    restart = measureRestart(computer, self);
    const auto [status, output] = computer.stop();
    std::istringstream lines(output);
    int failures = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("fail") != std::string::npos) {
            if (++failures <= 5) fmt::print("  companion: {}\n", line);
        }
    }
    fmt::print("companion at {} messages stopped with status {}; {} log line(s) of failure; {} thread(s)\n", messages,
               status, failures, busy.end.threads);
    return {startUp, idle, busy};
}

// The WhatsApp phase: the fixture chat app on loopback as the WhatsApp page, linked.
namespace whatsapp {

const std::string browser = "/usr/lib/chromium/chromium";
const std::string chatRef = "491700000001@c.us";

// Goals, printed beside the figures.
constexpr double idleGoalPercent = 0.5;
constexpr double messageGoalSeconds = 40;
constexpr double jobGoalSeconds = 6;
constexpr double pssGoalMiB = 450;

// What the companion and the browsers have cost so far. Each process's time is counted once:
// while it lives, or in the parent that reaped it. The browsers are every process below the
// companion (its panel's browser runs whether WhatsApp is on or off) and the bench's own; the
// page's browser is the one showing the WhatsApp page, below the companion or the bench's own.
struct TreeReading {
    SystemClock::Instant at = {};
    double companionSeconds = 0;
    double browserSeconds = 0;
    double pagePssMiB = 0;
    std::size_t pageProcesses = 0;
};

double treeSeconds(const std::vector<pid_t>& tree) {
    double seconds = 0;
    for (const pid_t process : tree) {
        const ProcessTimes times = processTimes(process);
        seconds += times.own + times.reaped;
    }
    return seconds;
}

// The companion's child that hosts the WhatsApp page, by its profile folder.
std::optional<pid_t> pageBrowserOf(pid_t companion) {
    for (const pid_t process : tarvo::bench::processTree(companion)) {
        const std::string line = fileText(fmt::format("/proc/{}/cmdline", process));
        if (line.find("--type=") == std::string::npos && line.find("/whatsapp-web") != std::string::npos) return process;
    }
    return std::nullopt;
}

// `plainBrowser` is the bench's own browser showing the page, when there is one.
TreeReading readTree(pid_t companion, std::optional<pid_t> plainBrowser) {
    TreeReading reading{.at = SystemClock().now()};
    reading.companionSeconds = processTimes(companion).own;
    reading.browserSeconds = treeSeconds(tarvo::bench::processTree(companion)) - reading.companionSeconds;
    if (plainBrowser) reading.browserSeconds += treeSeconds(tarvo::bench::processTree(*plainBrowser));
    const std::optional<pid_t> page = plainBrowser ? plainBrowser : pageBrowserOf(companion);
    if (!page) return reading;
    long pssKiB = 0;
    for (const pid_t process : tarvo::bench::processTree(*page)) {
        pssKiB += tarvo::bench::pssKilobytes(process);
        ++reading.pageProcesses;
    }
    reading.pagePssMiB = static_cast<double>(pssKiB) / 1024;
    return reading;
}

struct Span {
    std::string name;
    TreeReading start = {};
    TreeReading end = {};
    double peakPssMiB = 0;

    double wall() const { return Seconds(end.at - start.at).count(); }
    double companionPercent() const { return 100 * (end.companionSeconds - start.companionSeconds) / wall(); }
    double browserPercent() const { return 100 * (end.browserSeconds - start.browserSeconds) / wall(); }
};

std::string spanRow(const Span& span) {
    return fmt::format("| {:<28} | {:>5.0f} s | {:>7.3f} % | {:>7.3f} % | {:>7.3f} % | {:>2} | {:>6.1f} MiB |",
                       span.name, span.wall(), span.companionPercent(), span.browserPercent(),
                       span.companionPercent() + span.browserPercent(), span.end.pageProcesses, span.peakPssMiB);
}

// The chat app's chats as the bench starts it: two chats with a few messages of the last minutes.
Json chats() {
    const std::int64_t now = std::time(nullptr);
    return Json{{"chats",
                 Json::array({Json{{"ref", chatRef},
                                   {"name", "Ana Lima"},
                                   {"messages", Json::array({Json{{"id", "a1"}, {"t", now - 120}, {"text", "Still on?"}},
                                                             Json{{"id", "a2"},
                                                                  {"t", now - 60},
                                                                  {"text", "Yes, at eight"},
                                                                  {"fromMe", true}}})}},
                              Json{{"ref", "491700000002@c.us"},
                                   {"name", "Bea Braun"},
                                   {"messages", Json::array({Json{{"id", "b1"}, {"t", now - 90}, {"text", "Lunch?"}}})}}})}};
}

// Keeps the bench's readings of a span going while it waits: the peak of the tree's memory.
void follow(const Computer& computer, Span& span, pid_t companion, std::optional<pid_t> plainBrowser,
            Seconds length) {
    const auto until = SystemClock().now() + std::chrono::duration_cast<SystemClock::Duration>(length);
    span.start = readTree(companion, plainBrowser);
    span.peakPssMiB = span.start.pagePssMiB;
    while (SystemClock().now() < until) {
        computer.pause(std::min(Seconds(10), Seconds(until - SystemClock().now())));
        span.end = readTree(companion, plainBrowser);
        span.peakPssMiB = std::max(span.peakPssMiB, span.end.pagePssMiB);
    }
}

// The same page in a browser of the bench's own, with the companion's own flags, for the
// companion with WhatsApp switched off to be measured beside.
class PlainBrowser {
public:
    PlainBrowser(const std::string& address, const fs::path& profile) {
        std::vector<std::string> arguments =
            tarvo::DevToolsPipe::browserArguments(profile.string(), ::geteuid() == 0, {}, std::nullopt);
        std::erase(arguments, std::string("--remote-debugging-pipe"));
        std::replace(arguments.begin(), arguments.end(), std::string("about:blank"), address);
        program_.emplace(browser, arguments, std::map<std::string, std::string>{{"HOME", profile.string()}});
    }

    ~PlainBrowser() {
        program_->signal(SIGTERM);
        program_->exitStatus();
    }

    PlainBrowser(const PlainBrowser&) = delete;
    PlainBrowser& operator=(const PlainBrowser&) = delete;

    pid_t pid() const { return program_->pid(); }

private:
    std::optional<RunningProgram> program_;
};

// Seconds from each `reached` to its `arrived`, of those that arrived.
std::vector<double> delays(const std::map<std::string, std::int64_t>& reached,
                           const std::map<std::string, std::int64_t>& arrived, const char* what, double goal) {
    std::vector<double> found;
    for (const auto& [id, at] : reached) {
        const auto arrival = arrived.find(id);
        if (arrival == arrived.end()) continue;
        found.push_back(static_cast<double>(arrival->second - at) / 1e6);
        if (found.back() > goal) fmt::print("  {} {} took {:.2f} s\n", what, id, found.back());
    }
    return found;
}

std::string delayRow(const char* what, const std::vector<double>& found, std::size_t expected, double goal) {
    const double worst = found.empty() ? 0 : *std::max_element(found.begin(), found.end());
    return fmt::format("| {} | {:.2f} / {:.2f} s | {} of {} | every one ≤ {:.0f} s: {} |", what, median(found), worst,
                       found.size(), expected, goal,
                       found.size() == expected && worst <= goal ? "met" : "missed");
}

// When each job was handed out, by id.
std::map<std::string, std::int64_t> claims(const ServiceRecord& record) {
    std::map<std::string, std::int64_t> claimed;
    for (const Json& request : record.requests("POST", "/v1/relay/jobs/claim")) {
        for (const Json& job : request["answer"].value("jobs", Json::array())) {
            claimed.emplace(job.value("id", ""), request["arrivedAtMicros"].get<std::int64_t>());
        }
    }
    return claimed;
}

struct Busy {
    Span span;
    std::map<std::string, std::int64_t> delivered = {};   // message id → when handed to the page
    std::map<std::string, std::int64_t> claimed = {};     // job id → claim
    std::map<std::string, std::int64_t> inThePage = {};   // job id → when its words were in the page
    std::map<std::string, std::int64_t> atService = {};   // message id → ingest
    int minutes = 0;
};

void addJob(const Computer& computer, int minute) {
    httplib::Client service("127.0.0.1", computer.servicePort());
    const Json job{{"id", fmt::format("bench-job-{}", minute)}, {"channelKind", "whatsapp"},
                   {"threadId", "thread-bench"},                 {"conversationRef", chatRef},
                   {"body", fmt::format("Bench reply {}", minute)}, {"waitingSeconds", 1},
                   {"attempts", 0}};
    const auto answer = service.Post("/stand-in/relay-jobs", job.dump(), "application/json");
    if (!answer || answer->status != 200) throw std::runtime_error("the stand-in service took no job");
}

// The words the page saw sent, stamped when the bench first saw them; `seen` counts the record read.
void noteSent(const tarvo::testing::ChatAppServer& page, std::size_t& seen, Busy& busy) {
    const std::vector<Json> record = page.record();
    for (; seen < record.size(); ++seen) {
        const Json& event = record[seen];
        if (event.value("type", "") != "sent") continue;
        const std::string text = event.value("text", "");
        if (!text.starts_with("Bench reply ")) continue;
        busy.inThePage.emplace("bench-job-" + text.substr(12), steadyMicros());
    }
}

Busy measureBusy(const Computer& computer, tarvo::testing::ChatAppServer& page, pid_t companion, Seconds length) {
    Busy busy{.span = {.name = "message + job a minute, on"}};
    busy.minutes = std::max(1, static_cast<int>(length.count() / 60));
    busy.span.start = readTree(companion, std::nullopt);
    busy.span.peakPssMiB = busy.span.start.pagePssMiB;
    const auto start = SystemClock().now();
    std::size_t seen = page.record().size();
    const auto at = [&](double seconds) {
        return start + std::chrono::duration_cast<SystemClock::Duration>(Seconds(seconds));
    };
    auto nextReading = at(10);
    for (int minute = 0; minute < busy.minutes; ++minute) {
        const std::string id = fmt::format("bench-{}", minute);
        busy.delivered[id] = steadyMicros();
        page.deliver(chatRef, Json{{"id", id}, {"t", std::time(nullptr)}, {"text", fmt::format("Bench message {}", minute)}});
        bool jobAdded = false;
        while (SystemClock().now() < at(60.0 * (minute + 1))) {
            computer.pause(100ms);
            noteSent(page, seen, busy);
            if (!jobAdded && SystemClock().now() >= at(60.0 * minute + 30)) {
                addJob(computer, minute);
                jobAdded = true;
            }
            if (SystemClock().now() >= nextReading) {
                busy.span.end = readTree(companion, std::nullopt);
                busy.span.peakPssMiB = std::max(busy.span.peakPssMiB, busy.span.end.pagePssMiB);
                nextReading += std::chrono::duration_cast<SystemClock::Duration>(Seconds(10));
            }
        }
    }
    busy.span.end = readTree(companion, std::nullopt);
    busy.span.peakPssMiB = std::max(busy.span.peakPssMiB, busy.span.end.pagePssMiB);
    // The last ones are still on their way.
    const auto lateUntil = SystemClock().now() + 60s;
    for (; SystemClock().now() < lateUntil && busy.inThePage.size() < static_cast<std::size_t>(busy.minutes);) {
        computer.pause(100ms);
        noteSent(page, seen, busy);
    }
    computer.waitUntil(
        [&](const ServiceRecord& record) {
            const auto arrived = arrivals(record);
            return std::all_of(busy.delivered.begin(), busy.delivered.end(),
                               [&](const auto& message) { return arrived.contains(message.first); });
        },
        60s);
    busy.atService = arrivals(computer.record());
    busy.claimed = claims(computer.record());
    return busy;
}

void measure(const Computer::Programs& programs, Seconds length, Seconds warmup) {
    if (::access(browser.c_str(), X_OK) != 0) {
        fmt::print("whatsapp: skipped, no browser at {}\n", browser);
        return;
    }
    Computer computer(1000, programs);
    computer.startService();

    fmt::print("whatsapp off: the companion beside a browser of the bench's own on the same page, {:.0f} s after "
               "{:.0f} s\n",
               length.count(), warmup.count());
    Span off{.name = "WhatsApp off, page beside"};
    {
        tarvo::testing::ChatAppServer page(TARVO_CHAT_APP_PAGE, chats());
        page.scan();
        RunningProgram& companion = computer.startCompanion();
        const fs::path profile = computer.home() / "plain-browser";
        fs::create_directories(profile);
        PlainBrowser plain(page.address(), profile);
        computer.pause(warmup);
        if (page.loads() == 0) throw std::runtime_error("the bench's browser did not load the page");
        follow(computer, off, companion.pid(), plain.pid(), length);
    }

    tarvo::testing::ChatAppServer page(TARVO_CHAT_APP_PAGE, chats());
    page.scan();
    computer.writeSettings(Json{{"TarvoWhatsappEnabled", true}, {"TarvoWhatsappWebURL", page.address()}});
    RunningProgram& companion = computer.restartCompanion();
    const pid_t pid = companion.pid();
    fmt::print("whatsapp on: waiting for the page's messages at the service, then {:.0f} s more\n", warmup.count());
    const auto started = SystemClock().now();
    const bool linked = computer.waitUntil(
        [](const ServiceRecord& record) { return arrivals(record).contains("b1"); }, 300s);
    if (!linked) throw std::runtime_error("the page's messages never reached the service");
    fmt::print("whatsapp on: the page's messages at the service {:.1f} s after the start\n",
               Seconds(SystemClock().now() - started).count());
    computer.pause(warmup);

    fmt::print("whatsapp on, nothing new: {:.0f} s\n", length.count());
    Span idle{.name = "WhatsApp on, nothing new"};
    follow(computer, idle, pid, std::nullopt, length);

    fmt::print("whatsapp on: a message and a relay job a minute for {:.0f} s\n", length.count());
    const Busy busy = measureBusy(computer, page, pid, length);
    const auto [status, output] = computer.stop();
    fmt::print("companion stopped with status {}\n", status);

    const std::vector<double> messageDelays = delays(busy.delivered, busy.atService, "message", messageGoalSeconds);
    const std::vector<double> jobDelays = delays(busy.claimed, busy.inThePage, "job", jobGoalSeconds);
    const double added = idle.companionPercent() + idle.browserPercent() - off.companionPercent() - off.browserPercent();
    const double peak = std::max(idle.peakPssMiB, busy.span.peakPssMiB);
    fmt::print("\n| phase | wall | companion | browsers (panel's, page's) | together (of 1 core) | page's browser: "
               "processes | peak PSS |\n");
    fmt::print("|---|---|---|---|---|---|---|\n");
    for (const Span* span : std::vector<const Span*>{&off, &idle, &busy.span}) fmt::print("{}\n", spanRow(*span));
    fmt::print("\n| measure | figure | goal |\n|---|---|---|\n");
    fmt::print("| nothing new: on − off | {:.3f} % of a core | < {:.1f} %: {} |\n", added, idleGoalPercent,
               added < idleGoalPercent ? "met" : "missed");
    fmt::print("| peak PSS of the page's browser, hosted by the companion | {:.1f} MiB | < {:.0f} MiB: {} |\n",
               peak, pssGoalMiB, peak < pssGoalMiB ? "met" : "missed");
    fmt::print("\n| measure | median / worst | arrived | goal |\n|---|---|---|---|\n");
    fmt::print("{}\n", delayRow("message in the page → at the service", messageDelays, busy.delivered.size(),
                                messageGoalSeconds));
    fmt::print("{}\n",
               delayRow("job claimed → its words in the page", jobDelays, static_cast<std::size_t>(busy.minutes),
                        jobGoalSeconds));
}

} // namespace whatsapp

// Adds `count` messages dated over the last `count` seconds, in one transaction: the last hour as
// a program that has just handed it over finds it at its next start.
int writeHour(const std::string& database, int count) {
    auto connection = tarvo::SqliteConnection::open(database, tarvo::SqliteConnection::Mode::readWrite);
    if (!connection) {
        std::fprintf(stderr, "cannot open %s\n", database.c_str());
        return 1;
    }
    connection->execute("pragma busy_timeout = 5000");
    const auto now = SystemClock().date();
    connection->execute("begin immediate");
    for (int i = 1; i <= count; ++i) {
        auto message = connection->prepare(
            "insert into message (guid, text, handle_id, service, date, is_from_me) values (?1, ?2, 1, 'iMessage', ?3, 0)");
        message.bindText(1, fmt::format("HOUR-{}", i));
        message.bindText(2, fmt::format("Message {} of the last hour", i));
        message.bindInt64(3, MessagesDatabaseFixture::nanoseconds(now - std::chrono::seconds(count - i + 1)));
        message.step();
        connection->execute("insert into chat_message_join (chat_id, message_id) values (1, last_insert_rowid())");
    }
    connection->execute("commit");
    return 0;
}

// Adds one message a second, dated now, each in its own transaction, as the Messages app does.
int write(const std::string& database, int seconds, const std::string& prefix) {
    auto connection = tarvo::SqliteConnection::open(database, tarvo::SqliteConnection::Mode::readWrite);
    if (!connection) {
        std::fprintf(stderr, "cannot open %s\n", database.c_str());
        return 1;
    }
    connection->execute("pragma busy_timeout = 5000");
    const SystemClock clock;
    const auto start = clock.now();
    for (int i = 1; i <= seconds; ++i) {
        std::this_thread::sleep_until(start + std::chrono::seconds(i));
        const std::string guid = fmt::format("{}-{}", prefix, i);
        connection->execute("begin immediate");
        auto message = connection->prepare(
            "insert into message (guid, text, handle_id, service, date, is_from_me) values (?1, ?2, 1, 'iMessage', ?3, 0)");
        message.bindText(1, guid);
        message.bindText(2, fmt::format("New message {} of the busy writer", i));
        message.bindInt64(3, MessagesDatabaseFixture::nanoseconds(clock.date()));
        message.step();
        connection->execute("insert into chat_message_join (chat_id, message_id) values (1, last_insert_rowid())");
        connection->execute("commit");
        std::printf("%s %lld\n", guid.c_str(), static_cast<long long>(steadyMicros()));
        std::fflush(stdout);
    }
    return 0;
}

void describeMachine(const char* when) {
    std::string model;
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.starts_with("model name")) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    std::string load = fileText("/proc/loadavg");
    load.erase(load.find_last_not_of('\n') + 1);
    fmt::print("machine {}: {} cores ({}), load average {}\n", when, ::sysconf(_SC_NPROCESSORS_ONLN), model, load);
}

} // namespace

int measureAll(const tarvo::bench::BenchFlags& flags) {
    const std::vector<int> sizes = flags.counts("--messages");
    const Seconds length(flags.number("--minutes") * 60);
    const Seconds warmup(flags.number("--warmup-seconds"));
    const Computer::Programs programs{.companion = flags.text("--companion"), .service = flags.text("--stand-in-service")};
    describeMachine("at the start");
    const std::string phases = flags.text("--phases");
    if (phases.find("whatsapp") != std::string::npos) {
        whatsapp::measure(programs, Seconds(flags.number("--whatsapp-minutes") * 60), warmup);
        describeMachine("after the WhatsApp phase");
    }
    if (phases.find("messages") == std::string::npos) return 0;
    std::vector<std::pair<int, Phase>> table;
    std::vector<std::pair<int, Restart>> restarts;
    for (const int messages : sizes) {
        Restart restart;
        for (Phase& phase :
             measure(messages, programs, length, warmup, fs::read_symlink("/proc/self/exe").string(), restart)) {
            fmt::print("{}\n", row(messages, phase));
            table.emplace_back(messages, std::move(phase));
        }
        fmt::print("{}\n", restartRow(messages, restart));
        restarts.emplace_back(messages, std::move(restart));
    }
    describeMachine("at the end");
    fmt::print("\n| messages  | phase    |  wall   | CPU (u+s) | of 1 core | wake-ups/min | requests/min | peak RSS    | "
               "final RSS   | commit → service, median / worst |\n");
    fmt::print("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& [messages, phase] : table) fmt::print("{}\n", row(messages, phase));
    fmt::print("\n| messages  | posts repeated after the restart | first heartbeat after the start | "
               "commit → service in the first minute, median / worst |\n");
    fmt::print("|---|---|---|---|\n");
    for (const auto& [messages, restart] : restarts) fmt::print("{}\n", restartRow(messages, restart));
    return 0;
}

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const tarvo::bench::BenchFlags flags(argc, argv, usage,
                                         {{"--messages", "1000000,10000"},
                                          {"--minutes", "10"},
                                          {"--phases", "whatsapp,messages"},
                                          {"--whatsapp-minutes", "10"},
                                          {"--warmup-seconds", "30"},
                                          {"--companion", TARVO_COMPANION_EXECUTABLE},
                                          {"--stand-in-service", TARVO_STAND_IN_SERVICE_EXECUTABLE},
                                          {"--writer", std::nullopt},
                                          {"--seconds", std::nullopt},
                                          {"--prefix", "BENCH"},
                                          {"--hour", std::nullopt},
                                          {"--count", std::nullopt}});
    if (flags.has("--writer")) return write(flags.text("--writer"), flags.count("--seconds", 1), flags.text("--prefix"));
    if (flags.has("--hour")) return writeHour(flags.text("--hour"), flags.count("--count", 1));

    catchStops();
    try {
        return measureAll(flags);
    } catch (const Stopped& stopped) {
        fmt::print(stderr, "companion_bench: {}; its programs are ended and its folder is removed\n", stopped.what());
        return 128 + stopped.signal;
    } catch (const std::exception& failure) {
        fmt::print(stderr, "companion_bench: {}\n", failure.what());
        return 1;
    }
}
