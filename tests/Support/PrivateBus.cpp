/*
 * Runs a dbus-daemon of the test's own on a socket in its temporary folder, with a configuration
 * written there. The constructor calls start, which launches the daemon and waits for it to
 * listen. kill ends that daemon, and start can then bring up a new one at the same address.
 */
#include "Support/PrivateBus.h"

#include <csignal>
#include <stdexcept>

#include <unistd.h>

#include "Support/TestBusConfiguration.h"

namespace tarvo::testing {

bool PrivateBus::available() { return ::access(program, X_OK) == 0; }

PrivateBus::PrivateBus() : address_("unix:path=" + (folder_ / "bus").string()) { start(); }

void PrivateBus::start() {
    // The configuration is written again on each start, so a restart after kill gets a fresh copy
    // in the same folder.
    const std::string configuration = writeTestBusConfiguration(folder_.path()).string();
    daemon_ = std::make_unique<RunningProgram>(
        program,
        std::vector<std::string>{"--config-file=" + configuration, "--nofork", "--nopidfile", "--address=" + address_,
                                 "--print-address=1"},
        std::map<std::string, std::string>{});
    // --print-address=1 makes the daemon write its address to standard output. Seeing that address
    // within ten seconds is taken to mean that clients can connect.
    if (!daemon_->waitFor(address_, std::chrono::seconds(10))) {
        throw std::runtime_error("the private D-Bus daemon did not start: " + daemon_->output());
    }
}

void PrivateBus::kill() {
    // SIGKILL cannot be caught, so the daemon's clients lose their connections abruptly. Asking
    // for the exit status afterwards waits until the daemon has really ended.
    daemon_->signal(SIGKILL);
    daemon_->exitStatus();
}

} // namespace tarvo::testing
