#pragma once

#include <string>

namespace tarvo {

// Where this user's files, desktop and buses are, as the environment named them when the program
// started. Read once, in `main`, and handed to whatever needs a place: nothing below it reads the
// environment, so a test hands each part the places it wants. An unset variable reads as empty,
// as every reader here takes an empty one to name nothing.
struct UserEnvironment {
    std::string home;              // HOME
    std::string configHome;        // XDG_CONFIG_HOME
    std::string dataHome;          // XDG_DATA_HOME
    std::string cacheHome;         // XDG_CACHE_HOME
    std::string dataDirs;          // XDG_DATA_DIRS
    std::string runtimeDir;        // XDG_RUNTIME_DIR
    std::string display;           // DISPLAY
    std::string waylandDisplay;    // WAYLAND_DISPLAY
    std::string currentDesktop;    // XDG_CURRENT_DESKTOP, the desktop's names, most specific first
    std::string sessionBus;        // DBUS_SESSION_BUS_ADDRESS
    std::string accessibilityBus;  // AT_SPI_BUS_ADDRESS, a bus the user chose over the session's
    std::string searchPath;        // PATH, where programs are looked up
    std::string logVerbosity;      // TARVO_LOG
    std::string browser;           // TARVO_BROWSER, a Chromium to run in place of the system's

    // The process's environment now.
    static UserEnvironment read();

    // Whether a display is named at all, X or Wayland.
    bool hasDisplay() const { return !display.empty() || !waylandDisplay.empty(); }
};

} // namespace tarvo
