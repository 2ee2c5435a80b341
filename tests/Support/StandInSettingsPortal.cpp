/*
 * Serves the desktop settings portal's object on a bus. The constructor registers one handler for
 * both ReadOne and Read, then takes the portal's name. The handler answers only the appearance's
 * colour scheme. changeColourScheme stores a new value and emits SettingChanged under the
 * connection's lock.
 */
#include "Support/StandInSettingsPortal.h"

#include <string_view>

namespace tarvo::testing {
namespace {

constexpr const char* path = "/org/freedesktop/portal/desktop";
constexpr const char* interface = "org.freedesktop.portal.Settings";
constexpr std::string_view appearance = "org.freedesktop.appearance";
constexpr std::string_view colourSchemeKey = "color-scheme";

} // namespace

int StandInSettingsPortal::read(sd_bus_message* call, void* self, sd_bus_error* error) {
    const auto& portal = *static_cast<StandInSettingsPortal*>(self);
    const char* space = nullptr;
    const char* key = nullptr;
    // A negative return makes sd-bus answer the call with an error, as it does when the arguments
    // are not two strings.
    if (sd_bus_message_read(call, "ss", &space, &key) < 0) return -EINVAL;
    // Comparing a C string with a string_view compares text, not pointers, so any other namespace
    // or key gets the portal's NotFound error.
    if (space != appearance || key != colourSchemeKey) {
        return sd_bus_error_set(error, "org.freedesktop.portal.Error.NotFound", "no such setting");
    }
    // Read gives the value inside one more variant.
    if (std::string_view(sd_bus_message_get_member(call)) == "Read") {
        // For scheme 1, Read answers a variant holding a variant holding u 1, while ReadOne
        // answers a variant holding u 1.
        return sd_bus_reply_method_return(call, "v", "v", "u", portal.colourScheme_);
    }
    return sd_bus_reply_method_return(call, "v", "u", portal.colourScheme_);
}

StandInSettingsPortal::StandInSettingsPortal(const std::string& busAddress, std::uint32_t colourScheme)
    : colourScheme_(colourScheme), connection_(busAddress) {
    // The table is static because it must last as long as the object stays registered; `this` is
    // the userdata that read receives as self.
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("ReadOne", "ss", "v", &StandInSettingsPortal::read, 0),
        SD_BUS_METHOD("Read", "ss", "v", &StandInSettingsPortal::read, 0),
        SD_BUS_SIGNAL("SettingChanged", "ssv", 0),
        SD_BUS_VTABLE_END,
    };
    connection_.with([&](sd_bus* bus) {
        sd_bus_slot* slot = nullptr;
        checkStandIn(sd_bus_add_object_vtable(bus, &slot, path, interface, table, this), "the settings");
        connection_.keep(slot);
        // The object is added before the name is requested, so a client that sees the name appear
        // finds the object already there.
        checkStandIn(sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0), "owning the portal's name");
    });
}

void StandInSettingsPortal::changeColourScheme(std::uint32_t colourScheme) {
    connection_.with([&](sd_bus* bus) {
        // The value changes before the signal and in the same locked step, so a Read answered
        // after the signal already gives the new scheme.
        colourScheme_ = colourScheme;
        checkStandIn(sd_bus_emit_signal(bus, path, interface, "SettingChanged", "ssv", appearance.data(),
                                        colourSchemeKey.data(), "u", colourScheme),
                     "SettingChanged");
    });
}

} // namespace tarvo::testing
