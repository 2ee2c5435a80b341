/*
 * Runs a thread that reports sleep, wake and screen-lock changes from logind over the system bus,
 * and changes in whether the displays are asleep. It reports them by posting the caller's handlers
 * onto the run loop that called watch. The Listener owns the bus connection and its match slots,
 * dispatches pending messages, and asks the displays callback every displaysEvery. Between passes
 * it sleeps in poll on the bus descriptor and an eventfd, until the bus timeout, the next display
 * check or a stop, whichever comes first. The destructor writes to the eventfd to end the loop and
 * joins the thread.
 */
#include "Platform/Logind/LinuxOperatorSystemEvents.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "Platform/Logind/LogindBus.h"
#include "Platform/DBus/SdBusHandles.h"
#include "TarvoBase/PlainLog.h"

namespace tarvo {
namespace {

// The signals of every session are heard, and those of other sessions left out by their path:
// the matches are then in place before logind is first asked, so no change of our session is
// missed between the two.
constexpr const char* sessionSignals = "type='signal',sender='org.freedesktop.login1',"
                                       "interface='org.freedesktop.login1.Session',"
                                       "path_namespace='/org/freedesktop/login1/session'";
// The arg0 match lets through only changes to Session properties; changesLockOrActivity then keeps
// those naming LockedHint or Active.
constexpr const char* sessionChanges = "type='signal',sender='org.freedesktop.login1',"
                                       "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                                       "path_namespace='/org/freedesktop/login1/session',"
                                       "arg0='org.freedesktop.login1.Session'";

// Milliseconds from now until a monotonic time in microseconds, as poll takes them.
int millisecondsUntil(std::uint64_t monotonicMicros) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowMicros =
        static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
    // A due time already passed makes poll return at once.
    if (monotonicMicros <= nowMicros) return 0;
    // Rounded up so poll does not wake just before the bus's deadline, and capped at a minute to
    // fit an int: 1500 µs ahead gives 2 ms.
    return static_cast<int>(std::min<std::uint64_t>((monotonicMicros - nowMicros + 999) / 1000, 60'000));
}

bool namesLockOrActivity(std::string_view property) { return property == "LockedHint" || property == "Active"; }

// Whether a PropertiesChanged of a session changed its lock or its activity, whether it gives
// the new value or only says that it changed.
bool changesLockOrActivity(sd_bus_message* message) {
    const char* interface = nullptr;
    // The first argument names the interface whose properties changed.
    if (sd_bus_message_read(message, "s", &interface) < 0) return false;
    bool found = false;
    if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0) return false;
    // Each changed property is an entry of name and variant; the value is skipped, since only the
    // name matters.
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* name = nullptr;
        // A malformed entry ends the reading with what was found so far.
        if (sd_bus_message_read(message, "s", &name) < 0 || sd_bus_message_skip(message, "v") < 0) return found;
        found = found || namesLockOrActivity(name);
        if (sd_bus_message_exit_container(message) < 0) return found;
    }
    if (sd_bus_message_exit_container(message) < 0) return found;
    // Then come the names of properties that changed without their value given.
    if (sd_bus_message_enter_container(message, 'a', "s") < 0) return found;
    const char* invalidated = nullptr;
    while (sd_bus_message_read(message, "s", &invalidated) > 0) found = found || namesLockOrActivity(invalidated);
    return found;
}

} // namespace

// Lives on the events thread and is touched by nothing else.
class LinuxOperatorSystemEvents::Listener {
public:
    Listener(RunLoop& loop, Handlers handlers, DisplaysAsleep displaysAsleep)
        : loop_(loop), handlers_(std::move(handlers)), displaysAsleep_(std::move(displaysAsleep)) {}

    // Without logind the loop still checks the displays, and polls only the stop eventfd.
    void run(const std::optional<std::string>& busAddress, int stop, std::chrono::milliseconds displaysEvery) {
        if (!listenToLogind(busAddress)) {
            bus_.reset();
            PlainLog::write("tarvo: no system bus or no logind here — the operator hears of no sleep, wake or "
                            "screen lock from the system");
        }
        // The first pass checks the displays at once, giving later readings a state to compare
        // with.
        auto nextDisplays = std::chrono::steady_clock::now();
        for (;;) {
            // Drains messages that arrived during the last poll before the next timeout is worked
            // out.
            processBus();
            const auto now = std::chrono::steady_clock::now();
            if (now >= nextDisplays) {
                checkDisplays();
                nextDisplays = now + displaysEvery;
            }
            const auto untilDisplays = std::chrono::ceil<std::chrono::milliseconds>(nextDisplays - now);
            // A display check already due gives a timeout of 0.
            int timeout = static_cast<int>(std::max<std::int64_t>(untilDisplays.count(), 0));
            pollfd watched[2] = {{stop, POLLIN, 0}, {-1, 0, 0}};
            if (bus_) {
                watched[1] = {sd_bus_get_fd(bus_.get()), static_cast<short>(sd_bus_get_events(bus_.get())), 0};
                std::uint64_t due = 0;
                // UINT64_MAX means the bus has no deadline of its own.
                if (sd_bus_get_timeout(bus_.get(), &due) > 0 && due != UINT64_MAX) {
                    timeout = std::min(timeout, millisecondsUntil(due));
                }
            }
            // EINTR only repeats the loop; any other poll failure ends the thread.
            if (::poll(watched, bus_ ? 2 : 1, timeout) < 0 && errno != EINTR) return;
            // Any event on the eventfd, an error among them, ends the loop.
            if (watched[0].revents != 0) return;
        }
    }

private:
    bool listenToLogind(const std::optional<std::string>& busAddress) {
        bus_ = connectToBus(busAddress);
        if (!bus_) return false;
        // Bounds method calls made from this thread, such as ownSession below.
        sd_bus_set_method_call_timeout(bus_.get(), std::chrono::microseconds(callTimeout).count());
        sd_bus_slot* sleep = nullptr;
        sd_bus_slot* session = nullptr;
        sd_bus_slot* changes = nullptr;
        const bool matched =
            sd_bus_match_signal(bus_.get(), &sleep, LogindBus::name, LogindBus::managerPath,
                                LogindBus::managerInterface, "PrepareForSleep", &Listener::onPrepareForSleep,
                                this) >= 0 &&
            sd_bus_add_match(bus_.get(), &session, sessionSignals, &Listener::onSessionSignal, this) >= 0 &&
            sd_bus_add_match(bus_.get(), &changes, sessionChanges, &Listener::onSessionChange, this) >= 0;
        // Every slot that was made is kept, even when a later match failed, so each is released
        // through slots_.
        for (sd_bus_slot* slot : {sleep, session, changes}) {
            if (slot) slots_.emplace_back(slot);
        }
        if (!matched) return false;

        SdBusError error;
        auto own = LogindBus::ownSession(bus_.get(), error.get());
        // Outside a logind session, session_ stays empty and isOwnSession rejects every session
        // signal, while sleep and wake still arrive; any other error counts as no logind.
        if (!own) {
            if (!error.has("org.freedesktop.login1.NoSessionForPID") &&
                !error.has("org.freedesktop.login1.NoSuchSession")) {
                return false;
            }
            PlainLog::write("tarvo: logind knows no session of the companion — the operator hears of sleep and wake "
                            "but not of the screen lock");
            return true;
        }
        session_ = std::move(*own);
        return true;
    }

    // Until the connection ends; then logind's events stop, and the displays are still read.
    void processBus() {
        if (!bus_) return;
        int processed = 0;
        // sd_bus_process is positive while it handled something, so this runs until the queue is
        // empty or the connection fails.
        while ((processed = sd_bus_process(bus_.get(), nullptr)) > 0) {
        }
        if (processed < 0) {
            PlainLog::error("tarvo: the system bus went away — the operator hears of no more sleep, wake or "
                            "screen lock from the system");
            // The slots go before the bus, as the field order also keeps.
            slots_.clear();
            bus_.reset();
        }
    }

    void checkDisplays() {
        const std::optional<bool> asleep = displaysAsleep_();
        // A failed read keeps the last known state and posts nothing.
        if (!asleep) return;
        // Only a change from a known state posts, so the first reading sets asleep_ without
        // reporting.
        if (asleep_ && *asleep_ != *asleep) post(handlers_.changed);
        asleep_ = asleep;
    }

    void post(const std::function<void()>& handler) {
        // Handlers are posted, never called here, so they run on the watching loop; an empty
        // handler is skipped.
        if (handler) loop_.post(handler);
    }

    static int onPrepareForSleep(sd_bus_message* message, void* listener, sd_bus_error*) {
        auto& self = *static_cast<Listener*>(listener);
        int sleeping = 0;
        // The flag is true before the system sleeps and false after it wakes.
        if (sd_bus_message_read(message, "b", &sleeping) < 0) return 0;
        self.post(sleeping ? self.handlers_.willSleep : self.handlers_.didWake);
        return 0;
    }

    static int onSessionSignal(sd_bus_message* message, void* listener, sd_bus_error*) {
        auto& self = *static_cast<Listener*>(listener);
        // Signals of other sessions arrive through the namespace match and are dropped here.
        if (!self.isOwnSession(message)) return 0;
        const std::string_view member = sd_bus_message_get_member(message);
        if (member == "Lock" || member == "Unlock") self.post(self.handlers_.changed);
        return 0;
    }

    static int onSessionChange(sd_bus_message* message, void* listener, sd_bus_error*) {
        auto& self = *static_cast<Listener*>(listener);
        if (self.isOwnSession(message) && changesLockOrActivity(message)) self.post(self.handlers_.changed);
        return 0;
    }

    bool isOwnSession(sd_bus_message* message) const {
        const char* path = sd_bus_message_get_path(message);
        // With no session known, nothing matches.
        return !session_.empty() && path && session_ == path;
    }

    RunLoop& loop_;
    const Handlers handlers_;
    const DisplaysAsleep displaysAsleep_;
    SdBus bus_;
    // Released before the bus.
    std::vector<SdBusSlot> slots_;
    std::string session_;
    // Unknown until the first display reading that succeeds.
    std::optional<bool> asleep_;
};

LinuxOperatorSystemEvents::LinuxOperatorSystemEvents(std::optional<std::string> busAddress,
                                                     DisplaysAsleep displaysAsleep,
                                                     std::chrono::milliseconds displaysEvery)
    : busAddress_(std::move(busAddress)),
      displaysAsleep_(std::move(displaysAsleep)),
      displaysEvery_(displaysEvery),
      stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LinuxOperatorSystemEvents::~LinuxOperatorSystemEvents() {
    // A watcher that was never started has no thread to stop.
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    // Retried on interrupt, so the stop is written before the join waits on it.
    while (::write(stop_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
}

void LinuxOperatorSystemEvents::watch(Handlers handlers) {
    // Only the first call starts a thread; later handlers are ignored.
    if (thread_.joinable()) return;
    // The caller's run loop is taken here, so handlers run on it rather than on the events thread.
    auto listener = std::make_unique<Listener>(RunLoop::current(), std::move(handlers), displaysAsleep_);
    // The thread owns the listener and reads busAddress_, stop_ and displaysEvery_ from this
    // object, which the destructor keeps alive by joining first.
    thread_ = std::thread([this, listener = std::move(listener)] {
        listener->run(busAddress_, stop_.get(), displaysEvery_);
    });
}

} // namespace tarvo
