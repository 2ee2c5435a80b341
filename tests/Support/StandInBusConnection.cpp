/*
 * Opens an sd-bus client connection to a given address and serves it on a thread of its own. That
 * thread processes every pending message under lock_, then waits outside the lock, which lets
 * `with` callers get in between rounds. The destructor ends that loop before it releases the kept
 * slots.
 */
#include "Support/StandInBusConnection.h"

#include <stdexcept>

namespace tarvo::testing {

void checkStandIn(int result, const std::string& what) {
    if (result < 0) throw std::runtime_error("stand-in on the bus: " + what + " failed");
}

StandInBusConnection::StandInBusConnection(const std::string& busAddress) {
    sd_bus* bus = nullptr;
    checkStandIn(sd_bus_new(&bus), "sd_bus_new");
    // The bus is owned right away, so a throw from any later setup step still frees it.
    bus_.reset(bus);
    checkStandIn(sd_bus_set_address(bus, busAddress.c_str()), "sd_bus_set_address");
    checkStandIn(sd_bus_set_bus_client(bus, 1), "sd_bus_set_bus_client");
    checkStandIn(sd_bus_start(bus), "sd_bus_start");
    // The thread starts only after every step that can throw, because a constructor that throws
    // runs no destructor to join it.
    server_ = std::thread([this] { serve(); });
}

StandInBusConnection::~StandInBusConnection() {
    stopping_ = true;
    // The join comes before the slots are cleared, so no handler can run while its object is being
    // released.
    server_.join();
    slots_.clear();
}

std::string StandInBusConnection::uniqueName() {
    std::string name;
    with([&](sd_bus* bus) {
        const char* unique = nullptr;
        checkStandIn(sd_bus_get_unique_name(bus, &unique), "sd_bus_get_unique_name");
        name = unique;
    });
    return name;
}

void StandInBusConnection::serve() {
    while (!stopping_) {
        {
            std::lock_guard guard(lock_);
            while (sd_bus_process(bus_.get(), nullptr) > 0) {
            }
        }
        // sd_bus_wait takes microseconds, so this waits at most 20 ms. A set stopping_ is
        // therefore noticed within that time even when no message arrives.
        sd_bus_wait(bus_.get(), 20'000);
    }
}

} // namespace tarvo::testing
