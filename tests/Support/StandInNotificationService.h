#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Support/StandInBusConnection.h"

namespace tarvo::testing {

// A stand-in for the desktop's notification service on a bus: it owns
// org.freedesktop.Notifications, records every Notify call and answers it with an id (the
// replaced one's when a notice replaces another), and clicks a notice's action when the test
// says so.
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
    explicit StandInNotificationService(const std::string& busAddress);

    StandInNotificationService(const StandInNotificationService&) = delete;
    StandInNotificationService& operator=(const StandInNotificationService&) = delete;

    std::vector<Notice> notices();
    // Emits ActionInvoked for the notice.
    void invoke(std::uint32_t id, const std::string& action);

private:
    static int notify(sd_bus_message* call, void* self, sd_bus_error* error);
    static int serverInformation(sd_bus_message* call, void* self, sd_bus_error* error);
    static int capabilities(sd_bus_message* call, void* self, sd_bus_error* error);

    // Touched only with the connection locked.
    std::vector<Notice> notices_;
    std::uint32_t lastId_ = 0;
    // Goes first, and no handler runs after.
    StandInBusConnection connection_;
};

} // namespace tarvo::testing
