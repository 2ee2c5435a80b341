#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Support/StandInBusConnection.h"

namespace tarvo::testing {

// A stand-in for the desktop's tray on a bus: the StatusNotifierWatcher, which records the items
// registered with it, and a host that reads an item's properties and its menu over dbusmenu and
// clicks its entries, as a panel does. Like a panel, it hears the item's signals: a panel reads
// the icon, the status, the tooltip and the menu again only when one says they changed.
class StandInTrayHost {
public:
    // One entry of the menu as the host reads it.
    struct Entry {
        std::int32_t id = 0;
        std::string type;
        std::string label;
        bool enabled = true;
        std::string toggleType;
        std::int32_t toggleState = -1;
        std::string childrenDisplay;
        std::vector<Entry> children;
    };

    // Throws when it cannot connect or own the watcher's name.
    explicit StandInTrayHost(const std::string& busAddress);

    StandInTrayHost(const StandInTrayHost&) = delete;
    StandInTrayHost& operator=(const StandInTrayHost&) = delete;

    // The services registered so far, as they named themselves.
    std::vector<std::string> registered();

    // A string property of the item registered as `service`; nothing when it cannot be read.
    std::optional<std::string> itemText(const std::string& service, const std::string& property);
    // The item's menu, its root's children, and the layout's revision.
    std::vector<Entry> menu(const std::string& service, std::uint32_t* revision = nullptr);
    // Sends a "clicked" event for the entry.
    void click(const std::string& service, std::int32_t id);
    // Sends an event of another kind ("hovered", "opened", "closed").
    void event(const std::string& service, std::int32_t id, const std::string& kind);
    // Sends the events in one call, each an entry's id and its kind; answers the ids the item
    // said it does not hold.
    std::vector<std::int32_t> eventGroup(const std::string& service,
                                         const std::vector<std::pair<std::int32_t, std::string>>& events);

    // The signals heard from items so far, in order, each its member and its arguments:
    // "NewIcon", "NewStatus NeedsAttention", "LayoutUpdated 4 0".
    std::vector<std::string> signals();

private:
    static int registerItem(sd_bus_message* call, void* self, sd_bus_error* error);
    static int heard(sd_bus_message* message, void* self, sd_bus_error* error);
    static int registeredItems(sd_bus* bus, const char* path, const char* interface, const char* property,
                               sd_bus_message* reply, void* self, sd_bus_error* error);

    // Touched only with the connection locked.
    std::vector<std::string> registered_;
    std::vector<std::string> signals_;
    // Goes first, and no handler runs after.
    StandInBusConnection connection_;
};

} // namespace tarvo::testing
