#include "Platform/Readings/LinuxOperatorReadings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>

#include <cstdlib>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "Platform/Logind/DrmConnectors.h"
#include "Platform/Process/LinuxProcessRunner.h"
#include "Platform/Logind/LogindBus.h"
#include "Platform/DBus/SdBusHandles.h"
#include "Platform/X11/X11DisplayPower.h"
#include "TarvoBase/FileDescriptor.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// What a program printed when it ran to its end; nothing when it could not start or hung.
std::optional<ProcessRunner::Result> runProgram(const std::string& executable, const std::vector<std::string>& arguments) {
    try {
        auto result = LinuxProcessRunner::runAndWait(executable, arguments, LinuxOperatorReadings::answerTimeout);
        if (result.timedOut) return std::nullopt;
        return result;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// What logind tells of a session; each part nothing where logind did not say.
struct SessionState {
    std::optional<bool> locked;
    std::optional<bool> active;
    std::optional<std::string> seat;
    std::optional<bool> idle;
    std::optional<std::uint64_t> idleSinceMicros;
};

std::optional<bool> booleanProperty(sd_bus* bus, const std::string& session, const char* name) {
    SdBusError error;
    int value = 0;
    if (sd_bus_get_property_trivial(bus, LogindBus::name, session.c_str(), LogindBus::sessionInterface, name,
                                    error.get(), 'b', &value) < 0) {
        return std::nullopt;
    }
    return value != 0;
}

std::optional<std::uint64_t> timeProperty(sd_bus* bus, const std::string& session, const char* name) {
    SdBusError error;
    std::uint64_t value = 0;
    if (sd_bus_get_property_trivial(bus, LogindBus::name, session.c_str(), LogindBus::sessionInterface, name,
                                    error.get(), 't', &value) < 0) {
        return std::nullopt;
    }
    return value;
}

// The seat's name, empty for a session on none.
std::optional<std::string> seatProperty(sd_bus* bus, const std::string& session) {
    SdBusError error;
    sd_bus_message* reply = nullptr;
    if (sd_bus_get_property(bus, LogindBus::name, session.c_str(), LogindBus::sessionInterface, "Seat", error.get(),
                            &reply, "(so)") < 0) {
        return std::nullopt;
    }
    const SdBusMessage owned(reply);
    const char* seat = nullptr;
    const char* path = nullptr;
    if (sd_bus_message_read(reply, "(so)", &seat, &path) < 0) return std::nullopt;
    return seat;
}

// The caller's own session as logind on `bus` shows it; nothing when logind cannot be asked or
// knows no session of ours.
std::optional<SessionState> readSession(const std::optional<std::string>& address) {
    const SdBus bus = connectToBus(address);
    if (!bus) return std::nullopt;
    sd_bus_set_method_call_timeout(bus.get(), std::chrono::microseconds(LinuxOperatorReadings::answerTimeout).count());
    SdBusError error;
    const auto session = LogindBus::ownSession(bus.get(), error.get());
    if (!session) return std::nullopt;
    return SessionState{
        .locked = booleanProperty(bus.get(), *session, "LockedHint"),
        .active = booleanProperty(bus.get(), *session, "Active"),
        .seat = seatProperty(bus.get(), *session),
        .idle = booleanProperty(bus.get(), *session, "IdleHint"),
        .idleSinceMicros = timeProperty(bus.get(), *session, "IdleSinceHint"),
    };
}

// A D-Bus address value with its %XX escapes undone; nothing when an escape is malformed.
std::optional<std::string> unescaped(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            text.push_back(value[i]);
            continue;
        }
        unsigned byte = 0;
        const char* first = value.data() + i + 1;
        if (i + 2 >= value.size() || std::from_chars(first, first + 2, byte, 16).ptr != first + 2) return std::nullopt;
        text.push_back(static_cast<char>(byte));
        i += 2;
    }
    return text;
}

// The local sockets a D-Bus address list names, an abstract name with its leading NUL. Other
// transports are left out: this machine's own buses listen on local sockets.
std::vector<std::string> socketNames(std::string_view addresses) {
    std::vector<std::string> names;
    for (const std::string_view address : split(addresses, ';')) {
        if (!address.starts_with("unix:")) continue;
        for (const std::string_view pair : split(address.substr(5), ',')) {
            const std::size_t equals = pair.find('=');
            if (equals == std::string_view::npos) continue;
            const std::string_view key = pair.substr(0, equals);
            const auto value = unescaped(pair.substr(equals + 1));
            if (!value || value->empty()) continue;
            if (key == "path") names.push_back(*value);
            if (key == "abstract") names.push_back(std::string(1, '\0') + *value);
        }
    }
    return names;
}

// Whether something listens on the socket. A listener too busy to take the connection at once
// still counts.
bool listens(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const bool abstract = name.front() == '\0';
    if (name.size() + (abstract ? 0 : 1) > sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1));
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.isOpen()) return false;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) return true;
    return errno == EAGAIN || errno == EINPROGRESS;
}

// The usual sources, with the home folder HOME names.
LinuxOperatorReadings::Sources usualSources(const UserEnvironment& environment) {
    LinuxOperatorReadings::Sources sources;
    if (environment.home.starts_with('/')) sources.home = std::filesystem::path(environment.home);
    return sources;
}

} // namespace

LinuxOperatorReadings::LinuxOperatorReadings(std::shared_ptr<const Clock> clock,
                                             std::shared_ptr<const MacSystemCalls> systemCalls,
                                             std::filesystem::path sysfsRoot, Sources sources,
                                             std::shared_ptr<X11Display> desktop)
    : clock_(std::move(clock)),
      systemCalls_(std::move(systemCalls)),
      root_(std::move(sysfsRoot)),
      sources_(std::move(sources)) {
    if (desktop) desktop_.emplace(desktop->name(), std::move(desktop));
}

LinuxOperatorReadings::LinuxOperatorReadings(std::shared_ptr<const Clock> clock,
                                             std::shared_ptr<const MacSystemCalls> systemCalls,
                                             const UserEnvironment& environment, std::shared_ptr<X11Display> desktop)
    : LinuxOperatorReadings(std::move(clock), std::move(systemCalls), "/sys", usualSources(environment),
                            std::move(desktop)) {
    // A display that is not there yet is read once it is.
    if (!desktop_ && !environment.display.empty()) desktop_.emplace(environment.display);
}

std::optional<bool> LinuxOperatorReadings::fullDiskAccess() const {
    if (!sources_.home) return std::nullopt;
    if (::access(sources_.home->c_str(), R_OK | X_OK) == 0) return true;
    if (errno == EACCES || errno == EPERM) return false;
    return std::nullopt;
}

std::optional<bool> LinuxOperatorReadings::screenCaptureAllowed() const {
    return desktop_ ? desktop_->screenCaptureAllowed() : std::nullopt;
}

std::optional<bool> LinuxOperatorReadings::postEventAllowed() const {
    return desktop_ ? desktop_->postEventAllowed() : std::nullopt;
}

// Accessibility is usable when the session bus names an accessibility bus and that bus
// answers; a session bus that knows of none means it is off. One named that does not answer (it
// ended, or is restarting) is not off: whether it is cannot be told. Nor is one that answered
// here before and is named no more: its launcher ended with it, and nothing the user turns on
// brings it back.
std::optional<bool> LinuxOperatorReadings::accessibilityTrusted() const {
    const auto answer = runProgram(sources_.dbusSend, {"--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                                                       "/org/a11y/bus", "org.a11y.Bus.GetAddress"});
    if (!answer) return std::nullopt;
    if (answer->exitCode != 0) {
        const bool named = answer->standardError.find("org.freedesktop.DBus.Error.ServiceUnknown") == std::string::npos;
        if (named || accessibilityAnswered_) return std::nullopt;
        return false;
    }
    const auto names = socketNames(trimmed(answer->standardOutput));
    if (names.empty() || std::ranges::none_of(names, listens)) return std::nullopt;
    accessibilityAnswered_ = true;
    return true;
}

std::optional<Json> LinuxOperatorReadings::sessionDictionary() const {
    const auto session = readSession(sources_.logindBus);
    // Without a lock state there is no dictionary at all: a dictionary without the lock key
    // would read as an unlocked screen.
    if (!session || !session->locked) return std::nullopt;
    Json dictionary = Json::object();
    dictionary[std::string(lockedKey)] = *session->locked;
    // A session without a seat, such as a remote login, is on no screen at all.
    if (session->active && session->seat) {
        dictionary[std::string(onConsoleKey)] = *session->active && !session->seat->empty();
    }
    return dictionary;
}

std::optional<OperatorSystemReadings::Displays> LinuxOperatorReadings::displays() const {
    if (desktop_) {
        if (auto monitors = desktop_->displays()) return monitors;
    }
    const auto found = DrmConnectors::read(root_);
    if (!found) return std::nullopt;
    // The kernel shows each connector's modes but not the one in use: the size stays unknown.
    return Displays{static_cast<int>(std::ranges::count_if(*found, &DrmConnectors::Connector::active)), std::nullopt};
}

// Asked of the X server on a connection of its own each time: this reading is also taken on
// the system events' thread, beside the capability reading.
std::optional<bool> LinuxOperatorReadings::displaysAsleep() const {
    if (desktop_) {
        if (const auto asleep = X11DisplayPower::asleep(desktop_->displayName())) return asleep;
    }
    const auto found = DrmConnectors::read(root_);
    return found ? DrmConnectors::everyDisplayOff(*found) : std::nullopt;
}

// logind only tells how long a session has been idle once the desktop has called it idle;
// until then the time since the last input is the X server's, or unknown without one.
std::optional<std::int64_t> LinuxOperatorReadings::idleSeconds() const {
    if (const auto seconds = idleSecondsFromLogind()) return seconds;
    return desktop_ ? desktop_->idleSeconds() : std::nullopt;
}

std::optional<std::int64_t> LinuxOperatorReadings::idleSecondsFromLogind() const {
    const auto session = readSession(sources_.logindBus);
    if (!session || session->idle != true || !session->idleSinceMicros) return std::nullopt;
    constexpr auto latest = std::chrono::duration_cast<std::chrono::microseconds>(Clock::Date::duration::max());
    const std::uint64_t micros = *session->idleSinceMicros;
    if (micros == 0 || micros > static_cast<std::uint64_t>(latest.count())) return std::nullopt;
    const Clock::Date idleSince{std::chrono::microseconds(micros)};
    return std::chrono::duration_cast<std::chrono::seconds>(clock_->date() - idleSince).count();
}

} // namespace tarvo
