#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "Platform/DBus/SdBusHandles.h"
#include "TarvoBase/FileDescriptor.h"
#include "TarvoBase/RunLoop.h"

namespace tarvo {

// Hears the desktop's settings portal on the session bus say that the colour scheme changed, and
// tells the loop that made it whether the desktop now prefers dark. A thread of its own listens.
// Without a session bus it hears nothing. Made and destroyed on the loop's thread.
class PortalColourScheme {
public:
    using OnChange = std::function<void(bool dark)>;

    // A change made once this returns is heard.
    explicit PortalColourScheme(OnChange onChange);
    // No `onChange` runs after this returns.
    ~PortalColourScheme();
    PortalColourScheme(const PortalColourScheme&) = delete;
    PortalColourScheme& operator=(const PortalColourScheme&) = delete;

    // Whether it listens: false without a session bus.
    bool listening() const { return thread_.joinable(); }

    // Whether the settings portal on the session bus prefers dark now; nothing when there is no
    // bus, no portal, or no answer within half a second.
    static std::optional<bool> prefersDarkNow();

    // Whether a "color-scheme" value prefers dark: 1 does; 2 prefers light and 0 says nothing,
    // and the desktop is then light.
    static bool prefersDark(std::uint32_t scheme) { return scheme == 1; }

private:
    static int onSettingChanged(sd_bus_message* message, void* self, sd_bus_error* error);
    void listen();

    RunLoop& loop_;
    // Reached by the thread's posts only while this lives.
    std::shared_ptr<OnChange> onChange_;
    SdBus bus_;
    SdBusSlot match_;
    FileDescriptor stop_;
    std::thread thread_;
};

} // namespace tarvo
