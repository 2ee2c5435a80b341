/*
 * Serves org.freedesktop.Notifications on a bus, storing each Notify call as a Notice and
 * answering GetServerInformation and GetCapabilities. Handlers run on the connection's serving
 * thread, and the accessors copy or emit under the same lock. The signals can also be sent by any
 * other connection through forge.
 */
#include "Support/StandInNotificationService.h"

namespace tarvo::testing {
namespace {

constexpr const char* path = "/org/freedesktop/Notifications";
constexpr const char* interface = "org.freedesktop.Notifications";

} // namespace

StandInNotificationService::StandInNotificationService(const std::string& busAddress,
                                                       std::vector<std::string> capabilities, Capabilities answer)
    : capabilities_(std::move(capabilities)), answer_(answer), connection_(busAddress) {
    // The signals are listed so that their signatures are declared on the object. Only the first
    // five Notify arguments and the action array are read.
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &StandInNotificationService::notify, 0),
        SD_BUS_METHOD("GetServerInformation", "", "ssss", &StandInNotificationService::serverInformation, 0),
        SD_BUS_METHOD("GetCapabilities", "", "as", &StandInNotificationService::capabilities, 0),
        SD_BUS_SIGNAL("ActionInvoked", "us", 0),
        SD_BUS_SIGNAL("NotificationClosed", "uu", 0),
        SD_BUS_VTABLE_END,
    };
    connection_.with([&](sd_bus* bus) {
        sd_bus_slot* slot = nullptr;
        // `this` becomes the `self` each static handler receives.
        checkStandIn(sd_bus_add_object_vtable(bus, &slot, path, interface, table, this), "the notices");
        connection_.keep(slot);
        checkStandIn(sd_bus_request_name(bus, "org.freedesktop.Notifications", 0), "owning the notices' name");
    });
}

// Reads the app name, the replaced id, the icon, the summary and the body, then the action array.
// Hints and the timeout are left unread.
int StandInNotificationService::notify(sd_bus_message* call, void* self, sd_bus_error*) {
    auto& service = *static_cast<StandInNotificationService*>(self);
    Notice notice;
    const char* appName = nullptr;
    const char* appIcon = nullptr;
    const char* summary = nullptr;
    const char* body = nullptr;
    if (sd_bus_message_read(call, "susss", &appName, &notice.replaces, &appIcon, &summary, &body) < 0) return -EINVAL;
    notice.appName = appName;
    notice.appIcon = appIcon;
    notice.summary = summary;
    notice.body = body;
    char** actions = nullptr;
    // sd-bus allocates the array and each string in it, and all of them are freed here after
    // copying.
    if (sd_bus_message_read_strv(call, &actions) < 0) return -EINVAL;
    for (char** each = actions; each && *each; ++each) {
        notice.actions.emplace_back(*each);
        free(*each);
    }
    free(actions);
    // A new notice takes the next number. For example, a first notice gets 1, a notice replacing 1
    // keeps 1, and the next new one gets 2.
    notice.id = notice.replaces != 0 ? notice.replaces : ++service.lastId_;
    service.notices_.push_back(notice);
    return sd_bus_reply_method_return(call, "u", notice.id);
}

int StandInNotificationService::serverInformation(sd_bus_message* call, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(call, "ssss", serverName, "tarvo", "1", "1.2");
}

int StandInNotificationService::capabilities(sd_bus_message* call, void* self, sd_bus_error*) {
    auto& service = *static_cast<StandInNotificationService*>(self);
    ++service.capabilitiesAsked_;
    // The call is kept referenced and no reply is built. The client's question therefore stays
    // open until unanswered_ is destroyed or the client stops waiting.
    if (service.answer_ == Capabilities::leftUnanswered) {
        service.unanswered_.emplace_back(sd_bus_message_ref(call));
        return 1;
    }
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(call, &reply);
    if (result < 0) return result;
    // Owning the reply frees it on every return path below.
    SdBusMessage owned(reply);
    std::vector<const char*> names;
    for (const std::string& name : service.capabilities_) names.push_back(name.c_str());
    // sd_bus_message_append_strv needs a null-terminated array. The pointers stay valid because
    // capabilities_ is const.
    names.push_back(nullptr);
    result = sd_bus_message_append_strv(reply, const_cast<char**>(names.data()));
    if (result < 0) return result;
    // With a null bus, sd_bus_send uses the bus the reply belongs to.
    return sd_bus_send(nullptr, reply, nullptr);
}

// The notices are copied under the lock, because notify appends to them on the serving thread.
std::vector<StandInNotificationService::Notice> StandInNotificationService::notices() {
    std::vector<Notice> notices;
    connection_.with([&](sd_bus*) { notices = notices_; });
    return notices;
}

int StandInNotificationService::capabilitiesAsked() {
    int asked = 0;
    connection_.with([&](sd_bus*) { asked = capabilitiesAsked_; });
    return asked;
}

void StandInNotificationService::invoke(std::uint32_t id, const std::string& action) {
    connection_.with([&](sd_bus* bus) {
        checkStandIn(sd_bus_emit_signal(bus, path, interface, "ActionInvoked", "us", id, action.c_str()),
                     "ActionInvoked");
    });
}

// The temporary connection closes when this returns. `with` flushes first, so both signals have
// gone out before then.
void StandInNotificationService::forge(const std::string& busAddress, std::uint32_t id, const std::string& action) {
    StandInBusConnection other(busAddress);
    forge(other, id, action);
}

void StandInNotificationService::forge(StandInBusConnection& other, std::uint32_t id, const std::string& action) {
    other.with([&](sd_bus* bus) {
        checkStandIn(sd_bus_emit_signal(bus, path, interface, "ActionInvoked", "us", id, action.c_str()),
                     "a forged ActionInvoked");
        checkStandIn(sd_bus_emit_signal(bus, path, interface, "NotificationClosed", "uu", id, 2u),
                     "a forged NotificationClosed");
    });
}

} // namespace tarvo::testing
