// Times loading a page of 20 iframes from a loopback service into the panel's web view, whose
// every document request waits in the browser for the panel's navigation, beside the same load
// into the plain page host, which lets the browser fetch on its own. The two browsers run side by
// side and take turns, so that the machine's other work weighs on both alike.
//
//   build/bench/panel_host_bench [--loads N]

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "BenchFlags.h"
#include "Platform/Chromium/ChromiumPageHost.h"
#include "Platform/Chromium/ChromiumPanelHost.h"
#include "Support/FakeService.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"
#include "TarvoCore/Panel/SavedFiles.h"

namespace {

using namespace std::chrono_literals;
using tarvo::ChromiumPageHost;
using tarvo::ChromiumPanelHost;
using tarvo::RunLoop;
using tarvo::Task;
using Clock = std::chrono::steady_clock;

// The time limit passed to every navigate call below, the warm-up loads included.
constexpr auto patience = 60s;
// One load of the bench page therefore makes 21 document requests: the page itself and one each
// for /app/frame/0 through /app/frame/19.
constexpr int frames = 20;

// Nothing is downloaded here.
struct NoSavedFiles final : tarvo::SavedFiles {
    explicit NoSavedFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path downloadsFolder() const override { return folder_; }
    std::optional<std::string> markDownloaded(const std::filesystem::path&, const std::optional<std::string>&,
                                              const std::optional<std::string>&) override {
        return std::nullopt;
    }
    std::optional<std::string> typeOfExtension(const std::string&) const override { return std::nullopt; }
    void open(const std::filesystem::path&) override {}
    void reveal(const std::filesystem::path&) override {}

private:
    std::filesystem::path folder_;
};

// Handed to the panel's navigation; it does nothing with any address it is given.
struct NoOpener final : tarvo::Opener {
    void open(const std::string&) override {}
};

// Takes the vector by value and sorts that copy, then reads index size / 2, which is the upper of
// the two middle values when the count is even: with 4 times it returns the third smallest. The
// vector must hold at least one value.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <class Host>
Task<double> timeLoad(Host* host, std::string address) {
    const auto start = Clock::now();
    co_await host->navigate(std::move(address), patience);
    co_return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Entry i of both vectors comes from round i and the same address; main subtracts them pairwise,
// so both must have the same length.
struct Loads {
    std::vector<double> plain;
    std::vector<double> intercepted;
};

// Each load goes to a new address, so no frame comes from the browser's cache; the host that goes
// first changes with every round.
Task<Loads> timeLoads(ChromiumPageHost* plain, ChromiumPanelHost* panel, std::string base, int loads) {
    // Neither warm-up load is timed, so round 0 does not also carry each browser's first load.
    co_await plain->navigate(base + "/app/bench?warm", patience);
    co_await panel->navigate(base + "/app/bench?warm", patience);
    Loads times;
    for (int i = 0; i < loads; ++i) {
        const std::string address = base + "/app/bench?" + std::to_string(i);
        // Even rounds time the plain host first and odd rounds the panel first; with the default
        // 50 loads, each goes first 25 times.
        if (i % 2 == 0) {
            times.plain.push_back(co_await timeLoad(plain, address));
            times.intercepted.push_back(co_await timeLoad(panel, address));
        } else {
            times.intercepted.push_back(co_await timeLoad(panel, address));
            times.plain.push_back(co_await timeLoad(plain, address));
        }
    }
    co_return times;
}

// Median, minimum and maximum of the times; min_element and max_element need at least one time to
// dereference.
std::string summary(const std::vector<double>& times) {
    return fmt::format("{:8.2f} ms (fastest {:.2f}, slowest {:.2f})", median(times),
                       *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
}

} // namespace

int main(int argc, char** argv) {
    // --loads defaults to 50 when it is not given.
    const tarvo::bench::BenchFlags flags(argc, argv, "panel_host_bench [--loads N]", {{"--loads", "50"}});
    const int loads = flags.count("--loads", 1);
    tarvo::testing::FakeService service;
    std::string page = "<title>bench</title>";
    for (int frame = 0; frame < frames; ++frame) page += fmt::format("<iframe src='/app/frame/{}'></iframe>", frame);
    // no-store on both answers, together with a new query per round, keeps the browsers from
    // reusing an earlier page or frame.
    const tarvo::testing::ScriptedAnswer answer{
        .status = 200, .body = page, .headers = {{"Content-Type", "text/html"}, {"Cache-Control", "no-store"}}};
    const tarvo::testing::ScriptedAnswer frameAnswer{
        .status = 200, .body = "<p>frame</p>", .headers = {{"Content-Type", "text/html"}, {"Cache-Control", "no-store"}}};
    // Any path starting with /app/bench, the warm-up included, gets the page of iframes; every
    // other request, that is each frame, gets the small frame body.
    service.answerRest([&](const tarvo::testing::RecordedRequest& request) {
        return request.path.starts_with("/app/bench") ? answer : frameAnswer;
    });

    RunLoop loop;
    // Each browser gets its own profile folder, so their profiles are kept apart.
    tarvo::testing::TemporaryFolder plainProfile;
    tarvo::testing::TemporaryFolder panelProfile;
    tarvo::testing::TemporaryFolder downloads;
    ChromiumPageHost plain(plainProfile.path());
    auto panel = std::make_shared<ChromiumPanelHost>(ChromiumPanelHost::Options{.profileFolder = panelProfile.path()},
                                                     nullptr, std::make_shared<NoSavedFiles>(downloads.path()));
    // The navigation is rooted at the service's /app, the prefix under which the page and all its
    // frames lie.
    panel->useNavigation(std::make_shared<tarvo::PanelNavigation>(*tarvo::WebAddress::parse(service.baseURL() + "/app"),
                                                                  nullptr, nullptr, nullptr,
                                                                  std::make_shared<NoOpener>()));
    // Runs the loop until timeLoads finishes and returns its Loads.
    const Loads times = tarvo::runUntilDone(loop, timeLoads(&plain, panel.get(), service.baseURL(), loads));
    std::vector<double> added;
    // The difference is taken per round, e.g. 41.0 − 30.5 = 10.5 ms, and the median of these
    // differences is printed rather than the difference of the two medians.
    for (std::size_t i = 0; i < times.plain.size(); ++i) added.push_back(times.intercepted[i] - times.plain[i]);
    std::cout << fmt::format("a page of {} iframes, median of {} loads each\n", frames, loads);
    std::cout << fmt::format("  without interception  {}\n", summary(times.plain));
    std::cout << fmt::format("  with interception     {}\n", summary(times.intercepted));
    std::cout << fmt::format("  added, per round      {:8.2f} ms (goal: under 20 ms)\n", median(added));
    return 0;
}
