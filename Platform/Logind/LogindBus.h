#pragma once

#include <optional>
#include <string>

#include <systemd/sd-bus.h>

namespace tarvo::LogindBus {

// Where logind answers on the system bus.
inline constexpr const char* name = "org.freedesktop.login1";
inline constexpr const char* managerPath = "/org/freedesktop/login1";
inline constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
inline constexpr const char* sessionInterface = "org.freedesktop.login1.Session";

// The object path of the caller's own session, or else of its user's graphical one; nothing, with
// `error` saying why, when logind names none or cannot be asked.
std::optional<std::string> ownSession(sd_bus* bus, sd_bus_error* error);

} // namespace tarvo::LogindBus
