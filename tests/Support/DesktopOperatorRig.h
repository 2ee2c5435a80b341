#pragma once

#include <memory>
#include <optional>

#include "Platform/Curl/CurlHttpTransport.h"
#include "Platform/Readings/LinuxOperatorReadings.h"
#include "Platform/Readings/LinuxSystemCalls.h"
#include "Platform/X11/X11EventConnection.h"
#include "Support/FakeService.h"
#include "Support/PrivateBus.h"
#include "Support/StandInLogind.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/MemorySettingsStore.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/UserEnvironment.h"
#include "TarvoClient/BrainClient.h"
#include "TarvoCompanion/Operator/DesktopOperator.h"

namespace tarvo::testing {

// The program's operator link over the desktop that DISPLAY names, composed as the program
// composes it (its accessibility reader the program itself, started as one), signed in to `service` with the Operate switch on. Its readiness is the desktop's
// own reading, taken once; only logind, which a test desktop has none of, stands in on a bus of
// its own: an unlocked session at its seat. Started at once on `loop`.
class DesktopOperatorRig {
public:
    DesktopOperatorRig(RunLoop& loop, const FakeService& service)
        : brain_(std::make_shared<BrainClient>(
              service.baseURL(), ClientIdentity{"macos", 1234, "1.2.3", "Test Mac", std::nullopt},
              BrainClient::Credentials{"access-1", "refresh-1", "device-9"}, std::make_shared<CurlHttpTransport>(),
              [](const std::string&, const std::string&) {})),
          readings_(std::make_shared<LinuxOperatorReadings>(
              std::make_shared<SystemClock>(), std::make_shared<LinuxSystemCalls>("/sys", UserEnvironment::read().display), folder_ / "sys",
              LinuxOperatorReadings::Sources{.logindBus = bus_.address()},
              X11Display::open())),
          ready_(OperatorCaps::read(true, *readings_)),
          events_(std::make_shared<X11EventConnection>(UserEnvironment::read().display, loop)) {
        const OperatorCaps ready = ready_;
        link_ = DesktopOperator::link({
            .settings = std::make_shared<MemorySettingsStore>(),
            .readiness =
                {
                    .current = [ready] { return std::optional(ready); },
                    .published = [ready] { return std::optional(ready); },
                    .allowed = [] { return true; },
                    .keepAwake = [] { return false; },
                },
            .system = std::make_shared<LinuxSystemCalls>("/sys", UserEnvironment::read().display),
            .readings = readings_,
            .desktopEvents = events_,
            .executable = TARVO_COMPANION_EXECUTABLE,
            .environment = UserEnvironment::read(),
        });
        link_->start([client = brain_] { return client; }, [] { return true; });
    }

    DesktopOperatorRig(const DesktopOperatorRig&) = delete;
    DesktopOperatorRig& operator=(const DesktopOperatorRig&) = delete;

    // The reading the link takes for now; a rig whose reading has gaps polls for fewer classes.
    const OperatorCaps& ready() const { return ready_; }
    LiveOperatorLink& link() const { return *link_; }

private:
    TemporaryFolder folder_;
    PrivateBus bus_;
    StandInLogind logind_{bus_.address()};
    std::shared_ptr<BrainClient> brain_;
    std::shared_ptr<LinuxOperatorReadings> readings_;
    OperatorCaps ready_;
    std::shared_ptr<X11EventConnection> events_;
    std::shared_ptr<LiveOperatorLink> link_;
};

} // namespace tarvo::testing
