#pragma once

#include <string>

#include "Support/StandInBusConnection.h"

namespace tarvo::testing {

// Stands in for the session's accessibility bus launcher: it owns "org.a11y.Bus" and names
// `address` as the accessibility bus. It waits in line for the name while the launcher has it, and
// takes it over when the launcher goes, so nothing starts the launcher again meanwhile.
class StandInAccessibilityBus {
public:
    // Throws when it cannot connect or ask for the name.
    StandInAccessibilityBus(const std::string& sessionBus, std::string address);

    StandInAccessibilityBus(const StandInAccessibilityBus&) = delete;
    StandInAccessibilityBus& operator=(const StandInAccessibilityBus&) = delete;

private:
    static int getAddress(sd_bus_message* call, void* self, sd_bus_error* error);

    const std::string address_;
    // Goes first, and no handler runs after.
    StandInBusConnection connection_;
};

} // namespace tarvo::testing
