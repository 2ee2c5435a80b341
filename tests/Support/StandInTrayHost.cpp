/*
 * Plays the tray's watcher on a bus and drives the items that register with it. The constructor
 * puts the watcher object under its name and adds matches for the items' and menus' signals.
 * registerItem, registeredItems and heard run as bus handlers on registered_ and signals_, which
 * signals() and registered() copy out under the connection's lock. itemText, menu, click and
 * eventGroup call a registered item back. menu walks GetLayout's reply into an Entry tree through
 * readEntry and readProperty.
 */
#include "Support/StandInTrayHost.h"

#include <stdexcept>

namespace tarvo::testing {
namespace {

constexpr const char* watcherPath = "/StatusNotifierWatcher";
constexpr const char* watcherInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* itemPath = "/StatusNotifierItem";
constexpr const char* menuPath = "/MenuBar";
constexpr const char* menuInterface = "com.canonical.dbusmenu";

// Reads one {sv} pair, already entered, into entry. A text, flag or number goes to the field its
// name picks, and names it does not know are read and dropped. Values of other types are skipped,
// so every case ends at the pair's end.
void readProperty(sd_bus_message* reply, StandInTrayHost::Entry& entry) {
    const char* key = nullptr;
    checkStandIn(sd_bus_message_read(reply, "s", &key), "a property's name");
    const std::string name(key);
    char type = 0;
    const char* contents = nullptr;
    checkStandIn(sd_bus_message_peek_type(reply, &type, &contents), "a property's type");
    // The peeked contents, the variant's inner signature, are needed both to enter the variant and
    // to pick how to read it.
    checkStandIn(sd_bus_message_enter_container(reply, 'v', contents), "a property's value");
    const std::string signature(contents);
    if (signature == "s") {
        const char* text = nullptr;
        checkStandIn(sd_bus_message_read(reply, "s", &text), "a text");
        if (name == "type") entry.type = text;
        if (name == "label") entry.label = text;
        if (name == "toggle-type") entry.toggleType = text;
        if (name == "children-display") entry.childrenDisplay = text;
    } else if (signature == "b") {
        int flag = 0;
        checkStandIn(sd_bus_message_read(reply, "b", &flag), "a flag");
        if (name == "enabled") entry.enabled = flag != 0;
    } else if (signature == "i") {
        std::int32_t number = 0;
        checkStandIn(sd_bus_message_read(reply, "i", &number), "a number");
        if (name == "toggle-state") entry.toggleState = number;
    } else {
        checkStandIn(sd_bus_message_skip(reply, contents), "a value of another type");
    }
    checkStandIn(sd_bus_message_exit_container(reply), "a property's value");
}

// Reads one (ia{sv}av) layout entry: its id, its properties, then each child through recursion. A
// step that fails goes to checkStandIn.
StandInTrayHost::Entry readEntry(sd_bus_message* reply) {
    StandInTrayHost::Entry entry;
    checkStandIn(sd_bus_message_enter_container(reply, 'r', "ia{sv}av"), "an entry");
    checkStandIn(sd_bus_message_read(reply, "i", &entry.id), "an entry's id");
    checkStandIn(sd_bus_message_enter_container(reply, 'a', "{sv}"), "an entry's properties");
    // enter_container gives 0 at the end of the array; an error ends the loop too, and then the
    // exit_container check below reports it.
    while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
        readProperty(reply, entry);
        checkStandIn(sd_bus_message_exit_container(reply), "a property");
    }
    checkStandIn(sd_bus_message_exit_container(reply), "an entry's properties");
    checkStandIn(sd_bus_message_enter_container(reply, 'a', "v"), "an entry's children");
    // Each child is a variant wrapping another (ia{sv}av) entry, which the recursive call enters
    // as a struct.
    while (sd_bus_message_enter_container(reply, 'v', "(ia{sv}av)") > 0) {
        entry.children.push_back(readEntry(reply));
        checkStandIn(sd_bus_message_exit_container(reply), "a child");
    }
    checkStandIn(sd_bus_message_exit_container(reply), "an entry's children");
    checkStandIn(sd_bus_message_exit_container(reply), "an entry");
    return entry;
}

} // namespace

StandInTrayHost::StandInTrayHost(const std::string& busAddress) : connection_(busAddress) {
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", &StandInTrayHost::registerItem, 0),
        SD_BUS_METHOD("RegisterStatusNotifierHost", "s", "", &StandInTrayHost::registerItem, 0),
        SD_BUS_PROPERTY("RegisteredStatusNotifierItems", "as", &StandInTrayHost::registeredItems, 0, 0),
        SD_BUS_SIGNAL("StatusNotifierItemRegistered", "s", 0),
        SD_BUS_VTABLE_END,
    };
    connection_.with([&](sd_bus* bus) {
        sd_bus_slot* slot = nullptr;
        checkStandIn(sd_bus_add_object_vtable(bus, &slot, watcherPath, watcherInterface, table, this), "the watcher");
        connection_.keep(slot);
        checkStandIn(sd_bus_request_name(bus, "org.kde.StatusNotifierWatcher", 0), "owning the watcher's name");
        // One match for the items' signals and one for their menus', both sent to heard. The slot
        // variable is reused because each slot is handed to keep at once.
        for (const char* match : {"type='signal',interface='org.kde.StatusNotifierItem'",
                                  "type='signal',interface='com.canonical.dbusmenu'"}) {
            checkStandIn(sd_bus_add_match(bus, &slot, match, &StandInTrayHost::heard, this), "hearing the items");
            connection_.keep(slot);
        }
    });
}

int StandInTrayHost::registerItem(sd_bus_message* call, void* self, sd_bus_error*) {
    auto& host = *static_cast<StandInTrayHost*>(self);
    const char* service = nullptr;
    if (sd_bus_message_read(call, "s", &service) < 0) return -EINVAL;
    // The service string is kept as given, so registering twice lists it twice. The emit's result
    // is ignored, and the caller is answered either way.
    if (std::string_view(sd_bus_message_get_member(call)) == "RegisterStatusNotifierItem") {
        host.registered_.emplace_back(service);
        sd_bus_emit_signal(sd_bus_message_get_bus(call), watcherPath, watcherInterface, "StatusNotifierItemRegistered",
                           "s", service);
    }
    return sd_bus_reply_method_return(call, "");
}

// Turns each heard signal into a line: the member name, then an "s" argument's text, or a "ui"
// pair's revision and parent. For example, LayoutUpdated with 7 and 0 becomes "LayoutUpdated 7 0".
// Other signatures keep only the name.
int StandInTrayHost::heard(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& host = *static_cast<StandInTrayHost*>(self);
    std::string line = sd_bus_message_get_member(message);
    const std::string_view signature = sd_bus_message_get_signature(message, 1);
    if (signature == "s") {
        const char* text = nullptr;
        if (sd_bus_message_read(message, "s", &text) >= 0) line += std::string(" ") + text;
    } else if (signature == "ui") {
        std::uint32_t revision = 0;
        std::int32_t parent = 0;
        if (sd_bus_message_read(message, "ui", &revision, &parent) >= 0) {
            line += " " + std::to_string(revision) + " " + std::to_string(parent);
        }
    }
    host.signals_.push_back(std::move(line));
    // Returning 0 leaves the message to any other handler that matches it.
    return 0;
}

// Handlers append to signals_ on the connection, so the copy is taken inside with to avoid racing
// them.
std::vector<std::string> StandInTrayHost::signals() {
    std::vector<std::string> heard;
    connection_.with([&](sd_bus*) { heard = signals_; });
    return heard;
}

// Getter for RegisteredStatusNotifierItems: builds an "as" from registered_, stops appending after
// the first failure, and returns that failure to sd-bus.
int StandInTrayHost::registeredItems(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                                     sd_bus_error*) {
    auto& host = *static_cast<StandInTrayHost*>(self);
    int result = sd_bus_message_open_container(reply, 'a', "s");
    for (const std::string& service : host.registered_) {
        if (result >= 0) result = sd_bus_message_append(reply, "s", service.c_str());
    }
    if (result >= 0) result = sd_bus_message_close_container(reply);
    return result;
}

std::vector<std::string> StandInTrayHost::registered() {
    std::vector<std::string> services;
    connection_.with([&](sd_bus*) { services = registered_; });
    return services;
}

// Reads a string property of the item at /StatusNotifierItem. Any failure, such as the item being
// gone or the property not being a string, leaves the optional empty.
std::optional<std::string> StandInTrayHost::itemText(const std::string& service, const std::string& property) {
    std::optional<std::string> value;
    connection_.with([&](sd_bus* bus) {
        SdBusError error;
        char* text = nullptr;
        if (sd_bus_get_property_string(bus, service.c_str(), itemPath, "org.kde.StatusNotifierItem", property.c_str(),
                                       error.get(), &text) >= 0) {
            value = text;
            // sd_bus_get_property_string hands back a malloc'd copy, which is the caller's to
            // free.
            free(text);
        }
    });
    return value;
}

// GetLayout is asked for parent 0, depth -1 for every level, and no property filter. The reply is
// the revision, then the root entry. Only the root's children come back, plus the revision when
// the pointer is not null.
std::vector<StandInTrayHost::Entry> StandInTrayHost::menu(const std::string& service, std::uint32_t* revision) {
    Entry root;
    connection_.with([&](sd_bus* bus) {
        SdBusError error;
        sd_bus_message* reply = nullptr;
        checkStandIn(sd_bus_call_method(bus, service.c_str(), menuPath, menuInterface, "GetLayout", error.get(), &reply,
                                        "iias", 0, -1, 0),
                     "GetLayout");
        // Owning the reply here releases it when the lambda ends, including when a later read
        // throws.
        SdBusMessage owned(reply);
        std::uint32_t read = 0;
        checkStandIn(sd_bus_message_read(reply, "u", &read), "the layout's revision");
        if (revision) *revision = read;
        root = readEntry(reply);
    });
    return root.children;
}

void StandInTrayHost::click(const std::string& service, std::int32_t id) { event(service, id, "clicked"); }

// Sends a menu Event with an int 0 in the variant and timestamp 0. The empty reply is only waited
// for, so a failure surfaces through checkStandIn.
void StandInTrayHost::event(const std::string& service, std::int32_t id, const std::string& kind) {
    connection_.with([&](sd_bus* bus) {
        SdBusError error;
        sd_bus_message* reply = nullptr;
        checkStandIn(sd_bus_call_method(bus, service.c_str(), menuPath, menuInterface, "Event", error.get(), &reply,
                                        "isvu", id, kind.c_str(), "i", 0, 0u),
                     "Event");
        SdBusMessage owned(reply);
    });
}

// The call is built by hand because the number of (isvu) events varies. The answer is the array of
// ids the menu did not know.
std::vector<std::int32_t> StandInTrayHost::eventGroup(const std::string& service,
                                                      const std::vector<std::pair<std::int32_t, std::string>>& events) {
    std::vector<std::int32_t> unknown;
    connection_.with([&](sd_bus* bus) {
        sd_bus_message* call = nullptr;
        checkStandIn(sd_bus_message_new_method_call(bus, &call, service.c_str(), menuPath, menuInterface, "EventGroup"),
                     "EventGroup");
        SdBusMessage owned(call);
        checkStandIn(sd_bus_message_open_container(call, 'a', "(isvu)"), "EventGroup's events");
        for (const auto& [id, kind] : events) {
            checkStandIn(sd_bus_message_append(call, "(isvu)", id, kind.c_str(), "i", 0, 0u), "an event");
        }
        checkStandIn(sd_bus_message_close_container(call), "EventGroup's events");
        SdBusError error;
        sd_bus_message* reply = nullptr;
        checkStandIn(sd_bus_call(bus, call, 0, error.get(), &reply), "EventGroup");
        SdBusMessage answered(reply);
        const void* ids = nullptr;
        std::size_t size = 0;
        checkStandIn(sd_bus_message_read_array(reply, 'i', &ids, &size), "EventGroup's answer");
        const auto* first = static_cast<const std::int32_t*>(ids);
        // read_array gives the size in bytes, so three ids arrive as 12 and are divided by
        // sizeof(std::int32_t).
        unknown.assign(first, first + size / sizeof(std::int32_t));
    });
    return unknown;
}

} // namespace tarvo::testing
