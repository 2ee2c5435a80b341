#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvo::testing {

// The configuration of a test's own session bus, written into `folder`: any client may own any
// name and talk to any other, as on a desktop's session bus, but the bus starts only the services
// named in `services` (copied from the system's folder of session services into one of the
// test's own), so that nothing else installed on the computer, a notification daemon say, ever
// comes to a test's bus. Gives the configuration file's path, for dbus-daemon's --config-file.
std::filesystem::path writeTestBusConfiguration(const std::filesystem::path& folder,
                                                const std::vector<std::string>& services = {});

} // namespace tarvo::testing
