/*
 * Reads and watches the desktop portal's colour-scheme setting on the user's session bus.
 * `prefersDarkNow` opens a bus of its own for a single blocking read. The object opens another
 * bus, adds a match for the SettingChanged signal of that one key, and starts a thread that serves
 * the bus until an eventfd, written by the destructor, wakes it. Each signal becomes a post of the
 * dark flag to the loop that made the object.
 */
#include "Platform/DBus/PortalColourScheme.h"

#include <cerrno>
#include <cstdint>
#include <string_view>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tarvo {
namespace {

constexpr const char* colourSchemeChanges = "type='signal',sender='org.freedesktop.portal.Desktop',"
                                            "path='/org/freedesktop/portal/desktop',"
                                            "interface='org.freedesktop.portal.Settings',member='SettingChanged',"
                                            "arg0='org.freedesktop.appearance',arg1='color-scheme'";
// How long the session bus may take to answer a read or take the match: both are asked on the
// loop's thread.
constexpr std::uint64_t answerTimeoutMicros = 500'000;

// The portal's "color-scheme": 1 prefers dark, 2 light, 0 says nothing. `method` is "ReadOne",
// or the older "Read", whose answer wraps the value in one more variant.
std::optional<std::uint32_t> colourScheme(sd_bus* bus, const char* method) {
    SdBusError failed;
    sd_bus_message* raw = nullptr;
    if (sd_bus_call_method(bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                           "org.freedesktop.portal.Settings", method, failed.get(), &raw, "ss",
                           "org.freedesktop.appearance", "color-scheme") < 0) {
        return std::nullopt;
    }
    const SdBusMessage reply(raw);
    const bool wrapped = std::string_view(method) == "Read";
    // Read's answer is a variant holding a variant holding the u; ReadOne's is a single variant.
    if (wrapped && sd_bus_message_enter_container(reply.get(), 'v', "v") < 0) return std::nullopt;
    if (sd_bus_message_enter_container(reply.get(), 'v', "u") < 0) return std::nullopt;
    std::uint32_t scheme = 0;
    if (sd_bus_message_read(reply.get(), "u", &scheme) < 0) return std::nullopt;
    return scheme;
}

} // namespace

std::optional<bool> PortalColourScheme::prefersDarkNow() {
    sd_bus* raw = nullptr;
    // A connection only for this call, closed when `bus` goes.
    if (sd_bus_open_user(&raw) < 0) return std::nullopt;
    const SdBus bus(raw);
    sd_bus_set_method_call_timeout(bus.get(), answerTimeoutMicros);
    auto scheme = colourScheme(bus.get(), "ReadOne");
    // A portal without ReadOne fails the first call; the older method is then tried.
    if (!scheme) scheme = colourScheme(bus.get(), "Read");
    // A 0 counts as no answer, like no bus or no portal, rather than as light.
    if (!scheme || *scheme == 0) return std::nullopt;
    return prefersDark(*scheme);
}

PortalColourScheme::PortalColourScheme(OnChange onChange)
    : loop_(RunLoop::current()), onChange_(std::make_shared<OnChange>(std::move(onChange))),
      stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    sd_bus* bus = nullptr;
    // When this returns early, no thread is started: `listening` is false and the destructor
    // returns at once.
    if (!stop_.isOpen() || sd_bus_open_user(&bus) < 0) return;
    bus_.reset(bus);
    sd_bus_set_method_call_timeout(bus, answerTimeoutMicros);
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_match(bus, &slot, colourSchemeChanges, &PortalColourScheme::onSettingChanged, this) < 0) {
        bus_.reset();
        return;
    }
    match_.reset(slot);
    // Started last, once the match is in place, so a change made after the constructor returns is
    // heard.
    thread_ = std::thread([this] { listen(); });
}

PortalColourScheme::~PortalColourScheme() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    // Any nonzero count makes the eventfd readable, which wakes the thread's poll; a write cut
    // short by a signal is tried again.
    while (::write(stop_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    // Joined before any member is destroyed, so no handler runs on a dead object.
    thread_.join();
}

// On the thread, until it is stopped or the bus goes away.
void PortalColourScheme::listen() {
    for (;;) {
        int processed = 0;
        // Every queued message is handled before sleeping; a negative result means the bus broke,
        // and the thread ends.
        while ((processed = sd_bus_process(bus_.get(), nullptr)) > 0) {
        }
        if (processed < 0) return;
        pollfd watched[2] = {{stop_.get(), POLLIN, 0},
                             {sd_bus_get_fd(bus_.get()), static_cast<short>(sd_bus_get_events(bus_.get())), 0}};
        if (::poll(watched, 2, -1) < 0 && errno != EINTR) return;
        // A poll cut short by a signal just goes round again; a readable eventfd ends the thread.
        if (watched[0].revents != 0) return;
    }
}

int PortalColourScheme::onSettingChanged(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& watch = *static_cast<PortalColourScheme*>(self);
    const char* space = nullptr;
    const char* key = nullptr;
    std::uint32_t scheme = 0;
    // A value that is not a u fails the read, and the signal is ignored.
    if (sd_bus_message_read(message, "ssv", &space, &key, "u", &scheme) < 0) return 0;
    const bool dark = prefersDark(scheme);
    // Held weakly: once the object is destroyed, a post still waiting on the loop does nothing.
    watch.loop_.post([onChange = std::weak_ptr<OnChange>(watch.onChange_), dark] {
        if (const auto live = onChange.lock()) (*live)(dark);
    });
    return 0;
}

} // namespace tarvo
