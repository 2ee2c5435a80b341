#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/DBus/SdBusHandles.h"
#include "TarvoBase/FileDescriptor.h"

namespace tarvo {

// One connection to the session bus, served on a thread of its own: sd-bus is not thread-safe,
// so once `start` has run, everything that touches the connection runs on that thread, either as
// a handler of what the bus sends or as work handed over by `post`. Before `start` the making
// thread sets the connection up (names, objects, matches, calls that must answer at once).
class SessionBusThread {
public:
    // The bus at `address`, else the user's session bus (DBUS_SESSION_BUS_ADDRESS); nothing when
    // it cannot be reached.
    static std::unique_ptr<SessionBusThread> connect(const std::optional<std::string>& address);

    // Stops serving, then lets go of the kept slots and of the connection.
    ~SessionBusThread();
    SessionBusThread(const SessionBusThread&) = delete;
    SessionBusThread& operator=(const SessionBusThread&) = delete;

    // On the making thread before `start`, or on the bus's thread after.
    sd_bus* bus() const { return bus_.get(); }
    // Keeps an object's, a match's or a pending call's slot for as long as the connection.
    void keep(sd_bus_slot* slot);

    void start();
    // Runs `work` on the bus's thread; safe from any thread. Dropped once stopping.
    void post(std::function<void()> work);

private:
    SessionBusThread(SdBus bus, FileDescriptor wake);
    void serve();
    void runPosted();

    SdBus bus_;
    // Released before the connection.
    std::vector<SdBusSlot> slots_;
    FileDescriptor wake_;
    std::mutex lock_;
    std::deque<std::function<void()>> posted_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

} // namespace tarvo
