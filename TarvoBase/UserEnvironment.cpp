/*
 * Copies the process environment into a `UserEnvironment`, one `getenv` per field. An unset
 * variable and one set to empty both come out as an empty string.
 */
#include "TarvoBase/UserEnvironment.h"

#include <cstdlib>

namespace tarvo {
namespace {

std::string variable(const char* name) {
    // `getenv` gives null for an unset variable; that becomes "" rather than a null passed to
    // `std::string`.
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

UserEnvironment UserEnvironment::read() {
    return {
        .home = variable("HOME"),
        .configHome = variable("XDG_CONFIG_HOME"),
        .dataHome = variable("XDG_DATA_HOME"),
        .cacheHome = variable("XDG_CACHE_HOME"),
        .dataDirs = variable("XDG_DATA_DIRS"),
        .runtimeDir = variable("XDG_RUNTIME_DIR"),
        .display = variable("DISPLAY"),
        .waylandDisplay = variable("WAYLAND_DISPLAY"),
        .currentDesktop = variable("XDG_CURRENT_DESKTOP"),
        .sessionBus = variable("DBUS_SESSION_BUS_ADDRESS"),
        .accessibilityBus = variable("AT_SPI_BUS_ADDRESS"),
        .searchPath = variable("PATH"),
        .logVerbosity = variable("TARVO_LOG"),
        .browser = variable("TARVO_BROWSER"),
    };
}

} // namespace tarvo
