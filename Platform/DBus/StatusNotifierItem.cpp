/*
 * Puts a tray icon and its menu on the session bus, served by a SessionBusThread. `make` connects,
 * exports the item and menu objects, asks the watcher to register the item while still on the
 * making thread, then starts the bus thread with callbacks that export and register again on each
 * new connection. `publish` posts a menu and look to the bus thread, where `replace` numbers the
 * entries into `nodes_` and emits the change signals, and the handlers answer the tray's reads
 * from `nodes_`. Clicks and shown or hidden changes go back to `loop_` through posts that hold the
 * callbacks only weakly. Ids come from `ids_`, keyed by action or by place, so an entry keeps its
 * id from one menu to the next.
 */
#include "Platform/DBus/StatusNotifierItem.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include <unistd.h>

#include "TarvoBase/PlainLog.h"

namespace tarvo {
namespace {

constexpr const char* watcherInterface = "org.kde.StatusNotifierWatcher";
// The arg0 match limits the signal to the watcher's name, so `onWatcherOwner` hears only of the
// watcher appearing or vanishing.
constexpr const char* watcherOwnerChanges = "type='signal',sender='org.freedesktop.DBus',"
                                            "path='/org/freedesktop/DBus',interface='org.freedesktop.DBus',"
                                            "member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'";
// How long the first registration may take: it is asked on the loop's thread at start.
constexpr std::uint64_t callTimeoutMicros = 1'000'000;

// One property of an entry: a text, a flag or a number, by its D-Bus type.
struct Property {
    const char* name;
    // One of 's', 'b' or 'i'; it picks whether `appendValue` sends `text` or `number`.
    char type;
    std::string text;
    // Also holds a flag, as 0 or 1.
    std::int32_t number = 0;

    // Aggregate order is name, type, text, number.
    static Property ofText(const char* name, std::string text) { return {name, 's', std::move(text), 0}; }
    static Property ofFlag(const char* name, bool flag) { return {name, 'b', {}, flag ? 1 : 0}; }
    static Property ofNumber(const char* name, std::int32_t number) { return {name, 'i', {}, number}; }
};

// The menu protocol reads an underscore as the mark of the next letter's access key; two stand
// for one.
std::string mnemonicFree(const std::string& label) {
    std::string escaped;
    for (const char each : label) {
        // For example, "Save_as" becomes "Save__as", so the tray shows the underscore and adds no
        // access key.
        if (each == '_') escaped += '_';
        escaped += each;
    }
    return escaped;
}

// A null entry is the root, id 0, which gets only "children-display" when it has children. A
// divider gets "type" alone. A checked radio entry labelled "A_b" gets label "A__b", enabled,
// toggle-type "radio" and toggle-state 1.
std::vector<Property> propertiesOf(const TrayEntry* entry, bool hasChildren) {
    std::vector<Property> properties;
    if (hasChildren) properties.push_back(Property::ofText("children-display", "submenu"));
    if (!entry) return properties;
    if (entry->divider) {
        properties.push_back(Property::ofText("type", "separator"));
        return properties;
    }
    properties.push_back(Property::ofText("label", mnemonicFree(entry->label)));
    properties.push_back(Property::ofFlag("enabled", entry->enabled));
    if (entry->toggle != TrayEntry::Toggle::none) {
        properties.push_back(
            Property::ofText("toggle-type", entry->toggle == TrayEntry::Toggle::radio ? "radio" : "checkmark"));
        properties.push_back(Property::ofNumber("toggle-state", entry->checked ? 1 : 0));
    }
    return properties;
}

// The property's value as a variant.
int appendValue(sd_bus_message* reply, const Property& property) {
    // A 'b' value goes to sd-bus as an int, which is what it reads for a boolean; any other type
    // is sent as 'i'.
    if (property.type == 's') return sd_bus_message_append(reply, "v", "s", property.text.c_str());
    if (property.type == 'b') return sd_bus_message_append(reply, "v", "b", property.number);
    return sd_bus_message_append(reply, "v", "i", property.number);
}

// Writes one {sv} entry; after the first negative result the later steps are skipped and that
// result is returned.
int appendProperty(sd_bus_message* reply, const Property& property) {
    int result = sd_bus_message_open_container(reply, 'e', "sv");
    if (result >= 0) result = sd_bus_message_append(reply, "s", property.name);
    if (result >= 0) result = appendValue(reply, property);
    if (result >= 0) result = sd_bus_message_close_container(reply);
    return result;
}

bool wanted(const std::vector<std::string>& names, const char* name) {
    // An empty list of names asks for every property.
    return names.empty() || std::ranges::find(names, name) != names.end();
}

std::vector<std::string> readStrings(sd_bus_message* message) {
    std::vector<std::string> strings;
    // When the message is not at an array of strings, the empty result means every property is
    // wanted.
    if (sd_bus_message_enter_container(message, 'a', "s") < 0) return strings;
    const char* each = nullptr;
    while (sd_bus_message_read(message, "s", &each) > 0) strings.emplace_back(each);
    sd_bus_message_exit_container(message);
    return strings;
}

std::vector<std::int32_t> readIds(sd_bus_message* message) {
    std::vector<std::int32_t> ids;
    // Same as readStrings; an empty result makes `getGroupProperties` answer for every node.
    if (sd_bus_message_enter_container(message, 'a', "i") < 0) return ids;
    std::int32_t each = 0;
    while (sd_bus_message_read(message, "i", &each) > 0) ids.push_back(each);
    sd_bus_message_exit_container(message);
    return ids;
}

int appendNoPixmaps(sd_bus_message* reply) {
    // An empty a(iiay): the item sends no pixel data, only icon names.
    int result = sd_bus_message_open_container(reply, 'a', "(iiay)");
    if (result >= 0) result = sd_bus_message_close_container(reply);
    return result;
}

} // namespace

std::unique_ptr<StatusNotifierItem> StatusNotifierItem::make(Options options, TrayLook look, OnChosen onChosen,
                                                             OnShown onShown) {
    // Shared so that posts to the run loop can hold a weak_ptr; once the item and its `callbacks_`
    // are gone, those posts find nothing and do nothing.
    auto callbacks = std::make_shared<Callbacks>(Callbacks{std::move(onChosen), std::move(onShown)});
    std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(std::move(options), std::move(look), callbacks));
    item->bus_ = SessionBusThread::connect(item->options_.busAddress);
    // Returning null destroys the item together with its connection.
    if (!item->bus_ || !item->exportObjects()) return nullptr;
    // A blocking call made before `start`, so the watcher's answer is known at once; a failure
    // does not fail `make`.
    item->shownAtStart_ = item->registerAtOnce();
    // A bus that comes back at the same address is given the item again, and its tray told.
    StatusNotifierItem* raw = item.get();
    // `onReconnected` registers asynchronously because it runs on the bus thread, which must go on
    // serving; returning false makes the thread drop the new connection and try again later.
    item->bus_->whenLost([raw] { raw->shown(false); },
                         [raw] {
                             if (!raw->exportObjects()) return false;
                             raw->registerLater();
                             return true;
                         });
    // After `whenLost`, which must be set before `start`.
    item->bus_->start();
    return item;
}

// The bus name holds the process id, so two running copies ask for different names.
StatusNotifierItem::StatusNotifierItem(Options options, TrayLook look, std::shared_ptr<Callbacks> callbacks)
    : loop_(RunLoop::current()), options_(std::move(options)),
      busName_("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1"), callbacks_(std::move(callbacks)),
      look_(std::move(look)) {
    // The root node exists from the start, so a layout request for parent 0 is answered even
    // before any `publish`.
    nodes_.emplace(0, Node{});
}

StatusNotifierItem::~StatusNotifierItem() = default;

// Runs at `make` and again on each new connection; the vtables are static, so every connection
// shares them. Each slot goes to `bus_->keep` and is released with the connection's slots.
bool StatusNotifierItem::exportObjects() {
    static const sd_bus_vtable item[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Category", "s", &StatusNotifierItem::itemProperty, 0, 0),
        SD_BUS_PROPERTY("Id", "s", &StatusNotifierItem::itemProperty, 0, 0),
        SD_BUS_PROPERTY("Title", "s", &StatusNotifierItem::itemProperty, 0, 0),
        SD_BUS_PROPERTY("Status", "s", &StatusNotifierItem::itemProperty, 0, 0),
        SD_BUS_PROPERTY("WindowId", "u", &StatusNotifierItem::itemProperty, 0, 0),
        SD_BUS_PROPERTY("IconName", "s", &StatusNotifierItem::itemProperty, 0, 0),
        SD_BUS_PROPERTY("IconThemePath", "s", &StatusNotifierItem::itemProperty, 0, 0),
        SD_BUS_PROPERTY("IconPixmap", "a(iiay)", &StatusNotifierItem::itemProperty, 0, 0),
        SD_BUS_PROPERTY("OverlayIconName", "s", &StatusNotifierItem::itemProperty, 0, 0),
        SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", &StatusNotifierItem::itemProperty, 0, 0),
        SD_BUS_PROPERTY("AttentionIconName", "s", &StatusNotifierItem::itemProperty, 0, 0),
        SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", &StatusNotifierItem::itemProperty, 0, 0),
        SD_BUS_PROPERTY("AttentionMovieName", "s", &StatusNotifierItem::itemProperty, 0, 0),
        SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", &StatusNotifierItem::itemProperty, 0, 0),
        SD_BUS_PROPERTY("ItemIsMenu", "b", &StatusNotifierItem::itemProperty, 0, 0),
        SD_BUS_PROPERTY("Menu", "o", &StatusNotifierItem::itemProperty, 0, 0),
        SD_BUS_METHOD("ContextMenu", "ii", "", &StatusNotifierItem::nothing, 0),
        SD_BUS_METHOD("Activate", "ii", "", &StatusNotifierItem::nothing, 0),
        SD_BUS_METHOD("SecondaryActivate", "ii", "", &StatusNotifierItem::nothing, 0),
        SD_BUS_METHOD("Scroll", "is", "", &StatusNotifierItem::nothing, 0),
        SD_BUS_SIGNAL("NewTitle", "", 0),
        SD_BUS_SIGNAL("NewIcon", "", 0),
        SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
        SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
        SD_BUS_SIGNAL("NewToolTip", "", 0),
        SD_BUS_SIGNAL("NewStatus", "s", 0),
        SD_BUS_VTABLE_END,
    };
    static const sd_bus_vtable menu[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Version", "u", &StatusNotifierItem::menuProperty, 0, 0),
        SD_BUS_PROPERTY("TextDirection", "s", &StatusNotifierItem::menuProperty, 0, 0),
        SD_BUS_PROPERTY("Status", "s", &StatusNotifierItem::menuProperty, 0, 0),
        SD_BUS_PROPERTY("IconThemePath", "as", &StatusNotifierItem::menuProperty, 0, 0),
        SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", &StatusNotifierItem::getLayout, 0),
        SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", &StatusNotifierItem::getGroupProperties, 0),
        SD_BUS_METHOD("GetProperty", "is", "v", &StatusNotifierItem::getProperty, 0),
        SD_BUS_METHOD("Event", "isvu", "", &StatusNotifierItem::event, 0),
        SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", &StatusNotifierItem::eventGroup, 0),
        SD_BUS_METHOD("AboutToShow", "i", "b", &StatusNotifierItem::aboutToShow, 0),
        SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", &StatusNotifierItem::aboutToShowGroup, 0),
        SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
        SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
        SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
        SD_BUS_VTABLE_END,
    };
    sd_bus* bus = bus_->bus();
    // The one-second limit also bounds `registerAtOnce`, which waits on the making thread.
    sd_bus_set_method_call_timeout(bus, callTimeoutMicros);
    sd_bus_slot* slot = nullptr;
    // One slot variable serves all three additions; each slot is kept before the next overwrites
    // it.
    if (sd_bus_add_object_vtable(bus, &slot, itemPath, itemInterface, item, this) < 0) return false;
    bus_->keep(slot);
    if (sd_bus_add_object_vtable(bus, &slot, menuPath, menuInterface, menu, this) < 0) return false;
    bus_->keep(slot);
    if (sd_bus_add_match(bus, &slot, watcherOwnerChanges, &StatusNotifierItem::onWatcherOwner, this) < 0) return false;
    bus_->keep(slot);
    // Flags 0: no queueing and no replacing, so a name already owned fails the export.
    return sd_bus_request_name(bus, busName_.c_str(), 0) >= 0;
}

// True only when the watcher answered without error; the reply is released unread, and
// `SdBusError` frees the error.
bool StatusNotifierItem::registerAtOnce() {
    SdBusError error;
    sd_bus_message* reply = nullptr;
    const int result = sd_bus_call_method(bus_->bus(), watcherName, watcherPath, watcherInterface,
                                          "RegisterStatusNotifierItem", error.get(), &reply, "s", busName_.c_str());
    SdBusMessage owned(reply);
    return result >= 0;
}

// On the bus thread.
void StatusNotifierItem::registerLater() {
    sd_bus_slot* slot = nullptr;
    // The answer arrives later in `onRegistered`, which reports whether the item is shown.
    if (sd_bus_call_method_async(bus_->bus(), &slot, watcherName, watcherPath, watcherInterface,
                                 "RegisterStatusNotifierItem", &StatusNotifierItem::onRegistered, this, "s",
                                 busName_.c_str()) < 0) {
        // The call could not be sent, so the tray is told nothing shows.
        shown(false);
        return;
    }
    // The bus owns the call's slot from here, until the answer.
    sd_bus_slot_set_floating(slot, 1);
    sd_bus_slot_unref(slot);
}

void StatusNotifierItem::shown(bool isShown) {
    // Hops from the bus thread to the run loop; the weak_ptr stops the call once the callbacks are
    // gone.
    loop_.post([callbacks = std::weak_ptr<Callbacks>(callbacks_), isShown] {
        if (const auto live = callbacks.lock(); live && live->onShown) live->onShown(isShown);
    });
}

void StatusNotifierItem::chosen(std::int32_t id) {
    // On the bus thread. Id 0, the root, has no entry and is treated as unknown.
    const Node* found = node(id);
    if (!found || !found->entry) {
        // The log runs on the run loop, with the revision the click was read against.
        loop_.post([id, revision = revision_] {
            PlainLog::debug("tarvo: tray menu: a click on entry " + std::to_string(id) + ", which menu " +
                            std::to_string(revision) + " does not hold, did nothing");
        });
        return;
    }
    const TrayEntry& entry = *found->entry;
    // Entries without an action or not enabled are ignored silently.
    if (entry.action.empty() || !entry.enabled) return;
    // The action is copied because `entry` points into `menu_`, which a later `replace` may
    // change.
    loop_.post([callbacks = std::weak_ptr<Callbacks>(callbacks_), action = entry.action] {
        if (const auto live = callbacks.lock(); live && live->onChosen) live->onChosen(action);
    });
}

void StatusNotifierItem::publish(std::vector<TrayEntry> menu, TrayLook look) {
    // `this` is captured; the work is dropped if the thread is already stopping.
    bus_->post([this, menu = std::move(menu), look = std::move(look)]() mutable {
        replace(std::move(menu), std::move(look));
    });
}

// On the bus thread.
void StatusNotifierItem::replace(std::vector<TrayEntry> menu, TrayLook look) {
    sd_bus* bus = bus_->bus();
    // An equal menu keeps its revision, ids and nodes, and no signal is sent.
    if (menu != menu_) {
        // Must come before numbering: nodes point at entries inside `menu_`, so numbering the
        // argument would leave them dangling once it is moved.
        menu_ = std::move(menu);
        // `ids_` is kept, so keys seen before get their old ids back.
        nodes_.clear();
        nodes_.emplace(0, Node{});
        number(menu_, 0, {});
        ++revision_;
        // Parent 0 tells the tray the whole tree changed under the new revision.
        sd_bus_emit_signal(bus, menuPath, menuInterface, "LayoutUpdated", "ui", revision_, std::int32_t(0));
    }
    if (look == look_) return;
    const TrayLook was = std::exchange(look_, std::move(look));
    // One icon name serves both IconName and AttentionIconName, so both signals go out.
    if (was.iconName != look_.iconName) {
        sd_bus_emit_signal(bus, itemPath, itemInterface, "NewIcon", "");
        sd_bus_emit_signal(bus, itemPath, itemInterface, "NewAttentionIcon", "");
    }
    if (was.attention != look_.attention) {
        sd_bus_emit_signal(bus, itemPath, itemInterface, "NewStatus", "s", look_.attention ? "NeedsAttention" : "Active");
    }
    if (was.tooltip != look_.tooltip) sd_bus_emit_signal(bus, itemPath, itemInterface, "NewToolTip", "");
}

// Keys example: under the root with parentKey "", actions "open", "open", "" get keys "action
// open", "/0" and "/1"; children of the second entry then get keys starting with "/0/". The
// counter counts only entries keyed by place.
void StatusNotifierItem::number(const std::vector<TrayEntry>& entries, std::int32_t parent,
                                const std::string& parentKey) {
    int unnamed = 0;
    for (const TrayEntry& entry : entries) {
        std::string key = "action " + entry.action;
        // Two entries of one action are told apart by place, as entries without one are.
        if (entry.action.empty() || nodes_.contains(idFor(key))) {
            key = parentKey + "/" + std::to_string(unnamed++);
        }
        const std::int32_t id = idFor(key);
        // The node is added before its children, so their `nodes_[parent]` finds it.
        nodes_.emplace(id, Node{&entry, {}});
        nodes_[parent].children.push_back(id);
        number(entry.children, id, key);
    }
}

std::int32_t StatusNotifierItem::idFor(const std::string& key) {
    // A new key takes the id one above the last given; ids are never freed or reused, and `ids_`
    // keeps every key seen.
    const auto [found, added] = ids_.try_emplace(key, lastId_ + 1);
    if (added) ++lastId_;
    return found->second;
}

// Null for ids not in the current menu.
const StatusNotifierItem::Node* StatusNotifierItem::node(std::int32_t id) const {
    const auto found = nodes_.find(id);
    return found == nodes_.end() ? nullptr : &found->second;
}

int StatusNotifierItem::appendProperties(sd_bus_message* reply, std::int32_t id,
                                         const std::vector<std::string>& names) const {
    // `at` throws for an unknown id; every caller checks `node` first or passes a child taken from
    // `nodes_`.
    const Node& node = nodes_.at(id);
    int result = sd_bus_message_open_container(reply, 'a', "{sv}");
    for (const Property& property : propertiesOf(node.entry, !node.children.empty())) {
        if (result >= 0 && wanted(names, property.name)) result = appendProperty(reply, property);
    }
    if (result >= 0) result = sd_bus_message_close_container(reply);
    return result;
}

// Depth -1 never reaches 0 going down, so it gives the whole subtree; 0 gives the node without
// children; 1 adds its direct children.
int StatusNotifierItem::appendLayout(sd_bus_message* reply, std::int32_t id, int depth,
                                     const std::vector<std::string>& names) const {
    int result = sd_bus_message_open_container(reply, 'r', "ia{sv}av");
    if (result >= 0) result = sd_bus_message_append(reply, "i", id);
    if (result >= 0) result = appendProperties(reply, id, names);
    if (result >= 0) result = sd_bus_message_open_container(reply, 'a', "v");
    if (depth != 0) {
        for (const std::int32_t child : nodes_.at(id).children) {
            // Each child is wrapped in a variant, as the av of the layout requires.
            if (result >= 0) result = sd_bus_message_open_container(reply, 'v', "(ia{sv}av)");
            if (result >= 0) result = appendLayout(reply, child, depth - 1, names);
            if (result >= 0) result = sd_bus_message_close_container(reply);
        }
    }
    // Closes the children's array, then the next line closes the node's struct.
    if (result >= 0) result = sd_bus_message_close_container(reply);
    if (result >= 0) result = sd_bus_message_close_container(reply);
    return result;
}

// New owner empty: the watcher is gone and the item is hidden; any new owner is asked to register
// the item again.
int StatusNotifierItem::onWatcherOwner(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& item = *static_cast<StatusNotifierItem*>(self);
    const char* name = nullptr;
    const char* before = nullptr;
    const char* after = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &before, &after) < 0) return 0;
    if (std::string_view(after).empty()) {
        item.shown(false);
    } else {
        item.registerLater();
    }
    // Returning 0 lets other handlers of the signal run too.
    return 0;
}

int StatusNotifierItem::onRegistered(sd_bus_message* reply, void* self, sd_bus_error*) {
    // Any error reply counts as not shown.
    static_cast<StatusNotifierItem*>(self)->shown(!sd_bus_message_is_method_error(reply, nullptr));
    return 0;
}

int StatusNotifierItem::itemProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                                     void* self, sd_bus_error*) {
    const auto& item = *static_cast<StatusNotifierItem*>(self);
    const std::string_view name(property);
    if (name == "Category") return sd_bus_message_append(reply, "s", "ApplicationStatus");
    if (name == "Id") return sd_bus_message_append(reply, "s", item.options_.id.c_str());
    if (name == "Title") return sd_bus_message_append(reply, "s", item.options_.title.c_str());
    if (name == "Status") return sd_bus_message_append(reply, "s", item.look_.attention ? "NeedsAttention" : "Active");
    if (name == "WindowId") return sd_bus_message_append(reply, "u", std::uint32_t(0));
    // The attention icon is the same icon; `look_.attention` changes only Status.
    if (name == "IconName" || name == "AttentionIconName") {
        return sd_bus_message_append(reply, "s", item.look_.iconName.c_str());
    }
    if (name == "IconThemePath") return sd_bus_message_append(reply, "s", item.options_.iconThemePath.c_str());
    if (name == "OverlayIconName" || name == "AttentionMovieName") return sd_bus_message_append(reply, "s", "");
    // True tells the tray that activating the item opens the menu.
    if (name == "ItemIsMenu") return sd_bus_message_append(reply, "b", 1);
    if (name == "Menu") return sd_bus_message_append(reply, "o", menuPath);
    if (name == "ToolTip") {
        int result = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
        if (result >= 0) result = sd_bus_message_append(reply, "s", item.look_.iconName.c_str());
        if (result >= 0) result = appendNoPixmaps(reply);
        // The tooltip text as title, with an empty description.
        if (result >= 0) result = sd_bus_message_append(reply, "ss", item.look_.tooltip.c_str(), "");
        if (result >= 0) result = sd_bus_message_close_container(reply);
        return result;
    }
    // Left over here are only the three pixmap properties, each an empty array.
    return appendNoPixmaps(reply);
}

int StatusNotifierItem::menuProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                                     void*, sd_bus_error*) {
    const std::string_view name(property);
    if (name == "Version") return sd_bus_message_append(reply, "u", std::uint32_t(3));
    if (name == "TextDirection") return sd_bus_message_append(reply, "s", "ltr");
    if (name == "Status") return sd_bus_message_append(reply, "s", "normal");
    // Only IconThemePath is left: an empty string array.
    return sd_bus_message_append(reply, "as", 0);
}

int StatusNotifierItem::nothing(sd_bus_message* call, void*, sd_bus_error*) {
    // Activate, ContextMenu and the rest are answered empty so that callers do not wait on them.
    return sd_bus_reply_method_return(call, "");
}

int StatusNotifierItem::getLayout(sd_bus_message* call, void* self, sd_bus_error* error) {
    const auto& item = *static_cast<StatusNotifierItem*>(self);
    std::int32_t parent = 0;
    std::int32_t depth = -1;
    // A malformed call fails with -EINVAL before any reply is built.
    if (sd_bus_message_read(call, "ii", &parent, &depth) < 0) return -EINVAL;
    const std::vector<std::string> names = readStrings(call);
    // An id outside the current menu answers InvalidArgs.
    if (!item.node(parent)) return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no such menu item");
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(call, &reply);
    if (result < 0) return result;
    SdBusMessage owned(reply);
    result = sd_bus_message_append(reply, "u", item.revision_);
    if (result >= 0) result = item.appendLayout(reply, parent, depth, names);
    if (result < 0) return result;
    // A null bus sends on the message's own connection; `owned` still drops the local reference
    // afterwards.
    return sd_bus_send(nullptr, reply, nullptr);
}

int StatusNotifierItem::getGroupProperties(sd_bus_message* call, void* self, sd_bus_error*) {
    const auto& item = *static_cast<StatusNotifierItem*>(self);
    std::vector<std::int32_t> ids = readIds(call);
    const std::vector<std::string> names = readStrings(call);
    // An empty id list asks for every node, the root included.
    if (ids.empty()) {
        for (const auto& [id, node] : item.nodes_) ids.push_back(id);
    }
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(call, &reply);
    if (result < 0) return result;
    SdBusMessage owned(reply);
    result = sd_bus_message_open_container(reply, 'a', "(ia{sv})");
    for (const std::int32_t id : ids) {
        // Unknown ids are skipped rather than failing the call.
        if (!item.node(id)) continue;
        if (result >= 0) result = sd_bus_message_open_container(reply, 'r', "ia{sv}");
        if (result >= 0) result = sd_bus_message_append(reply, "i", id);
        if (result >= 0) result = item.appendProperties(reply, id, names);
        if (result >= 0) result = sd_bus_message_close_container(reply);
    }
    if (result >= 0) result = sd_bus_message_close_container(reply);
    if (result < 0) return result;
    return sd_bus_send(nullptr, reply, nullptr);
}

int StatusNotifierItem::getProperty(sd_bus_message* call, void* self, sd_bus_error* error) {
    const auto& item = *static_cast<StatusNotifierItem*>(self);
    std::int32_t id = 0;
    const char* name = nullptr;
    if (sd_bus_message_read(call, "is", &id, &name) < 0) return -EINVAL;
    if (const Node* node = item.node(id)) {
        // A property the node lacks, such as toggle-state on a plain entry, gets the same error as
        // an unknown id.
        for (const Property& property : propertiesOf(node->entry, !node->children.empty())) {
            if (std::string_view(property.name) != name) continue;
            sd_bus_message* reply = nullptr;
            int result = sd_bus_message_new_method_return(call, &reply);
            if (result < 0) return result;
            SdBusMessage owned(reply);
            result = appendValue(reply, property);
            if (result < 0) return result;
            return sd_bus_send(nullptr, reply, nullptr);
        }
    }
    return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no such menu item or property");
}

int StatusNotifierItem::event(sd_bus_message* call, void* self, sd_bus_error*) {
    auto& item = *static_cast<StatusNotifierItem*>(self);
    std::int32_t id = 0;
    const char* kind = nullptr;
    if (sd_bus_message_read(call, "is", &id, &kind) < 0) return -EINVAL;
    // Only "clicked" acts; other kinds are answered without effect, and their data and timestamp
    // are never read.
    if (std::string_view(kind) == "clicked") item.chosen(id);
    return sd_bus_reply_method_return(call, "");
}

int StatusNotifierItem::eventGroup(sd_bus_message* call, void* self, sd_bus_error*) {
    auto& item = *static_cast<StatusNotifierItem*>(self);
    std::vector<std::int32_t> unknown;
    if (sd_bus_message_enter_container(call, 'a', "(isvu)") < 0) return -EINVAL;
    while (sd_bus_message_enter_container(call, 'r', "isvu") > 0) {
        std::int32_t id = 0;
        const char* kind = nullptr;
        // The variant and the timestamp are skipped so the next struct can be entered.
        if (sd_bus_message_read(call, "is", &id, &kind) < 0 || sd_bus_message_skip(call, "vu") < 0) return -EINVAL;
        sd_bus_message_exit_container(call);
        // Unknown ids go back in the reply and are never passed to `chosen`.
        if (!item.node(id)) {
            unknown.push_back(id);
        } else if (std::string_view(kind) == "clicked") {
            item.chosen(id);
        }
    }
    sd_bus_message_exit_container(call);
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(call, &reply);
    if (result < 0) return result;
    SdBusMessage owned(reply);
    // The size is in bytes; with no unknown ids this sends an empty array.
    result = sd_bus_message_append_array(reply, 'i', unknown.data(), unknown.size() * sizeof(std::int32_t));
    if (result < 0) return result;
    return sd_bus_send(nullptr, reply, nullptr);
}

int StatusNotifierItem::aboutToShow(sd_bus_message* call, void*, sd_bus_error*) {
    // False: the menu needs no update before showing.
    return sd_bus_reply_method_return(call, "b", 0);
}

int StatusNotifierItem::aboutToShowGroup(sd_bus_message* call, void*, sd_bus_error*) {
    // Both arrays empty: no updates needed and no unknown ids.
    return sd_bus_reply_method_return(call, "aiai", 0, 0);
}

} // namespace tarvo
