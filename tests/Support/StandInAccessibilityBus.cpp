/*
 * Serves one method, GetAddress, on /org/a11y/bus, and it answers with the address held by the
 * object. The object then queues for the org.a11y.Bus name on the given session bus. The handler
 * runs on the connection's serving thread.
 */
#include "Support/StandInAccessibilityBus.h"

#include <utility>

namespace tarvo::testing {

int StandInAccessibilityBus::getAddress(sd_bus_message* call, void* self, sd_bus_error*) {
    // `self` is the `this` handed to sd_bus_add_object_vtable in the constructor.
    return sd_bus_reply_method_return(call, "s", static_cast<StandInAccessibilityBus*>(self)->address_.c_str());
}

StandInAccessibilityBus::StandInAccessibilityBus(const std::string& sessionBus, std::string address)
    : address_(std::move(address)), connection_(sessionBus) {
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetAddress", "", "s", &StandInAccessibilityBus::getAddress, 0),
        SD_BUS_VTABLE_END,
    };
    connection_.with([&](sd_bus* bus) {
        sd_bus_slot* slot = nullptr;
        checkStandIn(sd_bus_add_object_vtable(bus, &slot, "/org/a11y/bus", "org.a11y.Bus", table, this),
                     "the accessibility bus object");
        connection_.keep(slot);
        // With SD_BUS_NAME_QUEUE the request succeeds while another owner holds the name, and the
        // bus hands the name over when that owner leaves.
        const int asked = sd_bus_request_name(bus, "org.a11y.Bus", SD_BUS_NAME_QUEUE);
        checkStandIn(asked, "asking for the accessibility bus's name");
    });
}

} // namespace tarvo::testing
