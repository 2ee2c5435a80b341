/*
 * Serves logind's manager object, with GetSession and the PrepareForSleep signal, and a fallback
 * object under the session prefix whose properties are read from session_. Tests change that state
 * through show and change and send signals through the connection. Each of these steps, like every
 * handler, runs with the connection locked.
 */
#include "Support/StandInLogind.h"

#include <string>
#include <utility>

#include "Platform/Logind/LogindBus.h"

namespace tarvo::testing {

using LogindBus::managerInterface;
using LogindBus::managerPath;
using LogindBus::sessionInterface;

// Answers any session name with the same sessionPath. Every call whose argument can be read is
// counted, including calls that get an error.
int StandInLogind::getSession(sd_bus_message* call, void* self, sd_bus_error* error) {
    auto& logind = *static_cast<StandInLogind*>(self);
    const char* name = nullptr;
    // A call whose string argument cannot be read is refused before it is counted.
    if (sd_bus_message_read(call, "s", &name) < 0) return -EINVAL;
    ++logind.sessionQuestions_;
    // With no session shown, the client gets a D-Bus error instead of a path.
    if (!logind.session_) return sd_bus_error_set(error, "org.freedesktop.login1.NoSessionForPID", "no session");
    return sd_bus_reply_method_return(call, "o", sessionPath);
}

// One getter serves all five session properties. A property whose optional value is empty, or any
// property while no session is shown, answers UnknownProperty.
int StandInLogind::property(sd_bus*, const char*, const char*, const char* name, sd_bus_message* reply, void* self,
                            sd_bus_error* error) {
    const auto& logind = *static_cast<StandInLogind*>(self);
    const std::string property(name);
    const auto unknown = [&] {
        return sd_bus_error_set(error, "org.freedesktop.DBus.Error.UnknownProperty", name);
    };
    if (!logind.session_) return unknown();
    const Session& session = *logind.session_;
    if (property == "Seat") {
        if (!session.seat) return unknown();
        // logind's path for no seat is the root.
        const std::string path = session.seat->empty() ? "/" : "/org/freedesktop/login1/seat/" + *session.seat;
        return sd_bus_message_append(reply, "(so)", session.seat->c_str(), path.c_str());
    }
    if (property == "IdleSinceHint") {
        if (!session.idleSinceHint) return unknown();
        return sd_bus_message_append(reply, "t", *session.idleSinceHint);
    }
    // Only the three boolean properties reach this point, since the table lists just five
    // properties, so anything that is neither LockedHint nor Active is IdleHint.
    const std::optional<bool>& value = property == "LockedHint" ? session.lockedHint
                                       : property == "Active"   ? session.active
                                                                : session.idleHint;
    if (!value) return unknown();
    // sd-bus reads a "b" argument as an int.
    return sd_bus_message_append(reply, "b", static_cast<int>(*value));
}

StandInLogind::StandInLogind(const std::string& busAddress) : connection_(busAddress) {
    static const sd_bus_vtable managerTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetSession", "s", "o", &StandInLogind::getSession, 0),
        SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
        SD_BUS_VTABLE_END,
    };

    static const sd_bus_vtable sessionTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("LockedHint", "b", &StandInLogind::property, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_PROPERTY("Active", "b", &StandInLogind::property, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_PROPERTY("IdleHint", "b", &StandInLogind::property, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_PROPERTY("IdleSinceHint", "t", &StandInLogind::property, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_PROPERTY("Seat", "(so)", &StandInLogind::property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_SIGNAL("Lock", "", 0),
        SD_BUS_SIGNAL("Unlock", "", 0),
        SD_BUS_VTABLE_END,
    };
    connection_.with([&](sd_bus* bus) {
        sd_bus_slot* slot = nullptr;
        checkStandIn(sd_bus_add_object_vtable(bus, &slot, managerPath, managerInterface, managerTable, this),
                     "the manager");
        connection_.keep(slot);
        // A fallback vtable answers for every path under the prefix. sessionPath, otherSessionPath
        // and any other session path therefore all show the same session_.
        checkStandIn(sd_bus_add_fallback_vtable(bus, &slot, "/org/freedesktop/login1/session", sessionInterface,
                                                sessionTable, nullptr, this),
                     "the sessions");
        connection_.keep(slot);
        checkStandIn(sd_bus_request_name(bus, LogindBus::name, 0), "owning logind's name");
    });
}

void StandInLogind::prepareForSleep(bool sleeping) {
    connection_.with([&](sd_bus* bus) {
        checkStandIn(sd_bus_emit_signal(bus, managerPath, managerInterface, "PrepareForSleep", "b",
                                        static_cast<int>(sleeping)),
                     "PrepareForSleep");
    });
}

// Lock and Unlock carry no arguments. Passing otherSessionPath sends them for a session that is
// not the caller's.
void StandInLogind::emit(const char* member, const char* path) {
    connection_.with([&](sd_bus* bus) {
        checkStandIn(sd_bus_emit_signal(bus, path, sessionInterface, member, ""), member);
    });
}

void StandInLogind::change(const char* property, bool value) {
    connection_.with([&](sd_bus* bus) {
        const std::string name(property);
        // When no session is shown, a default Session is made, so the changed value has somewhere
        // to live.
        Session& session = session_ ? *session_ : session_.emplace();
        (name == "LockedHint" ? session.lockedHint : name == "Active" ? session.active : session.idleHint) = value;
        // sd-bus reads the new value through the property getter. That is why session_ is updated
        // first, within the same locked step.
        checkStandIn(sd_bus_emit_properties_changed(bus, sessionPath, sessionInterface, property, nullptr), property);
    });
}

void StandInLogind::show(std::optional<Session> session) {
    // Taken under the lock because the handlers read session_ on the serving thread. No signal
    // goes out, so clients see the change only when they read again.
    connection_.with([&](sd_bus*) { session_ = std::move(session); });
}

} // namespace tarvo::testing
