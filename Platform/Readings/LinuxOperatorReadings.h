#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TarvoBase/UserEnvironment.h"
#include "Platform/X11/X11DesktopReadings.h"
#include "TarvoBase/Clock.h"
#include "TarvoCore/Operator/Readiness/MacSystemCalls.h"
#include "TarvoCore/Operator/Readiness/OperatorSystemReadings.h"

namespace tarvo {

// The operator's system readings as Linux gives them: the session's lock, console and idle
// state from logind on the system bus, the displays from the kernel's DRM connectors in sysfs,
// and Accessibility from whether the AT-SPI bus can be reached. On a desktop whose X server is given, the server
// tells the displays, their sleep where it manages their power (DPMS), whether the screen can be
// read and input made, and the idle time logind does not know. The operating system is always one
// the operator supports: this side is written for Linux, which has no version to fall short of.
// Full Disk Access stands for whether the user's home folder can be read: the companion runs as
// the user, with the user's own rights to every file, so only a home folder closed to its own
// user (or one a sandbox keeps out of sight, which reads as unknown) stands in its way. Without a
// desktop Linux has no answer to the screen-capture and event-posting permissions: those stay
// unknown.
class LinuxOperatorReadings final : public OperatorSystemReadings {
public:
    struct Sources {
        // The bus logind is on; nothing is the system bus.
        std::optional<std::string> logindBus;
        std::string dbusSend = "/usr/bin/dbus-send";
        // The user's home folder; nothing where HOME names none.
        std::optional<std::filesystem::path> home{};
    };

    // A program or a logind that has not answered by then is taken for none, and its reading is
    // unknown.
    static constexpr std::chrono::seconds answerTimeout{5};

    // The power source is the system calls' probe. The sysfs root and the sources are given so
    // that tests can stand in for them; the short form takes the home folder from the user's
    // environment. `desktop` is a connection to the X server for these readings alone, nothing
    // without a display; it is opened again when its server went and one is there again.
    LinuxOperatorReadings(std::shared_ptr<const Clock> clock, std::shared_ptr<const MacSystemCalls> systemCalls,
                          std::filesystem::path sysfsRoot, Sources sources,
                          std::shared_ptr<X11Display> desktop = nullptr);
    LinuxOperatorReadings(std::shared_ptr<const Clock> clock, std::shared_ptr<const MacSystemCalls> systemCalls,
                          const UserEnvironment& environment, std::shared_ptr<X11Display> desktop = nullptr);

    std::optional<bool> accessibilityTrusted() const override;
    std::optional<bool> screenCaptureAllowed() const override;
    std::optional<bool> postEventAllowed() const override;
    std::optional<Json> sessionDictionary() const override;
    std::optional<Displays> displays() const override;
    std::optional<bool> osSupported() const override { return true; }
    std::optional<bool> displaysAsleep() const override;
    std::optional<bool> fullDiskAccess() const override;
    std::optional<std::int64_t> idleSeconds() const override;
    std::optional<bool> acPower() const override { return systemCalls_->onACPower(); }

private:
    std::optional<std::int64_t> idleSecondsFromLogind() const;

    std::shared_ptr<const Clock> clock_;
    std::shared_ptr<const MacSystemCalls> systemCalls_;
    std::filesystem::path root_;
    Sources sources_;
    std::optional<X11DesktopReadings> desktop_;
    // An accessibility bus has answered these readings; taken from several threads.
    mutable std::atomic<bool> accessibilityAnswered_ = false;
};

} // namespace tarvo
