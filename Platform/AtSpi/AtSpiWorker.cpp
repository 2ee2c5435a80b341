#include "Platform/AtSpi/AtSpiWorker.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <sys/time.h>

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include "Platform/GLib/GLibMessages.h"

namespace tarvo {
namespace {

thread_local std::weak_ptr<AtSpiWorker::Queue> workerQueue;
// The buses of the worker whose thread this is.
thread_local const AtSpiWorker::Buses* workerBuses = nullptr;

// The connection the bus library made, held to tell when it is lost. Worker threads only, one
// at a time (a program has one worker).
DBusConnection* made = nullptr;
// The registry's application, which the bus library keeps under the registry's well-known name,
// the same on every bus. Known once a connection went.
AtspiApplication* registry = nullptr;
std::atomic<bool> lost = false;
std::atomic<std::uint64_t> connections = 0;

struct ConnectionRelease {
    void operator()(DBusConnection* connection) const {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
struct DBusFree {
    void operator()(char* text) const { dbus_free(text); }
};
struct MessageRelease {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};

// The accessibility bus the session bus names now, asked on a connection of its own: the bus
// library would ask the session bus it first saw, and the X display it first saw.
std::optional<std::string> accessibilityBus(const std::string& session) {
    if (session.empty()) return std::nullopt;
    DBusError error;
    dbus_error_init(&error);
    const std::unique_ptr<DBusConnection, ConnectionRelease> bus(
        dbus_connection_open_private(session.c_str(), &error));
    std::optional<std::string> address;
    if (bus && dbus_bus_register(bus.get(), &error)) {
        const std::unique_ptr<DBusMessage, MessageRelease> ask(
            dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
        const std::unique_ptr<DBusMessage, MessageRelease> reply(
            ask ? dbus_connection_send_with_reply_and_block(bus.get(), ask.get(), AtSpiWorker::callTimeoutMilliseconds, &error)
                : nullptr);
        const char* given = nullptr;
        if (reply && dbus_message_get_args(reply.get(), &error, DBUS_TYPE_STRING, &given, DBUS_TYPE_INVALID) && given &&
            *given) {
            address = given;
        }
    }
    dbus_error_free(&error);
    return address;
}

// A bus's unique names, ":1.5", in the order the bus hands them out.
using UniqueName = std::pair<long, long>;

std::optional<UniqueName> numbered(const char* name) {
    long major = 0, minor = 0;
    int read = 0;
    if (!name || std::sscanf(name, ":%ld.%ld%n", &major, &minor, &read) != 2 || name[read] != '\0') return std::nullopt;
    return UniqueName{major, minor};
}

// The highest unique name any connection's bus handed out while the bus library could meet it.
// The library keeps what it met by these names for good; a new bus hands names out from the
// start again, so each new connection first uses up that many names on it itself.
UniqueName highestMet{0, -1};

void meet(const char* name) {
    const auto number = numbered(name);
    if (number && *number > highestMet) highestMet = *number;
}

// Every name the bus hands out is announced to the bus library's connection, which listens to
// the announcements.
DBusHandlerResult noteNames(DBusConnection*, DBusMessage* message, void*) {
    const char *name = nullptr, *before = nullptr, *now = nullptr;
    if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged") &&
        dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before, DBUS_TYPE_STRING,
                              &now, DBUS_TYPE_INVALID)) {
        meet(now);
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// Connects to the bus at `address` and away again, at least once, until the bus has handed out
// every name up to the highest met before, so that no application on it gets one. The library
// hears of the names handed out only from a moment after it took its own, and may keep one taken
// in between all the same (the registry's, when the registry starts as the library connects): so
// the last name thrown away, taken once the library hears of every name, counts as met, and with it
// every name before it. False when the bus refuses.
bool useUpNamesMet(const std::string& address, DBusConnection* ours) {
    DBusError error;
    dbus_error_init(&error);
    // The bus answers a connection's requests in order: once this is answered, the library's
    // request to hear of names is in force.
    const std::unique_ptr<char, DBusFree> id(dbus_bus_get_id(ours, &error));
    dbus_error_free(&error);
    if (!id) return false;
    std::optional<UniqueName> handedOut;
    do {
        dbus_error_init(&error);
        const std::unique_ptr<DBusConnection, ConnectionRelease> spent(dbus_connection_open_private(address.c_str(), &error));
        const bool registered = spent && dbus_bus_register(spent.get(), &error);
        dbus_error_free(&error);
        if (!registered) return false;
        handedOut = numbered(dbus_bus_get_unique_name(spent.get()));
    } while (handedOut && *handedOut < highestMet);
    if (!handedOut) return false;
    highestMet = std::max(highestMet, *handedOut);
    return true;
}

// The registry's application, the desktop's own, taken from `desktop`.
AtspiApplication* registryOf(AtspiAccessible* desktop) {
    if (!desktop) return nullptr;
    AtspiApplication* application = desktop->parent.app ? static_cast<AtspiApplication*>(g_object_ref(desktop->parent.app)) : nullptr;
    g_object_unref(desktop);
    return application;
}

// When the connection the applications are kept for was made: the bus library notes when it
// made each one, so one noted earlier and not renewed since is from a connection that went.
timeval connectedAt{};
// The connection an application was last renewed for, kept on the application itself.
constexpr const char* renewedFor = "tarvo-connection";

bool isOlder(AtspiApplication* application) {
    const auto renewed = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(application), renewedFor));
    return renewed != connections && timercmp(&application->time_added, &connectedAt, <);
}

// Makes `application` what the bus library makes of a name it meets for the first time: on the
// bus of now, with nothing kept of what it read.
void renewOn(AtspiApplication* application, DBusConnection* bus) {
    if (application->bus) {
        // Its own connection to the application that had the name, if it had one.
        if (application->bus != bus) dbus_connection_close(application->bus);
        dbus_connection_unref(application->bus);
    }
    application->bus = dbus_connection_ref(bus);
    if (application->hash) g_hash_table_unref(application->hash);
    application->hash = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_object_unref);
    application->cache = ATSPI_CACHE_UNDEFINED;
    g_clear_pointer(&application->toolkit_name, g_free);
    g_clear_pointer(&application->toolkit_version, g_free);
    g_clear_pointer(&application->atspi_version, g_free);
    gettimeofday(&application->time_added, nullptr);
    g_object_set_data(G_OBJECT(application), renewedFor, GSIZE_TO_POINTER(connections.load()));
}

// Takes the messages that wait on GLib's default context.
void takeMessages() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

} // namespace

bool AtSpiWorker::Queue::post(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        if (closed_) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

std::shared_ptr<AtSpiWorker::Queue> AtSpiWorker::Queue::current() { return workerQueue.lock(); }

bool AtSpiWorker::connect() {
    if (made && dbus_connection_get_is_connected(made)) return true;
    if (made) lost = true;
    // A bus named in the environment is the user's choice; otherwise the session's, asked each
    // time, and where the session names none the library looks on its own.
    const Buses none;
    const Buses& buses = workerBuses ? *workerBuses : none;
    const bool chosen = !buses.chosen.empty();
    const auto address = chosen ? std::optional<std::string>(buses.chosen) : accessibilityBus(buses.session);
    if (made) {
        if (!registry) registry = registryOf(atspi_get_desktop(0));
        dbus_connection_remove_filter(made, noteNames, nullptr);
        meet(dbus_bus_get_unique_name(made));
        atspi_exit();
        dbus_connection_unref(made);
        made = nullptr;
    }
    // Read by the bus library while it connects, and by nothing else; not left for the programs
    // the companion starts.
    if (address && !chosen) setenv("AT_SPI_BUS_ADDRESS", address->c_str(), 1);
    gettimeofday(&connectedAt, nullptr);
    const int failed = atspi_init();
    if (address && !chosen) unsetenv("AT_SPI_BUS_ADDRESS");
    DBusConnection* bus = failed ? nullptr : atspi_get_a11y_bus();
    if (!bus || (address && !useUpNamesMet(*address, bus))) {
        // Set up without a bus, the library would end the process at its next call.
        atspi_exit();
        return false;
    }
    atspi_set_timeout(callTimeoutMilliseconds, callTimeoutMilliseconds);
    dbus_connection_add_filter(bus, noteNames, nullptr, nullptr);
    made = dbus_connection_ref(bus);
    ++connections;
    lost = false;
    if (registry) {
        // Each desktop the library makes files the registry's application under the registry's
        // unique name too, without a reference of its own: one that replaces an earlier filing
        // under the same name takes a reference the library never gave. The application lives
        // as long as the process in any case.
        g_object_ref(registry);
        renew(registry);
    }
    return true;
}

void AtSpiWorker::renew(AtspiApplication* application) {
    meet(application->bus_name);
    if (made && isOlder(application)) renewOn(application, made);
}

bool AtSpiWorker::connectionLost() { return lost; }

std::uint64_t AtSpiWorker::connection() { return connections; }

// A lost connection shows once its messages are taken; it is made again at once where the
// session names an accessibility bus, else at the next look or read.
void AtSpiWorker::lookAtConnection() {
    takeMessages();
    if (lost || (made && !dbus_connection_get_is_connected(made))) connect();
}

AtSpiWorker::Buses AtSpiWorker::Buses::of(const UserEnvironment& environment) {
    return Buses{.session = environment.sessionBus, .chosen = environment.accessibilityBus};
}

AtSpiWorker::AtSpiWorker(Buses buses) : buses_(std::move(buses)), queue_(std::make_shared<Queue>()) {
    // The bus library says what fails, every time it fails: in the log, once.
    GLibMessages::intoPlainLog();
    thread_ = std::thread([this] { work(); });
}

AtSpiWorker::~AtSpiWorker() {
    {
        const std::lock_guard lock(queue_->mutex_);
        queue_->closed_ = true;
    }
    queue_->wake_.notify_one();
    thread_.join();
}

void AtSpiWorker::work() {
    workerQueue = queue_;
    workerBuses = &buses_;
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(queue_->mutex_);
            const bool woken =
                queue_->wake_.wait_for(lock, checkEvery, [this] { return queue_->closed_ || !queue_->jobs_.empty(); });
            if (woken && queue_->jobs_.empty()) break;
            if (!woken) {
                lock.unlock();
                lookAtConnection();
                continue;
            }
            job = std::move(queue_->jobs_.front());
            queue_->jobs_.pop_front();
        }
        // Taking the connections' messages before each job keeps them from piling up.
        takeMessages();
        job();
    }
    workerQueue.reset();
    workerBuses = nullptr;
}

} // namespace tarvo
