#include "Platform/AtSpi/AtSpiWorker.h"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <atspi/atspi.h>
#include <dbus/dbus.h>

namespace tarvo {
namespace {

thread_local std::weak_ptr<AtSpiWorker::Queue> workerQueue;

// The connection the bus library made, held to tell when it is lost. Worker threads only, one
// at a time (a program has one worker).
DBusConnection* made = nullptr;
// What the connection that went left to carry over, until one is made again.
std::vector<AtspiApplication*> leftOver;
std::atomic<bool> lost = false;
std::atomic<std::uint64_t> connections = 0;

struct ConnectionRelease {
    void operator()(DBusConnection* connection) const {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
struct MessageRelease {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};

// The accessibility bus the session bus names now, asked on a connection of its own: the bus
// library would ask the session bus it first saw, and the X display it first saw.
std::optional<std::string> accessibilityBus() {
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!session || !*session) return std::nullopt;
    DBusError error;
    dbus_error_init(&error);
    const std::unique_ptr<DBusConnection, ConnectionRelease> bus(dbus_connection_open_private(session, &error));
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

// The applications the bus library knows from the connection that went. It keeps them, by their
// names on the bus, for the rest of the process; once let go with the connection they answer
// nothing, and the registry's, which has the same name on every bus, would leave the desktop
// empty for good.
std::vector<AtspiApplication*> knownApplications() {
    std::vector<AtspiApplication*> known;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return known;
    known.push_back(static_cast<AtspiApplication*>(g_object_ref(desktop->parent.app)));
    for (guint i = 0; desktop->children && i < desktop->children->len; ++i) {
        const auto* child = static_cast<AtspiAccessible*>(g_ptr_array_index(desktop->children, i));
        if (child && child->parent.app) known.push_back(static_cast<AtspiApplication*>(g_object_ref(child->parent.app)));
    }
    g_object_unref(desktop);
    return known;
}

// Gives them the new connection. An element read through the earlier one stays stale all the
// same (`AtSpiWorker::connection`): the same name may now be another application's.
void carryOver(DBusConnection* bus) {
    for (AtspiApplication* application : std::exchange(leftOver, {})) {
        if (!application->bus) application->bus = dbus_connection_ref(bus);
        if (!application->hash) application->hash = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_object_unref);
        g_object_unref(application);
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
    static const char* const chosen = std::getenv("AT_SPI_BUS_ADDRESS");
    const auto address = chosen ? std::nullopt : accessibilityBus();
    if (made) {
        leftOver = knownApplications();
        atspi_exit();
        dbus_connection_unref(made);
        made = nullptr;
    }
    // Read by the bus library while it connects, and by nothing else; not left for the programs
    // the companion starts.
    if (address) setenv("AT_SPI_BUS_ADDRESS", address->c_str(), 1);
    const int failed = atspi_init();
    if (address) unsetenv("AT_SPI_BUS_ADDRESS");
    DBusConnection* bus = failed ? nullptr : atspi_get_a11y_bus();
    if (!bus) {
        // Set up without a bus, the library would end the process at its next call.
        atspi_exit();
        return false;
    }
    atspi_set_timeout(callTimeoutMilliseconds, callTimeoutMilliseconds);
    carryOver(bus);
    made = dbus_connection_ref(bus);
    ++connections;
    lost = false;
    return true;
}

bool AtSpiWorker::connectionLost() { return lost; }

std::uint64_t AtSpiWorker::connection() { return connections; }

// A lost connection shows once its messages are taken; it is made again at once where the
// session names an accessibility bus, else at the next look or read.
void AtSpiWorker::lookAtConnection() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (lost || (made && !dbus_connection_get_is_connected(made))) connect();
}

AtSpiWorker::AtSpiWorker() : queue_(std::make_shared<Queue>()) { thread_ = std::thread([this] { work(); }); }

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
        // The bus connection's messages wait on GLib's default context, which only this thread
        // runs: taking them before each job keeps them from piling up.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        job();
    }
    workerQueue.reset();
}

} // namespace tarvo
