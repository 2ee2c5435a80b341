/*
 * Talks to the desktop notification service over a session bus that is served on its own thread.
 * `make` connects, adds three signal matches, asks in blocking calls for the server's name, its
 * owner and its capabilities, and only then starts the bus thread. `notify` posts each notice to
 * that thread, where `send` builds the Notify call and sends it without waiting; the answer and
 * the ActionInvoked and NotificationClosed signals come back as posts to the loop that made the
 * client. The owner's unique name, its term and its markup flag are kept together: each new owner
 * bumps the term and has its capabilities asked again, and a signal from any other sender is
 * ignored.
 */
#include "Platform/DBus/DesktopNotifications.h"

#include <string_view>
#include <utility>

namespace tarvo {
namespace {

constexpr const char* serviceInterface = "org.freedesktop.Notifications";
// These rules name no sender, so any connection's signal of this shape gets through; `fromService`
// then keeps only the current owner's.
constexpr const char* actionsInvoked = "type='signal',interface='org.freedesktop.Notifications',"
                                       "path='/org/freedesktop/Notifications',member='ActionInvoked'";
constexpr const char* noticesClosed = "type='signal',interface='org.freedesktop.Notifications',"
                                      "path='/org/freedesktop/Notifications',member='NotificationClosed'";
// Comes from the bus itself each time the service's name gains, loses or changes owner; arg0
// limits it to that one name.
constexpr const char* serviceOwnerChanges = "type='signal',sender='org.freedesktop.DBus',"
                                            "path='/org/freedesktop/DBus',interface='org.freedesktop.DBus',"
                                            "member='NameOwnerChanged',arg0='org.freedesktop.Notifications'";
// How long the service may take to say its name, or to be started by the bus: asked on the
// loop's thread at start.
constexpr std::uint64_t callTimeoutMicros = 2'000'000;
// The service's own time before a notice goes.
constexpr std::int32_t serviceDefaultExpiry = -1;

// Errors meaning nobody serves the name now or it did not answer in time, as against the service
// refusing the notice; they set `noService`.
bool meansNoService(const sd_bus_error* error) {
    return sd_bus_error_has_names(error, SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER,
                                  SD_BUS_ERROR_NO_REPLY, SD_BUS_ERROR_TIMEOUT);
}

// The text as a service that reads markup shows it: every character that markup would read as
// its own, as the entity that stands for it.
std::string markupEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // Each character is looked at once, so the & of an entity just added is never escaped again:
    // "a<b&c" becomes "a&lt;b&amp;c".
    for (const char each : text) {
        switch (each) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += each;
        }
    }
    return escaped;
}

// The bus owns a call's slot once the call is made, until the answer.
void leaveToBus(int asked, sd_bus_slot* slot) {
    // A failed call made no slot, so there is nothing to hand over; a floating slot is kept by the
    // bus alone, and dropping this reference leaves it to end with the reply.
    if (asked < 0) return;
    sd_bus_slot_set_floating(slot, 1);
    sd_bus_slot_unref(slot);
}

bool namesBodyMarkup(sd_bus_message* reply) {
    if (sd_bus_message_is_method_error(reply, nullptr)) return false;
    char** capabilities = nullptr;
    // An error reply or an unreadable list gives false.
    if (sd_bus_message_read_strv(reply, &capabilities) < 0) return false;
    bool markup = false;
    // The list and each of its strings are the caller's to free, so every entry is freed even
    // after a match is found.
    for (char** each = capabilities; each && *each; ++each) {
        markup = markup || std::string_view(*each) == "body-markup";
        free(*each);
    }
    free(capabilities);
    return markup;
}

} // namespace

// Made by `send` for each call and freed by the slot's destroy callback; it carries the client and
// the caller's callback to `onNotified`.
struct DesktopNotifications::Pending {
    DesktopNotifications* client;
    OnAnswer onAnswer;
};

std::unique_ptr<DesktopNotifications> DesktopNotifications::make(const std::optional<std::string>& busAddress,
                                                                 OnAction onAction, OnClosed onClosed) {
    // Shared so that posts to the loop can hold it weakly and do nothing once the client is gone.
    auto callbacks = std::make_shared<Callbacks>(Callbacks{std::move(onAction), std::move(onClosed)});
    std::unique_ptr<DesktopNotifications> client(new DesktopNotifications(std::move(callbacks)));
    client->bus_ = SessionBusThread::connect(busAddress);
    // With no bus, or a match that could not be added, the half-made client is destroyed and
    // nothing is returned.
    if (!client->bus_ || !client->listen()) return nullptr;
    // Runs before `start`, so these blocking calls are on the loop's thread and nothing else
    // touches the bus yet.
    client->askServerName();
    DesktopNotifications* raw = client.get();
    // Runs on a new connection: the matches are added on it and the owner is found again.
    client->bus_->whenLost({}, [raw] { return raw->listenAnew(); });
    client->bus_->start();
    return client;
}

DesktopNotifications::DesktopNotifications(std::shared_ptr<Callbacks> callbacks)
    : loop_(RunLoop::current()), callbacks_(std::move(callbacks)) {}

DesktopNotifications::~DesktopNotifications() = default;

bool DesktopNotifications::listen() {
    sd_bus* bus = bus_->bus();
    // Each blocking call at start may then wait up to two seconds before it gives up.
    sd_bus_set_method_call_timeout(bus, callTimeoutMicros);
    sd_bus_slot* slot = nullptr;
    // A slot whose match was added is handed to `bus_`, even when a later match fails and the
    // client is dropped.
    if (sd_bus_add_match(bus, &slot, actionsInvoked, &DesktopNotifications::onActionInvoked, this) < 0) return false;
    bus_->keep(slot);
    if (sd_bus_add_match(bus, &slot, noticesClosed, &DesktopNotifications::onNotificationClosed, this) < 0) {
        return false;
    }
    bus_->keep(slot);
    if (sd_bus_add_match(bus, &slot, serviceOwnerChanges, &DesktopNotifications::onServiceOwner, this) < 0) {
        return false;
    }
    bus_->keep(slot);
    return true;
}

void DesktopNotifications::askServerName() {
    SdBusError error;
    sd_bus_message* reply = nullptr;
    const int asked = sd_bus_call_method(bus_->bus(), serviceName, servicePath, serviceInterface,
                                         "GetServerInformation", error.get(), &reply, "");
    SdBusMessage owned(reply);
    const char* name = nullptr;
    // Without an answer nothing more is asked: the term stays 0 and no owner is known until
    // NameOwnerChanged says one.
    if (asked < 0 || sd_bus_message_read(reply, "s", &name) < 0) return;
    serverAtStart_ = name;
    // Asking started the service where the bus starts it, so it has an owner by now.
    SdBusError ownerError;
    sd_bus_message* ownerReply = nullptr;
    const int ownerAsked =
        sd_bus_call_method(bus_->bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", ownerError.get(), &ownerReply, "s", serviceName);
    SdBusMessage ownerKept(ownerReply);
    const char* owner = nullptr;
    if (ownerAsked < 0 || sd_bus_message_read(ownerReply, "s", &owner) < 0) return;
    serviceOwner_ = owner;
    // At start this makes the first owner's term 1.
    ++term_;
    SdBusError capabilitiesError;
    sd_bus_message* capabilities = nullptr;
    // A failed capabilities call leaves `bodyMarkup_` empty, so bodies go escaped.
    if (sd_bus_call_method(bus_->bus(), serviceName, servicePath, serviceInterface, "GetCapabilities",
                           capabilitiesError.get(), &capabilities, "") >= 0) {
        const SdBusMessage kept(capabilities);
        bodyMarkup_ = namesBodyMarkup(capabilities);
    }
}

bool DesktopNotifications::listenAnew() {
    // An empty owner starts a term with no owner, so until `onOwnerFound` answers, no signal
    // passes `fromService`.
    ownedBy({});
    if (!listen()) return false;
    askOwner();
    return true;
}

void DesktopNotifications::askOwner() {
    sd_bus_slot* slot = nullptr;
    const int asked =
        sd_bus_call_method_async(bus_->bus(), &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "GetNameOwner", &DesktopNotifications::onOwnerFound, this,
                                 "s", serviceName);
    // Asked without waiting, so the bus thread goes on serving; the answer reaches `onOwnerFound`.
    leaveToBus(asked, slot);
}

void DesktopNotifications::ownedBy(std::string owner) {
    serviceOwner_ = std::move(owner);
    ++term_;
    // Cleared so bodies are escaped until the new owner's capabilities answer.
    bodyMarkup_.reset();
    if (!serviceOwner_.empty()) askCapabilities();
}

// On the bus thread.
void DesktopNotifications::askCapabilities() {
    sd_bus_slot* slot = nullptr;
    const int asked = sd_bus_call_method_async(bus_->bus(), &slot, serviceName, servicePath, serviceInterface,
                                               "GetCapabilities", &DesktopNotifications::onCapabilities, this, "");
    leaveToBus(asked, slot);
}

bool DesktopNotifications::fromService(sd_bus_message* message) const {
    const char* sender = sd_bus_message_get_sender(message);
    // While no one owns the name, every sender is refused.
    return sender && !serviceOwner_.empty() && serviceOwner_ == sender;
}

void DesktopNotifications::notify(Notice notice, OnAnswer onAnswer) {
    // Only a post: `send` runs on the bus thread, where `term_` and `bodyMarkup_` are read.
    bus_->post([this, notice = std::move(notice), onAnswer = std::move(onAnswer)]() mutable {
        send(std::move(notice), std::move(onAnswer));
    });
}

// On the bus thread.
void DesktopNotifications::send(Notice notice, OnAnswer onAnswer) {
    sd_bus* bus = bus_->bus();
    sd_bus_message* call = nullptr;
    int result = sd_bus_message_new_method_call(bus, &call, serviceName, servicePath, serviceInterface, "Notify");
    SdBusMessage owned(call);
    // Until the service has said it reads no markup, the body is escaped: shown with its
    // entities at worst, never read as markup.
    const std::string body = bodyMarkup_ == false ? notice.body : markupEscaped(notice.body);
    // A notice with replaces 7 from term 2, sent once term 3 has begun, goes with 0 and so makes a
    // new notice.
    const std::uint32_t replaces = notice.replacesTerm == term_ ? notice.replaces : 0;
    if (result >= 0) {
        result = sd_bus_message_append(call, "susss", notice.appName.c_str(), replaces, notice.appIcon.c_str(),
                                       notice.summary.c_str(), body.c_str());
    }
    // The actions array is either empty or the one pair of the default action's key and its label.
    if (result >= 0 && notice.defaultLabel.empty()) result = sd_bus_message_append(call, "as", 0);
    if (result >= 0 && !notice.defaultLabel.empty()) {
        result = sd_bus_message_append(call, "as", 2, defaultAction, notice.defaultLabel.c_str());
    }
    // No hints, and the service's own expiry.
    if (result >= 0) result = sd_bus_message_append(call, "a{sv}i", 0, serviceDefaultExpiry);
    // Made before the call because it is the call's userdata; it carries `onAnswer` either way.
    auto* pending = new Pending{this, std::move(onAnswer)};
    sd_bus_slot* slot = nullptr;
    if (result >= 0) result = sd_bus_call_async(bus, &slot, call, &DesktopNotifications::onNotified, pending, 0);
    // A failure at any step, from making the message to sending it, ends here, and the caller
    // still hears once, on its loop.
    if (result < 0) {
        loop_.post([onAnswer = std::move(pending->onAnswer)] { onAnswer({.id = std::nullopt, .term = 0, .noService = true, .failure = "no session bus"}); });
        delete pending;
        return;
    }
    // The bus owns the call's slot from here: it ends with the answer, and the pending with it.
    sd_bus_slot_set_destroy_callback(slot, [](void* data) { delete static_cast<Pending*>(data); });
    sd_bus_slot_set_floating(slot, 1);
    sd_bus_slot_unref(slot);
}

int DesktopNotifications::onNotified(sd_bus_message* reply, void* data, sd_bus_error*) {
    auto& pending = *static_cast<Pending*>(data);
    Answer answer;
    if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
        answer.noService = meansNoService(error);
        answer.failure = error->message ? error->message : error->name;
    } else {
        std::uint32_t id = 0;
        if (sd_bus_message_read(reply, "u", &id) >= 0) {
            answer.id = id;
            // The id is given a term only when the reply comes from the current owner; otherwise
            // the term stays 0.
            if (pending.client->fromService(reply)) answer.term = pending.client->term_;
        } else {
            answer.failure = "the notification service's answer could not be read";
        }
    }
    // `onAnswer` is moved out because the pending is freed by the destroy callback, which runs
    // after this returns.
    pending.client->loop_.post([onAnswer = std::move(pending.onAnswer), answer = std::move(answer)]() mutable {
        onAnswer(std::move(answer));
    });
    return 0;
}

int DesktopNotifications::onServiceOwner(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& client = *static_cast<DesktopNotifications*>(self);
    const char* name = nullptr;
    const char* before = nullptr;
    const char* after = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &before, &after) < 0) return 0;
    // When the name is lost, `after` is empty: the term is bumped and no capabilities are asked.
    client.ownedBy(after);
    return 0;
}

int DesktopNotifications::onOwnerFound(sd_bus_message* reply, void* self, sd_bus_error*) {
    auto& client = *static_cast<DesktopNotifications*>(self);
    const char* owner = nullptr;
    if (sd_bus_message_is_method_error(reply, nullptr) || sd_bus_message_read(reply, "s", &owner) < 0) return 0;
    // A change the bus said before this answer is older than it.
    if (client.serviceOwner_ != owner) client.ownedBy(owner);
    return 0;
}

int DesktopNotifications::onCapabilities(sd_bus_message* reply, void* self, sd_bus_error*) {
    auto& client = *static_cast<DesktopNotifications*>(self);
    // An answer of an owner that has gone since tells nothing of the one now.
    if (!sd_bus_message_is_method_error(reply, nullptr) && client.fromService(reply)) {
        client.bodyMarkup_ = namesBodyMarkup(reply);
    }
    return 0;
}

int DesktopNotifications::onActionInvoked(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& client = *static_cast<DesktopNotifications*>(self);
    if (!client.fromService(message)) return 0;
    std::uint32_t id = 0;
    const char* action = nullptr;
    if (sd_bus_message_read(message, "us", &id, &action) < 0) return 0;
    // The term is taken now, on the bus thread, so it is the one that heard the click even if the
    // owner changes before the post runs.
    client.loop_.post([callbacks = std::weak_ptr<Callbacks>(client.callbacks_), term = client.term_, id,
                       action = std::string(action)] {
        if (const auto live = callbacks.lock(); live && live->onAction) live->onAction(term, id, action);
    });
    return 0;
}

int DesktopNotifications::onNotificationClosed(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& client = *static_cast<DesktopNotifications*>(self);
    if (!client.fromService(message)) return 0;
    std::uint32_t id = 0;
    if (sd_bus_message_read(message, "u", &id) < 0) return 0;
    // As with a click: the term of the time of hearing, and nothing once the callbacks are gone.
    client.loop_.post([callbacks = std::weak_ptr<Callbacks>(client.callbacks_), term = client.term_, id] {
        if (const auto live = callbacks.lock(); live && live->onClosed) live->onClosed(term, id);
    });
    return 0;
}

} // namespace tarvo
