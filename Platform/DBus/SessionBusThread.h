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
//
// The bus may die under it (the desktop session's bus ended). The calls under way are then
// answered with an error, work posted meanwhile finds the connection closed (every call on it
// fails at once), and every `retryInterval` a new connection is tried at the same address; once
// one is made, `onReconnected` sets it up as the first was.
class SessionBusThread {
public:
    static constexpr int retryMilliseconds = 2000;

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

    // Set before `start`; both run on the bus's thread. `onLost` once the connection is gone;
    // `onReconnected` with a new one, which it sets up (false: it could not, and the connection
    // is let go and tried again later).
    void whenLost(std::function<void()> onLost, std::function<bool()> onReconnected);

    void start();
    // Runs `work` on the bus's thread; safe from any thread. Dropped once stopping.
    void post(std::function<void()> work);

private:
    SessionBusThread(SdBus bus, FileDescriptor wake);
    void serve();
    void runPosted();
    // Until the connection is lost or stopping; false when it was lost.
    bool serveConnection();
    void reconnect();

    SdBus bus_;
    std::optional<std::string> address_;
    // Released before the connection.
    std::vector<SdBusSlot> slots_;
    std::function<void()> onLost_;
    std::function<bool()> onReconnected_;
    FileDescriptor wake_;
    std::mutex lock_;
    std::deque<std::function<void()>> posted_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

} // namespace tarvo
