// Times a read of a 500-node window of the test application over the accessibility bus, as the
// companion reads it in its accessibility process (the median of 20), and, without the windows'
// loop, one attribute read of one element in this process, on a desktop of its own under Xvfb. With
// `--gtk-loop 1` the companion's windows' loop runs meanwhile, with one of its windows open.
//
//   build/bench/accessibility_bench [--rows N] [--rounds R] [--gtk-loop 0|1]

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "BenchDesktop.h"
#include "BenchFlags.h"
#include "Platform/AtSpi/AXUISource.h"
#include "Platform/AtSpi/AtSpiWorker.h"
#include "Support/CompanionWindow.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"
#include "TarvoBase/UserEnvironment.h"
#include "TarvoCompanion/Operator/AXReader.h"
#include "TarvoCompanion/Operator/AccessibilityProcess.h"
#include "TarvoCompanion/Operator/AXUIReads.h"
#include "TarvoCore/Operator/Accessibility/AXWalk.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"

namespace {

using Steady = std::chrono::steady_clock;
using namespace tarvo;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double millisecondsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    // Each row is a cell and its text: 245 rows and the window's own controls make 500 nodes.
    const tarvo::bench::BenchFlags flags(argc, argv, "accessibility_bench [--rows N] [--rounds R] [--gtk-loop 0|1]",
                                         {{"--rows", "245"}, {"--rounds", "20"}, {"--gtk-loop", "0"}});
    const int rows = flags.count("--rows", 1);
    const int rounds = flags.count("--rounds", 1);
    const bool gtkLoop = flags.count("--gtk-loop") > 0;
    auto desktop = bench::desktopOrExit();
    const auto app = bench::testAppOrExit(desktop, TARVO_OPERATED_APP, {"--rows", std::to_string(rows)});
    RunLoop loop;
    std::shared_ptr<GtkLoop> gtk = gtkLoop ? GtkLoop::open(loop, UserEnvironment::read()) : nullptr;
    if (gtkLoop && !gtk) {
        std::cerr << "GTK did not open on the bench's desktop\n";
        return 1;
    }
    std::unique_ptr<GtkViewWindow> window;
    if (gtk) window = testing::openCompanionWindow(gtk);
    AXReader reader(std::make_shared<AccessibilityProcess>(TARVO_COMPANION_EXECUTABLE), [] { return true; });
    RunningApp operated;
    operated.name = "Operated";
    operated.pid = app->pid();
    // Budget enough for every line, so the whole window is serialised too.
    constexpr std::size_t wholeWindow = 1'000'000;

    AXSnapshot snapshot;
    const auto deadline = Steady::now() + std::chrono::seconds(30);
    while (true) {
        try {
            snapshot = runUntilDone(loop, reader.snapshot(operated, 1, wholeWindow));
            break;
        } catch (const OperatorPortFailure&) {
            if (Steady::now() > deadline) {
                std::cerr << "the test application never showed on the accessibility bus\n";
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::vector<double> reads;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Steady::now();
        snapshot = runUntilDone(loop, reader.snapshot(operated, round + 2, wholeWindow));
        reads.push_back(millisecondsSince(start));
    }

    // One attribute of one element, read again and again: the text of the entry, which the bus
    // library never keeps, so each read asks the application.
    auto attribute = [pid = operated.pid, rounds] {
        AXUISource source;
        const auto application = source.application(pid);
        const auto window = application ? AXUIReads::frontWindow(source, *application) : std::nullopt;
        std::vector<double> times;
        if (!window) return times;
        const auto walk = AXWalk::buildKeeping<AtSpiElement>(source, *window, AXReader::maxDepth, AXReader::maxNodes);
        const auto entry = std::find_if(walk.elements.begin(), walk.elements.end(), [&](const AtSpiElement& e) {
            return source.string(AXUISource::roleAttribute, e) == "AXTextField";
        });
        if (entry == walk.elements.end()) return times;
        for (int round = 0; round < 10 * rounds; ++round) {
            const auto start = Steady::now();
            (void)source.string(AXUISource::valueAttribute, *entry);
            times.push_back(millisecondsSince(start));
        }
        return times;
    };
    // In this process, whose bus library is its own only while no windows' loop shares it.
    std::vector<double> attributeReads;
    if (!gtk) {
        auto worker = std::make_shared<AtSpiWorker>(AtSpiWorker::Buses::of(UserEnvironment::read()));
        attributeReads = runUntilDone(loop, [&]() -> Task<std::vector<double>> {
            co_return co_await worker->run(attribute);
        }());
    }

    std::cout << fmt::format("{}\n", gtk ? "with the windows' GTK loop running and a window open" : "no GTK loop");
    std::cout << fmt::format("window of {} nodes ({} actionable), text {} lines\n", snapshot.elementCount,
                             snapshot.elements.size(), snapshot.elementCount);
    std::cout << fmt::format("snapshot, median of {}: {:.1f} ms (fastest {:.1f}, slowest {:.1f})\n", reads.size(),
                             median(reads), *std::min_element(reads.begin(), reads.end()),
                             *std::max_element(reads.begin(), reads.end()));
    if (!attributeReads.empty())
        std::cout << fmt::format("one attribute read (AXValue), median of {}: {:.3f} ms\n", attributeReads.size(),
                                 median(attributeReads));
    return 0;
}
