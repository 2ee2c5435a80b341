#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Support/StandInBusConnection.h"

namespace tarvo::testing {

// A stand-in for the desktop's notification service on a bus: it owns
// org.freedesktop.Notifications, records every Notify call and answers it with an id (the
// replaced one's when a notice replaces another), names the capabilities it is given (or, as a
// service busy starting, leaves that question unanswered while it lives), and clicks a notice when
// the test says so. Another client of the bus can send the same signals
// (`forge`), as any program on the desktop can.
class StandInNotificationService {
public:
    struct Notice {
        std::uint32_t id = 0;
        std::string appName;
        std::uint32_t replaces = 0;
        std::string appIcon;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;
    };

    static constexpr const char* serverName = "tarvo-stand-in-notices";

    // Throws when it cannot connect or own the name.
    enum class Capabilities { answered, leftUnanswered };

    explicit StandInNotificationService(const std::string& busAddress,
                                        std::vector<std::string> capabilities = {"body", "actions"},
                                        Capabilities answer = Capabilities::answered);

    StandInNotificationService(const StandInNotificationService&) = delete;
    StandInNotificationService& operator=(const StandInNotificationService&) = delete;

    std::vector<Notice> notices();
    // How often a client asked what it shows: a client asks each new owner of the name.
    int capabilitiesAsked();
    std::string uniqueName() { return connection_.uniqueName(); }
    // Emits ActionInvoked for the notice.
    void invoke(std::uint32_t id, const std::string& action);
    // A connection of its own that does not own the service's name emits ActionInvoked and
    // NotificationClosed for the notice.
    static void forge(const std::string& busAddress, std::uint32_t id, const std::string& action);
    static void forge(StandInBusConnection& other, std::uint32_t id, const std::string& action);

private:
    static int notify(sd_bus_message* call, void* self, sd_bus_error* error);
    static int serverInformation(sd_bus_message* call, void* self, sd_bus_error* error);
    static int capabilities(sd_bus_message* call, void* self, sd_bus_error* error);

    // Touched only with the connection locked.
    std::vector<Notice> notices_;
    std::uint32_t lastId_ = 0;
    const std::vector<std::string> capabilities_;
    const Capabilities answer_;
    int capabilitiesAsked_ = 0;
    std::vector<SdBusMessage> unanswered_;
    // Goes first, and no handler runs after.
    StandInBusConnection connection_;
};

} // namespace tarvo::testing
