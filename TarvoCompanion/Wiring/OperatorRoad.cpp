/*
 * Builds the operator's link to the service and the permissions reader, and ties each one to the
 * other. The link needs the permissions and the reader needs the link, so the link is made first
 * around an empty shared slot holding a weak pointer, and the slot is filled once the reader
 * exists. Each readiness callback locks that slot when it is called, so it answers nothing before
 * the slot is filled or after the reader is freed. Display changes from the desktop's event
 * connection also reach the reader through a weak pointer, so neither the link nor the connection
 * keeps the reader alive.
 */
#include "TarvoCompanion/Wiring/OperatorRoad.h"

#include <optional>
#include <utility>

#include "Platform/Logind/LinuxOperatorSystemEvents.h"
#include "Platform/Readings/LinuxOperatorReadings.h"
#include "Platform/Readings/LinuxSystemCalls.h"
#include "Platform/X11/X11Display.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoCompanion/Operator/DesktopOperator.h"
#include "TarvoCompanion/Operator/OperatorPermissionsReader.h"
#include "TarvoCompanion/Ports/UnavailableSettingsPanes.h"

namespace tarvo {
namespace {

// The operator's link to the service over this desktop, reading the operator's permissions once
// they are made.
std::shared_ptr<LiveOperatorLink> operatorLink(std::shared_ptr<SettingsStore> defaults, const std::string& executable,
                                               std::shared_ptr<std::weak_ptr<OperatorPermissions>> permissions,
                                               std::shared_ptr<LinuxSystemCalls> systemCalls,
                                               std::shared_ptr<LinuxOperatorReadings> readings,
                                               std::shared_ptr<X11EventConnection> desktopEvents,
                                               const UserEnvironment& environment) {
    return DesktopOperator::link({
        .settings = std::move(defaults),
        .readiness =
            {
                .current =
                    [permissions] {
                        // The slot is locked on each call rather than once, because it is still
                        // empty while the link is being made; lock then yields null, and current
                        // answers nullopt.
                        const auto held = permissions->lock();
                        return held ? held->current() : std::nullopt;
                    },
                .published =
                    [permissions] {
                        const auto held = permissions->lock();
                        return held ? held->caps() : std::nullopt;
                    },
                .allowed =
                    [permissions] {
                        const auto held = permissions->lock();
                        // With no reader held, allowed and keepAwake answer false rather than
                        // nothing.
                        return held && held->allowed();
                    },
                .keepAwake =
                    [permissions] {
                        const auto held = permissions->lock();
                        return held && held->keepAwake();
                    },
            },
        .system = std::move(systemCalls),
        .readings = std::move(readings),
        .desktopEvents = std::move(desktopEvents),
        .executable = executable,
        .environment = environment,
    });
}

std::shared_ptr<OperatorPermissionsReader> operatorPermissions(std::shared_ptr<SettingsStore> defaults,
                                                         std::shared_ptr<OperatorLink> link,
                                                         const std::shared_ptr<LinuxSystemCalls>& systemCalls,
                                                         const std::shared_ptr<LinuxOperatorReadings>& readings) {
    // The callback holds its own share of the readings, so the system events keep the readings
    // alive for as long as they hold the callback.
    auto displaysAsleep = [readings] { return readings->displaysAsleep(); };
    // Hardware is read once here, through the system calls, when the reader is made.
    return OperatorPermissionsReader::make({
        .defaults = std::move(defaults),
        .hardware = MacHardware::read(*systemCalls),
        .readings = readings,
        .events = std::make_shared<LinuxOperatorSystemEvents>(std::nullopt, displaysAsleep),
        .link = std::move(link),
        .panes = std::make_shared<UnavailableSettingsPanes>(),
    });
}

} // namespace

OperatorRoad operatorRoad(std::shared_ptr<SettingsStore> defaults, const std::string& executable,
                          std::shared_ptr<X11EventConnection> desktopEvents, const UserEnvironment& environment) {
    const auto permissions = std::make_shared<std::weak_ptr<OperatorPermissions>>();
    // System readings are rooted at /sys and aimed at the environment's display.
    const auto systemCalls = std::make_shared<LinuxSystemCalls>("/sys", environment.display);
    // The readings' own X connection: they are taken on workers, apart from the bar's thread.
    const auto readings = std::make_shared<LinuxOperatorReadings>(RunLoop::current().sharedClock(), systemCalls,
                                                                  environment, X11Display::open(environment.display));
    // The link is made before the reader, which is handed this link; the slot the link reads is
    // still empty at this point.
    const auto link = operatorLink(defaults, executable, permissions, systemCalls, readings, desktopEvents, environment);
    const auto reader = operatorPermissions(std::move(defaults), link, systemCalls, readings);
    *permissions = reader;
    // A display known gone is offered to the service no more, and one back is offered again.
    if (desktopEvents) {
        // Only a weak pointer is captured, so once the reader is freed, later display changes are
        // dropped.
        desktopEvents->whenChanged([permissions = std::weak_ptr(reader)] {
            if (const auto held = permissions.lock()) held->displayChanged();
        });
    }
    // The road's permissions share is what keeps the reader alive, since the slot and the display
    // callback hold it only weakly.
    return {link, reader};
}

} // namespace tarvo
