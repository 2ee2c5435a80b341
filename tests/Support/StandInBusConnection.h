#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/DBus/SdBusHandles.h"

namespace tarvo::testing {

// The connection of a stand-in for a service to a private bus, served on a thread of its own
// until it goes. The stand-in's handlers run on that thread, with the connection locked.
class StandInBusConnection {
public:
    // Throws when it cannot connect.
    explicit StandInBusConnection(const std::string& busAddress);
    // Stops serving, then lets go of the stand-in's objects and of the bus.
    ~StandInBusConnection();

    StandInBusConnection(const StandInBusConnection&) = delete;
    StandInBusConnection& operator=(const StandInBusConnection&) = delete;

    // Runs `work` with the bus while no handler runs, then sends whatever it queued.
    template <typename Work>
    void with(Work work) {
        std::lock_guard guard(lock_);
        work(bus_.get());
        sd_bus_flush(bus_.get());
    }

    // The name the bus gave the connection.
    std::string uniqueName();

    // Keeps an object's or a match's slot until serving has stopped.
    void keep(sd_bus_slot* slot) { slots_.emplace_back(slot); }

private:
    void serve();

    std::mutex lock_;
    SdBus bus_;
    // Released before the bus.
    std::vector<SdBusSlot> slots_;
    std::atomic<bool> stopping_ = false;
    std::thread server_;
};

// Throws, naming `what`, when an sd-bus call failed.
void checkStandIn(int result, const std::string& what);

} // namespace tarvo::testing
