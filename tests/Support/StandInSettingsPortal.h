#pragma once

#include <cstdint>
#include <string>

#include "Support/StandInBusConnection.h"

namespace tarvo::testing {

// A stand-in for the desktop's settings portal on a bus: it owns the portal's name, answers for
// the appearance's "color-scheme" (1 dark, 2 light, 0 no preference) through ReadOne and the
// older Read, and says so when the test changes it.
class StandInSettingsPortal {
public:
    // Throws when it cannot connect or own the name.
    StandInSettingsPortal(const std::string& busAddress, std::uint32_t colourScheme);

    StandInSettingsPortal(const StandInSettingsPortal&) = delete;
    StandInSettingsPortal& operator=(const StandInSettingsPortal&) = delete;

    // Changes the colour scheme and emits SettingChanged.
    void changeColourScheme(std::uint32_t colourScheme);

private:
    static int read(sd_bus_message* call, void* self, sd_bus_error* error);

    // Touched only with the connection locked.
    std::uint32_t colourScheme_;
    // Goes first, and no handler runs after.
    StandInBusConnection connection_;
};

} // namespace tarvo::testing
