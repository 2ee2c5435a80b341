#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/DBus/SessionBusThread.h"
#include "Platform/DBus/TrayEntry.h"
#include "TarvoBase/RunLoop.h"

namespace tarvo {

// The program's item in the desktop's tray: a StatusNotifierItem registered with the session's
// StatusNotifierWatcher, its menu exported over com.canonical.dbusmenu. It shows what it was last
// given and nothing of its own; a tray that reads it meanwhile reads that. A watcher that comes
// to the bus later (its NameOwnerChanged) is registered with at once, and so is a session bus that
// died and came back at the same address. Choices and what the tray
// makes of the item reach the loop that made it, only while the item lives. Made, fed and
// destroyed on that loop's thread; the bus is served on a thread of its own.
class StatusNotifierItem {
public:
    struct Options {
        // The item's Id and Title.
        std::string id;
        std::string title;
        // Where the icon theme holding the item's icons lies, for a tray that looks there.
        std::string iconThemePath;
        // Nothing: the user's session bus.
        std::optional<std::string> busAddress;
    };
    // The action of the entry chosen.
    using OnChosen = std::function<void(const std::string& action)>;
    // Whether a tray shows the item: at each registration's answer, and false when the watcher goes.
    using OnShown = std::function<void(bool shown)>;

    static constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
    static constexpr const char* watcherPath = "/StatusNotifierWatcher";
    static constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
    static constexpr const char* itemPath = "/StatusNotifierItem";
    static constexpr const char* menuInterface = "com.canonical.dbusmenu";
    static constexpr const char* menuPath = "/MenuBar";

    // Nothing without a session bus. The first registration is asked before this returns, so
    // `shownAtStart` tells whether a tray took the item.
    static std::unique_ptr<StatusNotifierItem> make(Options options, TrayLook look, OnChosen onChosen,
                                                    OnShown onShown);
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;
    ~StatusNotifierItem();

    bool shownAtStart() const { return shownAtStart_; }
    // "org.kde.StatusNotifierItem-PID-1".
    const std::string& busName() const { return busName_; }

    // Replaces the menu and the look; the tray hears of what changed.
    void publish(std::vector<TrayEntry> menu, TrayLook look);

private:
    struct Callbacks {
        OnChosen onChosen;
        OnShown onShown;
    };
    // One entry as the menu protocol numbers it: 0 is the root. An entry with an action keeps
    // the number its action first got for the item's life, and a number is never given to
    // another entry, so a host's click on a layout it read before a change either names the
    // same entry or none.
    struct Node {
        const TrayEntry* entry = nullptr;
        std::vector<std::int32_t> children;
    };

    StatusNotifierItem(Options options, TrayLook look, std::shared_ptr<Callbacks> callbacks);

    bool exportObjects();
    bool registerAtOnce();
    void registerLater();
    void shown(bool isShown);
    void chosen(std::int32_t id);
    void replace(std::vector<TrayEntry> menu, TrayLook look);
    void number(const std::vector<TrayEntry>& entries, std::int32_t parent, const std::string& parentKey);
    std::int32_t idFor(const std::string& key);
    const Node* node(std::int32_t id) const;
    int appendLayout(sd_bus_message* reply, std::int32_t id, int depth, const std::vector<std::string>& names) const;
    int appendProperties(sd_bus_message* reply, std::int32_t id, const std::vector<std::string>& names) const;

    static int onWatcherOwner(sd_bus_message* message, void* self, sd_bus_error* error);
    static int onRegistered(sd_bus_message* reply, void* self, sd_bus_error* error);
    static int itemProperty(sd_bus* bus, const char* path, const char* interface, const char* property,
                            sd_bus_message* reply, void* self, sd_bus_error* error);
    static int menuProperty(sd_bus* bus, const char* path, const char* interface, const char* property,
                            sd_bus_message* reply, void* self, sd_bus_error* error);
    static int nothing(sd_bus_message* call, void* self, sd_bus_error* error);
    static int getLayout(sd_bus_message* call, void* self, sd_bus_error* error);
    static int getGroupProperties(sd_bus_message* call, void* self, sd_bus_error* error);
    static int getProperty(sd_bus_message* call, void* self, sd_bus_error* error);
    static int event(sd_bus_message* call, void* self, sd_bus_error* error);
    static int eventGroup(sd_bus_message* call, void* self, sd_bus_error* error);
    static int aboutToShow(sd_bus_message* call, void* self, sd_bus_error* error);
    static int aboutToShowGroup(sd_bus_message* call, void* self, sd_bus_error* error);

    RunLoop& loop_;
    const Options options_;
    const std::string busName_;
    bool shownAtStart_ = false;
    // Reached by the bus thread's posts only while this lives.
    std::shared_ptr<Callbacks> callbacks_;
    // The bus thread's own from `start` on.
    TrayLook look_;
    std::vector<TrayEntry> menu_;
    std::map<std::int32_t, Node> nodes_;
    // Each entry's number by what names it: its action, or its place among its parent's entries
    // that have none.
    std::map<std::string, std::int32_t> ids_;
    std::int32_t lastId_ = 0;
    std::uint32_t revision_ = 1;
    // Goes first, so no handler runs on what follows it above.
    std::unique_ptr<SessionBusThread> bus_;
};

} // namespace tarvo
