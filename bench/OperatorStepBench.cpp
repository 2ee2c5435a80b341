// Times a "list_apps" step through the program's operator link on a desktop of its own under
// Xvfb, with the test application on it: from the moment the service's answer leaves to the
// moment the posted result arrives, so the service's own time (holding the poll, taking the
// result) is left out. The median of 100 after a few rounds to warm up.
//
//   build/bench/operator_step_bench [--rounds N]

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "BenchDesktop.h"
#include "BenchFlags.h"
#include "Support/DesktopOperatorRig.h"
#include "Support/DesktopSessionWait.h"
#include "Support/FakeService.h"
#include "Support/HandedSteps.h"
#include "TarvoBase/RunLoop.h"

namespace {

using namespace tarvo;
using testing::HandedSteps;

constexpr int warmUpRounds = 5;

double percentile(std::vector<double> values, double share) {
    std::ranges::sort(values);
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    const bench::BenchFlags flags(argc, argv, "operator_step_bench [--rounds N]", {{"--rounds", "100"}});
    const int rounds = flags.count("--rounds", 1);
    auto desktop = bench::desktopOrExit();
    const auto app = bench::testAppOrExit(desktop, TARVO_OPERATED_APP);

    RunLoop loop;
    testing::FakeService service;
    HandedSteps steps(service);
    const testing::DesktopOperatorRig rig(loop, service);
    if (!rig.ready().gaps().empty()) {
        std::cerr << "the desktop does not read ready: " << TarvoLog::operatorLine(rig.ready()) << "\n";
        return 1;
    }

    std::vector<double> milliseconds;
    for (int round = 0; round < warmUpRounds + rounds; ++round) {
        const std::string stepId = "s" + std::to_string(round);
        const std::string result = "/v1/mac/operator/steps/" + stepId + "/result";
        steps.hand(HandedSteps::step("r1", stepId, {{"kind", "list_apps"}}));
        if (!testing::waitOnLoop(loop, [&] { return steps.arrived(result).has_value(); }, std::chrono::seconds(60))) {
            std::cerr << "no result for " << stepId << "\n";
            return 1;
        }
        if (round < warmUpRounds) continue;
        milliseconds.push_back(std::chrono::duration<double, std::milli>(*steps.arrived(result) - *steps.lastLeft()).count());
    }

    std::cout << fmt::format("list_apps, answer to posted result, {} rounds: median {:.2f} ms, p90 {:.2f} ms, "
                             "min {:.2f} ms, max {:.2f} ms (goal: median under 50 ms)\n",
                             rounds, percentile(milliseconds, 0.5), percentile(milliseconds, 0.9),
                             percentile(milliseconds, 0.0), percentile(milliseconds, 1.0));
    return 0;
}
