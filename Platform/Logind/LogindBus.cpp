#include "Platform/Logind/LogindBus.h"

#include "Platform/DBus/SdBusHandles.h"

namespace tarvo::LogindBus {

std::optional<std::string> ownSession(sd_bus* bus, sd_bus_error* error) {
    sd_bus_message* reply = nullptr;
    // "auto" is the session the caller runs in, or else its user's session on a display.
    if (sd_bus_call_method(bus, name, managerPath, managerInterface, "GetSession", error, &reply, "s", "auto") < 0) {
        return std::nullopt;
    }
    const SdBusMessage owned(reply);
    const char* path = nullptr;
    if (sd_bus_message_read(reply, "o", &path) < 0) return std::nullopt;
    return path;
}

} // namespace tarvo::LogindBus
