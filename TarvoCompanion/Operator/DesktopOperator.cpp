/*
 * Wires this desktop's services into a `LiveOperatorLink`. `link` takes the display name from the
 * companion's event connection and finds installed applications and locale folders through the XDG
 * data folders. It then builds the workspace, app lister, screen capturer, application finder,
 * accessibility reader and actor, bar, stop key and idle inhibitor. The step ports are captured
 * once, so every `makeStepPorts` call hands out the same instances. A file operator is made for
 * each client from the executable and home folder.
 */
#include "TarvoCompanion/Operator/DesktopOperator.h"

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "Platform/Apps/ApplicationFinder.h"
#include "Platform/Xdg/XdgDataFolders.h"
#include "Platform/Documents/DocumentReader.h"
#include "Platform/X11/EwmhDesktop.h"
#include "Platform/Process/LinuxProcessRunner.h"
#include "Platform/Logind/LogindIdleInhibitor.h"
#include "Platform/Readings/DesktopColourScheme.h"
#include "Platform/Apps/MacAppLister.h"
#include "Platform/Files/MacFileOperator.h"
#include "Platform/X11/ScreenCapturer.h"
#include "Platform/Images/TurboJpegEncoder.h"
#include "Platform/X11/X11OperatorBarSurface.h"
#include "Platform/X11/XTestInput.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoCompanion/Operator/AXReader.h"
#include "TarvoCompanion/Operator/HeadlessOperatorPorts.h"
#include "TarvoCompanion/Operator/MacActor.h"
#include "TarvoCompanion/Operator/OperatorBar.h"
#include "TarvoCompanion/Operator/StopHotKey.h"
#include "TarvoCore/Operator/Acts/TranslatedOriginals.h"

namespace tarvo {
namespace {

// The reader and the actor share the accessibility process, which keeps the elements each read
// found, and the one thread that asks it. Each act first asks whether the bus answers and the X
// server takes synthetic input, so without either every act is refused before anything is sent.
std::pair<std::shared_ptr<AXReader>, std::shared_ptr<MacActor>> accessibilityAndHands(
    std::shared_ptr<LinuxOperatorReadings> readings, std::shared_ptr<Acting> applications,
    const UserEnvironment& environment, const std::string& executable) {
    // One accessibility process backs both the reader and the actor, so ids from a read are the
    // ones the actor acts on.
    auto accessibility = std::make_shared<AccessibilityProcess>(executable);
    auto trusted = [readings] { return readings->accessibilityTrusted(); };
    // Only a reading of exactly true lets the actor post synthetic input.
    auto mayPost = [readings] { return readings->postEventAllowed() == true; };
    auto reader = std::make_shared<AXReader>(accessibility, trusted);
    // The input opens its own display connection, named by the environment rather than by the
    // event connection.
    auto input = std::make_shared<XTestInput>(X11Display::open(environment.display), environment.display);
    auto actor = std::make_shared<MacActor>(accessibility, MacActor::Checks{.trusted = trusted, .mayPost = mayPost},
                                            std::move(input), std::move(applications));
    return {std::move(reader), std::move(actor)};
}

} // namespace

std::shared_ptr<LiveOperatorLink> DesktopOperator::link(Inputs inputs) {
    // The inhibitor is told whether logind runs here before any hold is asked of it.
    auto inhibitor = std::make_shared<LogindIdleInhibitor>(LogindIdleInhibitor::logindRunsHere());
    const auto& events = inputs.desktopEvents;
    // Without an event connection the display name is empty, which also leaves the desktop ports
    // without a finder below.
    const std::string displayName = events ? events->displayName() : std::string();
    const UserEnvironment& environment = inputs.environment;
    const std::vector<std::filesystem::path> dataFolders =
        xdgDataFolders(environment.dataHome.c_str(), environment.home.c_str(), environment.dataDirs.c_str());
    const DesktopApplications installed(dataFolders, RunLoop::current().sharedClock());
    auto workspace = std::make_shared<EwmhDesktop>(displayName, installed);
    auto apps = std::make_shared<MacAppLister>(events, workspace);
    auto screen = std::make_shared<ScreenCapturer>(displayName, installed, std::make_shared<TurboJpegEncoder>());
    auto desktop = std::make_shared<HeadlessOperatorPorts>(
        displayName.empty() ? nullptr
                            : std::make_shared<ApplicationFinder>(workspace, std::make_shared<LinuxProcessRunner>(),
                                                                  environment.searchPath));
    auto [reader, actor] = accessibilityAndHands(inputs.readings, desktop, environment, inputs.executable);
    std::vector<std::filesystem::path> localeFolders;
    // Locale folders follow the data folders in the same order, each one's "locale" subfolder.
    for (const std::filesystem::path& folder : dataFolders) localeFolders.push_back(folder / "locale");
    auto translations = std::make_shared<const TranslatedOriginals>(std::move(localeFolders));
    return std::make_shared<LiveOperatorLink>(LiveOperatorLink::Services{
        .settings = std::move(inputs.settings),
        .readiness = std::move(inputs.readiness),
        .bar = std::make_shared<OperatorBar>(std::make_shared<X11OperatorBarSurface>(events, DesktopColourScheme::ofThePortal())),
        .stopKey = std::make_shared<StopHotKey>(events),
        .system = std::move(inputs.system),
        .readCaps = [readings = inputs.readings](bool enabled) { return OperatorCaps::read(enabled, *readings); },
        .makeStepPorts =
            [apps, screen, reader, actor, translations] {
                // The same shared instances are handed out on every call.
                return LiveOperatorLink::StepPorts{apps, screen, reader, actor, translations};
            },
        .makeFiles =
            [executable = std::move(inputs.executable), home = environment.home](LiveOperatorLink::FileClientSource client) {
                // The executable and home folder are fixed when the link is made; each file client
                // gets an operator of its own.
                return std::make_shared<MacFileOperator>(std::move(client), home, DocumentReader(executable));
            },
        .holdBegin = [inhibitor](const std::string& name) { return inhibitor->begin(name); },
        .holdEnd = [inhibitor](IdleSleepHold::Assertion assertion) { inhibitor->end(assertion); },
        .random = nullptr,
    });
}

} // namespace tarvo
