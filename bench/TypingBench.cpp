// Times the actor typing a text of 100 characters into the test application's entry, through
// the companion's accessibility process and XTest on a desktop of its own under Xvfb: from the
// act's start (its checks and the focusing) to its end, the median of R after one to warm up.
//
//   build/bench/typing_bench [--rounds R] [--characters N]

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "BenchDesktop.h"
#include "BenchFlags.h"
#include "Platform/Readings/LinuxOperatorReadings.h"
#include "Platform/Readings/LinuxSystemCalls.h"
#include "Platform/X11/XTestInput.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"
#include "TarvoBase/UserEnvironment.h"
#include "TarvoCompanion/Operator/AXReader.h"
#include "TarvoCompanion/Operator/AccessibilityProcess.h"
#include "TarvoCompanion/Operator/HeadlessOperatorPorts.h"
#include "TarvoCompanion/Operator/MacActor.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"

namespace {

using Steady = std::chrono::steady_clock;
using namespace tarvo;

double percentile(std::vector<double> values, double share) {
    std::ranges::sort(values);
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    const bench::BenchFlags flags(argc, argv, "typing_bench [--rounds R] [--characters N]",
                                  {{"--rounds", "10"}, {"--characters", "100"}});
    const int rounds = flags.count("--rounds", 1);
    const int characters = flags.count("--characters", 1);
    auto desktop = bench::desktopOrExit();
    const auto app = bench::testAppOrExit(desktop, TARVO_OPERATED_APP);

    RunLoop loop;
    auto accessibility = std::make_shared<AccessibilityProcess>(TARVO_COMPANION_EXECUTABLE);
    AXReader reader(accessibility, [] { return true; });
    const UserEnvironment environment = UserEnvironment::read();
    auto readings = std::make_shared<LinuxOperatorReadings>(
        std::make_shared<SystemClock>(), std::make_shared<LinuxSystemCalls>("/sys", environment.display), environment,
        X11Display::open());
    MacActor actor(accessibility,
                   MacActor::Checks{.trusted = [readings] { return readings->accessibilityTrusted(); },
                                    .mayPost = [readings] { return readings->postEventAllowed() == true; }},
                   std::make_shared<XTestInput>(X11Display::open()), std::make_shared<HeadlessOperatorPorts>());
    RunningApp operated;
    operated.name = "Operated";
    operated.pid = app->pid();

    std::string entry;
    const auto deadline = Steady::now() + std::chrono::seconds(30);
    while (entry.empty()) {
        try {
            const AXSnapshot snapshot = runUntilDone(loop, reader.snapshot(operated, 1, AXSnapshot::budget));
            for (const MacElementInfo& element : snapshot.elements) {
                if (element.role == "AXTextField" && element.label == "Message") entry = element.id;
            }
        } catch (const OperatorPortFailure&) {
        }
        if (entry.empty() && Steady::now() > deadline) {
            std::cerr << "the test application's entry never showed on the accessibility bus\n";
            return 1;
        }
        if (entry.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    const std::string text(static_cast<std::size_t>(characters), 'a');
    std::vector<double> milliseconds;
    for (int round = 0; round <= rounds; ++round) {
        const auto start = Steady::now();
        try {
            runUntilDone(loop, actor.type(text, entry, operated, nullptr));
        } catch (const OperatorPortFailure& failure) {
            std::cerr << "typing failed: " << failure.sentence << "\n";
            return 1;
        }
        if (round > 0) milliseconds.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
    }
    std::cout << fmt::format("typing {} characters into an entry, {} rounds: median {:.1f} ms, min {:.1f} ms, "
                             "max {:.1f} ms\n",
                             characters, rounds, percentile(milliseconds, 0.5), percentile(milliseconds, 0.0),
                             percentile(milliseconds, 1.0));
    return 0;
}
