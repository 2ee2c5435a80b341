// Times the service client's HTTP transport against the curl command-line tool on the loopback
// fake service, and one request's time beside many held ones; then the memory held by answers of
// 80 MiB sent in chunks with no length, refused past the 64 MiB cap, R times one after the other
// and twice two at once. First, the memory of uploading a file of M MiB (24 unless told; 0 for
// none) U times (see AttachmentUpload.h).
//
//   build/bench/http_transport_bench [--requests N] [--held H] [--refusals R] [--upload-mib M] [--uploads U]

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>

#include "AttachmentUpload.h"
#include "BenchFlags.h"
#include "Platform/Curl/CurlHttpTransport.h"
#include "Support/FakeService.h"
#include "Support/UnmeasuredAnswer.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"

// The environment handed unchanged to each curl child, so that posix_spawnp looks for curl on this
// process's PATH.
extern char** environ;

namespace {

using tarvo::HttpTransport;
using tarvo::RunLoop;
using tarvo::Task;
using tarvo::testing::FakeService;
using tarvo::testing::Gate;
using tarvo::testing::RecordedRequest;
using tarvo::testing::ScriptedAnswer;
using Clock = std::chrono::steady_clock;

// How many heartbeats each median is taken over; with 50 the median reported is the element at
// index 25, the upper of the middle two.
constexpr int heartbeatSamples = 50;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Spawns curl and waits for it, so each call's time includes the process's start-up; it throws
// when the spawn or the wait fails, when curl ends by a signal, or when it exits with a non-zero
// status.
void runCurl(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // posix_spawnp takes char* const[]; the pointers stay valid because `arguments` outlives the
    // call, and the array ends with the null the call requires.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = 0;
    if (posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the curl command-line tool failed");
    }
}

// Each request is awaited before the next is sent, so `count` requests cost `count` round trips
// one after the other; any status other than 200 throws and ends the run.
Task<void> sequential(std::shared_ptr<HttpTransport> transport, std::string url, int count) {
    for (int i = 0; i < count; ++i) {
        HttpTransport::Request request{"GET", url, {}, {}};
        const HttpTransport::Response response = co_await transport->perform(std::move(request));
        if (response.status != 200) throw std::runtime_error("the service answered " + std::to_string(response.status));
    }
}

// Counts a completion without looking at the status; main drives the loop until `answered` reaches
// the number of polls spawned, so the counter outlives every coroutine that points at it.
Task<void> poll(std::shared_ptr<HttpTransport> transport, std::string url, int* answered) {
    HttpTransport::Request request{"GET", url, {}, {}};
    co_await transport->perform(std::move(request));
    ++*answered;
}

// Each heartbeat runs the loop until it is done, so any held polls spawned earlier share that
// loop; nth_element puts the 26th smallest time at index 25 without sorting the rest.
double medianHeartbeatMilliseconds(RunLoop& loop, std::shared_ptr<HttpTransport> transport, const std::string& url) {
    std::vector<double> samples;
    for (int i = 0; i < heartbeatSamples; ++i) {
        HttpTransport::Request heartbeat{"POST", url, {{"content-type", "application/json"}}, std::string("{}")};
        const auto start = Clock::now();
        tarvo::runUntilDone(loop, transport->perform(std::move(heartbeat)));
        samples.push_back(1000 * secondsSince(start));
    }
    std::nth_element(samples.begin(), samples.begin() + heartbeatSamples / 2, samples.end());
    return samples[heartbeatSamples / 2];
}

// Reads a line such as "VmRSS:   5120 kB": stoll skips the leading spaces and stops at " kB",
// giving 5120; -1 when no line has the field.
long long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return std::stoll(line.substr(field.size() + 1));
    }
    return -1;
}

// Only HttpTransport::Failure is swallowed; any other exception propagates, and `ended` is counted
// only when the request finishes or fails that way.
Task<void> refused(std::shared_ptr<HttpTransport> transport, std::string url, int* ended) {
    HttpTransport::Request request{"GET", url, {}, {}};
    try {
        co_await transport->perform(std::move(request));
    } catch (const HttpTransport::Failure&) {
        // Refused, as it should be; only the memory is measured.
    }
    ++*ended;
}

// Base, peak and final resident memory, in MiB, of `rounds` of `together` refused answers each.
void measureRefusals(RunLoop& loop, std::shared_ptr<HttpTransport> transport, const std::string& url, int rounds,
                     int together) {
    // Writing 5 to clear_refs resets VmHWM to the current resident size, so the peak read after
    // the rounds covers only these rounds.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long long base = statusKiB("VmRSS");
    for (int round = 0; round < rounds; ++round) {
        int ended = 0;
        // All `together` requests of a round are in flight at once, and the next round starts only
        // after every one of them has ended.
        for (int i = 0; i < together; ++i) tarvo::spawn(refused(transport, url, &ended));
        while (ended < together) loop.runOnce();
    }
    const long long peak = statusKiB("VmHWM");
    const long long after = statusKiB("VmRSS");
    fmt::print("| {} x {} at once | {:.1f} MiB | {:.1f} MiB ({:+.1f}) | {:.1f} MiB ({:+.1f}) |\n", rounds, together,
               base / 1024.0, peak / 1024.0, (peak - base) / 1024.0, after / 1024.0, (after - base) / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    // Line buffering, so each table row appears as soon as it is printed even when stdout is a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const tarvo::bench::BenchFlags flags(
        argc, argv, "http_transport_bench [--requests N] [--held H] [--refusals R] [--upload-mib M] [--uploads U]",
        {{"--requests", "1000"}, {"--held", "200"}, {"--refusals", "4"}, {"--upload-mib", "24"}, {"--uploads", "3"}});
    // The upload is measured first, before the fake service and the transport exist; a value of 0
    // skips it.
    if (const int mebibytes = flags.count("--upload-mib"); mebibytes > 0) {
        tarvo::bench::measureAttachmentUpload(mebibytes, flags.count("--uploads", 1));
    }
    const int requests = flags.count("--requests", 1);
    const int held = flags.count("--held");

    FakeService service;
    service.answer("GET", "/ping", 200, "{}");
    service.answer("POST", "/v1/relay/heartbeat", 200, "{}");
    auto release = std::make_shared<Gate>();
    std::atomic<int> arrived = 0;
    // The handler bumps an atomic counter that main polls from its own thread, and each answer
    // waits on the shared gate until main opens it.
    service.answerBy("GET", "/v1/operator/next", [&](const RecordedRequest&) {
        ++arrived;
        return ScriptedAnswer{.body = "{}", .gate = release};
    });
    const std::string ping = service.baseURL() + "/ping";

    RunLoop loop;
    auto transport = std::make_shared<tarvo::CurlHttpTransport>();
    // Ten warm-up requests, so that setting up the connection stays out of the timed run.
    tarvo::runUntilDone(loop, sequential(transport, ping, 10));
    auto start = Clock::now();
    tarvo::runUntilDone(loop, sequential(transport, ping, requests));
    const double ours = secondsSince(start);

    start = Clock::now();
    for (int i = 0; i < requests; ++i) runCurl({"curl", "-s", "-o", "/dev/null", ping});
    const double curlRuns = secondsSince(start);

    std::vector<std::string> oneProcess{"curl", "-s"};
    // Each URL gets its own -o, so every body is discarded; a single process lets curl reuse one
    // connection for all of them.
    for (int i = 0; i < requests; ++i) oneProcess.insert(oneProcess.end(), {ping, "-o", "/dev/null"});
    start = Clock::now();
    runCurl(oneProcess);
    const double curlKeepAlive = secondsSince(start);

    fmt::print("| {} sequential GETs on loopback | total | per request | time / CurlHttpTransport's |\n", requests);
    fmt::print("|---|---|---|---|\n");
    // Per request is 1e6 × seconds / requests, e.g. 0.5 s over 1000 requests gives 500 µs; the
    // last column is the time over CurlHttpTransport's.
    auto row = [&](const char* name, double seconds) {
        fmt::print("| {} | {:.3f} s | {:.0f} µs | {:.2f} |\n", name, seconds, 1e6 * seconds / requests,
                   seconds / ours);
    };
    row("CurlHttpTransport", ours);
    row("`curl` run once per request", curlRuns);
    row("one `curl` process, keep-alive", curlKeepAlive);

    const std::string heartbeat = service.baseURL() + "/v1/relay/heartbeat";
    const double alone = medianHeartbeatMilliseconds(loop, transport, heartbeat);
    int answered = 0;
    for (int i = 0; i < held; ++i) tarvo::spawn(poll(transport, service.baseURL() + "/v1/operator/next", &answered));
    // Starts every poll so that its request is sent before the wait below.
    loop.runReady();
    start = Clock::now();
    // Waits up to 30 s for every held poll to reach the service, so the second median is taken
    // with all of them in flight.
    while (arrived < held) {
        if (secondsSince(start) > 30) {
            std::cerr << "only " << arrived << " of the held polls reached the service\n";
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double beside = medianHeartbeatMilliseconds(loop, transport, heartbeat);
    // Opening the gate lets every held poll be answered; the loop runs until all have finished,
    // since they point at the local `answered`.
    release->open();
    while (answered < held) loop.runOnce();

    fmt::print("\n| heartbeat, median of {} | time |\n|---|---|\n", heartbeatSamples);
    fmt::print("| none held | {:.3f} ms |\n", alone);
    fmt::print("| beside {} held polls | {:.3f} ms |\n", held, beside);

    const tarvo::testing::UnmeasuredAnswer endless;
    const std::string& endlessURL = endless.url();
    // One refusal first, so that the buffers any transfer needs are in the base.
    int warmed = 0;
    // A first refusal before any measuring, so the buffers of a transfer already count in the
    // base.
    tarvo::spawn(refused(transport, endlessURL, &warmed));
    while (warmed < 1) loop.runOnce();
    fmt::print("\n| chunked 80 MiB answers refused | base | peak | after |\n|---|---|---|---|\n");
    // `--refusals` rounds of one refusal each, then two rounds of two at once.
    measureRefusals(loop, transport, endlessURL, flags.count("--refusals", 1), 1);
    measureRefusals(loop, transport, endlessURL, 2, 2);
    return 0;
}
