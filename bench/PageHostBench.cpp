// Times the page host on the real browser: from nothing to a served page that answers a
// script, one script's round trip, and the memory the browser's processes hold meanwhile.
//
//   build/bench/page_host_bench [--starts N] [--calls N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "BenchFlags.h"
#include "ProcessTree.h"
#include "Platform/Chromium/ChromiumPageHost.h"
#include "Platform/Process/ProcFile.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"

namespace {

using namespace std::chrono_literals;
using tarvo::ChromiumPageHost;
using tarvo::RunLoop;
using tarvo::Task;
using tarvo::bench::processTree;
using tarvo::bench::pssKilobytes;
using Clock = std::chrono::steady_clock;

// One limit applied separately to each navigate and each evaluate, not to a whole run.
constexpr auto patience = 60s;
const std::string address = "https://web.whatsapp.com/";
// The id=app element's text is what firstUsablePage checks, and the title is what each round trip
// reads back.
const std::string page = "<title>chats</title><div id=app>ready</div>";

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the upper middle for an even count: with 4 values, index 4/2 = 2 picks the third smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The index is share times count, rounded down and capped at the last element: with 1000 values
// and 0.99, index 990 is the 991st smallest.
double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
}

// Finishes only once the served page both loads and answers a script with "ready", so a page that
// loads without running its script counts as a failure.
Task<void> firstUsablePage(ChromiumPageHost* host) {
    co_await host->navigate(address, patience);
    const auto text = co_await host->evaluate("document.getElementById('app').textContent", patience);
    if (text != "ready") {
        throw std::runtime_error("the served page did not answer");
    }
}

Task<std::vector<double>> roundTrips(ChromiumPageHost* host, int calls) {
    std::vector<double> times;
    for (int i = 0; i < calls; ++i) {
        const auto start = Clock::now();
        const auto title = co_await host->evaluate("document.title", patience);
        // A missing answer throws instead of being timed.
        if (!title) throw std::runtime_error("no title");
        times.push_back(millisecondsSince(start));
    }
    co_return times;
}

// The browser names each helper's kind in its command line, which the helper may have
// rewritten as one line: "--type=renderer", "--type=utility --utility-sub-type=...".
std::string processKind(pid_t process) {
    // Arguments in cmdline are separated by NUL bytes, or by spaces once rewritten, so a value
    // ends at whichever comes first; if neither follows, find_first_of gives npos and substr takes
    // the rest of the line.
    const std::string line = tarvo::ProcFile::text("/proc/" + std::to_string(process) + "/cmdline");
    auto option = [&](const std::string& name) {
        const auto at = line.find(name);
        if (at == std::string::npos) return std::string();
        const auto from = at + name.size();
        return line.substr(from, line.find_first_of(std::string(" \0", 2), from) - from);
    };
    const std::string kind = option("--type=");
    // A process with no --type= option is taken as the browser's main process.
    if (kind.empty()) return "browser";
    const std::string subType = option("--utility-sub-type=");
    // For example, "--type=utility" followed by "--utility-sub-type=x" yields "utility (x)".
    return subType.empty() ? kind : kind + " (" + subType + ")";
}

} // namespace

int main(int argc, char** argv) {
    const tarvo::bench::BenchFlags flags(argc, argv, "page_host_bench [--starts N] [--calls N]",
                                         {{"--starts", "5"}, {"--calls", "1000"}});
    const int starts = flags.count("--starts", 1);
    const int calls = flags.count("--calls", 1);
    RunLoop loop;

    std::vector<double> startTimes;
    for (int i = 0; i < starts; ++i) {
        // Each start gets a fresh profile folder and a new host, so no state carries over from an
        // earlier start; the folder and host are destroyed at the end of each round.
        tarvo::testing::TemporaryFolder profile;
        ChromiumPageHost host(profile.path());
        host.serve(address, {.body = page});
        // The clock starts only after the host is built and the page is registered, so the time
        // covers just what firstUsablePage awaits.
        const auto start = Clock::now();
        tarvo::runUntilDone(loop, firstUsablePage(&host));
        startTimes.push_back(millisecondsSince(start));
    }

    // A separate host, started once untimed, serves both the round trips and the memory reading,
    // so memory is measured after those round trips have run.
    tarvo::testing::TemporaryFolder profile;
    ChromiumPageHost host(profile.path());
    host.serve(address, {.body = page});
    tarvo::runUntilDone(loop, firstUsablePage(&host));
    const std::vector<double> times = tarvo::runUntilDone(loop, roundTrips(&host, calls));
    // value() throws if the host reports no browser process.
    const std::vector<pid_t> tree = processTree(host.browserProcess().value());
    long pss = 0;
    // std::map keeps the kinds sorted by name, which sets the order of the per-kind rows.
    std::map<std::string, long> pssByKind;
    for (const pid_t process : tree) {
        const long kilobytes = pssKilobytes(process);
        pss += kilobytes;
        pssByKind[processKind(process)] += kilobytes;
    }

    // The output is a Markdown table: one header row, then one row per measure.
    std::cout << fmt::format("| measure | value |\n|---|---|\n");
    std::cout << fmt::format("| start to first usable page (median of {}, fresh profile) | {:.0f} ms |\n", starts,
                             median(startTimes));
    std::cout << fmt::format("| evaluate round trip (median of {}) | {:.3f} ms |\n", calls, median(times));
    std::cout << fmt::format("| evaluate round trip, 99th percentile | {:.3f} ms |\n", percentile(times, 0.99));
    std::cout << fmt::format("| PSS of the browser's {} processes | {:.1f} MiB |\n", tree.size(), pss / 1024.0);
    for (const auto& [kind, kilobytes] : pssByKind) {
        std::cout << fmt::format("| PSS of {} | {:.1f} MiB |\n", kind, kilobytes / 1024.0);
    }
}
