#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/DBus/SessionBusThread.h"
#include "TarvoBase/RunLoop.h"

namespace tarvo {

// A client of the desktop's notification service, org.freedesktop.Notifications, on the session
// bus. Every answer and signal reaches the loop that made it, only while the client lives. Made,
// used and destroyed on that loop's thread; the bus is served on a thread of its own.
// Summaries and bodies are the service's and other people's words, never markup: a body goes to
// a service that reads markup in bodies ("body-markup") with its & < > escaped, and as it is to
// one that does not. A click or a close is heard only from the connection that owns the
// service's name, since any client of the bus may send a signal of that shape.
//
// The service may change hands (it restarted, another took its name) and the bus may be a new
// one, where unique names are given out anew: each owner of the name, as the bus says it, has a
// term of its own, and an id is the service's only within the term that gave it. The owner and
// what it reads are asked again for every term.
class DesktopNotifications {
public:
    // 0 for no owner known; each new owner has a later term than the one before.
    using ServiceTerm = std::uint64_t;

    static constexpr const char* serviceName = "org.freedesktop.Notifications";
    static constexpr const char* servicePath = "/org/freedesktop/Notifications";
    // The action a click on the notice's body runs.
    static constexpr const char* defaultAction = "default";

    struct Notice {
        // The id of the notice this one replaces, given in `replacesTerm`; 0 for none. An id of
        // an earlier term is not sent: the new owner's notice of that id is another program's.
        std::uint32_t replaces = 0;
        ServiceTerm replacesTerm = 0;
        std::string appName;
        std::string appIcon;
        std::string summary;
        std::string body;
        // The label of the default action; none when empty.
        std::string defaultLabel;
    };

    struct Answer {
        // The service's id for the notice; nothing when it was not shown.
        std::optional<std::uint32_t> id;
        // The term the id belongs to; 0 when the answer came from a connection that no longer
        // owns the name, whose id nothing can use.
        ServiceTerm term = 0;
        // Why not: no service on the bus, or the service's own words.
        bool noService = false;
        std::string failure;
    };

    using OnAnswer = std::function<void(Answer answer)>;
    // With the term of the owner that sent it.
    using OnAction = std::function<void(ServiceTerm term, std::uint32_t id, const std::string& action)>;
    using OnClosed = std::function<void(ServiceTerm term, std::uint32_t id)>;

    // Nothing without a session bus.
    static std::unique_ptr<DesktopNotifications> make(const std::optional<std::string>& busAddress, OnAction onAction,
                                                      OnClosed onClosed);
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;
    ~DesktopNotifications();

    // The name the service gave for itself when the client was made; nothing when none answered.
    const std::optional<std::string>& serverAtStart() const { return serverAtStart_; }

    void notify(Notice notice, OnAnswer onAnswer);

private:
    struct Callbacks {
        OnAction onAction;
        OnClosed onClosed;
    };
    struct Pending;

    explicit DesktopNotifications(std::shared_ptr<Callbacks> callbacks);

    bool listen();
    // Asks the service on the bus now for its name, and then who owns it and what it shows.
    void askServerName();
    // On the bus thread, for a new bus: whoever owned the name on the old one is nobody here.
    bool listenAnew();
    void askOwner();
    // On the bus thread: a new term begins with `owner` (empty for none).
    void ownedBy(std::string owner);
    void askCapabilities();
    // On the bus thread: whether the signal comes from the service.
    bool fromService(sd_bus_message* message) const;
    void send(Notice notice, OnAnswer onAnswer);

    static int onNotified(sd_bus_message* reply, void* pending, sd_bus_error* error);
    static int onServiceOwner(sd_bus_message* message, void* self, sd_bus_error* error);
    static int onOwnerFound(sd_bus_message* reply, void* self, sd_bus_error* error);
    static int onCapabilities(sd_bus_message* reply, void* self, sd_bus_error* error);
    static int onActionInvoked(sd_bus_message* message, void* self, sd_bus_error* error);
    static int onNotificationClosed(sd_bus_message* message, void* self, sd_bus_error* error);

    RunLoop& loop_;
    std::optional<std::string> serverAtStart_;
    // The bus thread's own from `start` on: the unique name that owns the service's name (empty
    // while none does), its term, and whether it reads markup in bodies (nothing until it says).
    std::string serviceOwner_;
    ServiceTerm term_ = 0;
    std::optional<bool> bodyMarkup_;
    // Reached by the bus thread's posts only while this lives.
    std::shared_ptr<Callbacks> callbacks_;
    // Goes first, so no handler runs on what follows it above.
    std::unique_ptr<SessionBusThread> bus_;
};

} // namespace tarvo
