/*
 * Writes a private session-bus configuration into `folder`. Each requested service's `.service`
 * file is copied from the system's session service folder into `folder/services`, and `bus.conf`
 * is then written to point the bus at that folder.
 */
#include "Support/TestBusConfiguration.h"

#include <fstream>
#include <stdexcept>

namespace tarvo::testing {
namespace {

constexpr const char* systemSessionServices = "/usr/share/dbus-1/services";

} // namespace

std::filesystem::path writeTestBusConfiguration(const std::filesystem::path& folder,
                                                const std::vector<std::string>& services) {
    const std::filesystem::path serviceFolder = folder / "services";
    std::filesystem::create_directories(serviceFolder);
    for (const std::string& service : services) {
        // A service "org.example.Thing" is looked for as
        // `/usr/share/dbus-1/services/org.example.Thing.service`.
        const std::filesystem::path file = std::filesystem::path(systemSessionServices) / (service + ".service");
        std::error_code missing;
        // Errors go into `missing` and are dropped, so a service that is not installed, or a file
        // already copied there, is skipped without a throw.
        std::filesystem::copy_file(file, serviceFolder / file.filename(), missing);
    }
    const std::filesystem::path configuration = folder / "bus.conf";
    std::ofstream written(configuration);
    written << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <keep_umask/>\n"
               "  <listen>unix:tmpdir="
            << folder.string()
            << "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <servicedir>"
            << serviceFolder.string()
            << "</servicedir>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
    // A file that could not be opened leaves the stream failed too, so that also throws here.
    if (!written.flush()) throw std::runtime_error("could not write the test bus's configuration into " + folder.string());
    return configuration;
}

} // namespace tarvo::testing
