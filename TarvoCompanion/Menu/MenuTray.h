#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/DBus/StatusNotifierItem.h"
#include "TarvoBase/SaidOnce.h"
#include "TarvoBase/ChangeSignal.h"
#include "TarvoCompanion/Menu/MenuModel.h"
#include "TarvoCompanion/Ports/BadgeIndicator.h"

namespace tarvo {

// The menu in the desktop's tray: the StatusNotifierItem showing `MenuModel` and the badge.
// Whenever the model says it changed, and right after each choice, the menu and the icon are
// built afresh from the model and handed to the item when they differ from what it was last
// given; the item tells the tray only of what changed. Choosing an entry presses its item, as
// `tarvo-companion menu` does with `press ID`. Lives on the main loop.
class MenuTray : public std::enable_shared_from_this<MenuTray> {
public:
    static constexpr std::string_view itemId = "com.tarvo.companion";
    static constexpr std::string_view itemTitle = "Tarvo";

    struct Options {
        // The badge whose label the item shows.
        std::shared_ptr<BadgeIndicator> badge;
        // Where the icons' theme lies.
        std::string iconThemePath;
        // Nothing: the user's session bus.
        std::optional<std::string> busAddress;
    };

    // Nothing without a session bus. Until `show`, the item shows the attention icon and an
    // empty menu.
    static std::shared_ptr<MenuTray> make(Options options);
    ~MenuTray();
    MenuTray(const MenuTray&) = delete;
    MenuTray& operator=(const MenuTray&) = delete;

    // Whether a tray took the item when it was made.
    bool shownAtStart() const { return item_->shownAtStart(); }
    const StatusNotifierItem& item() const { return *item_; }

    // Shows `menu` from now on, as it changes.
    void show(std::shared_ptr<MenuModel> menu);
    // Builds the menu and the look afresh and hands them to the item when they changed.
    void refresh();

    // The menu's items as the tray's entries: text lines disabled, the picker a submenu of radio
    // entries, each entry's action its item's (or choice's) id.
    static std::vector<TrayEntry> entries(const std::vector<MenuItem>& items);
    // The state's icon; with a badge label, the icon with its count, attention and the label in
    // the tooltip.
    static TrayLook look(MenuModel::Icon icon, const std::optional<std::string>& badge);
    // The count a badge label shows; 0 for a label that is not one.
    static long long waitingOn(const std::string& label);
    // "tarvo: no tray on this desktop …", said once when no tray shows the item.
    static std::string noTrayLine();

private:
    explicit MenuTray(std::shared_ptr<BadgeIndicator> badge);

    void chosen(const std::string& action);
    void shown(bool isShown);

    std::shared_ptr<BadgeIndicator> badge_;
    std::shared_ptr<MenuModel> menu_;
    ChangeSignal::Listening changes_;
    // What the item was last given.
    std::vector<TrayEntry> given_;
    std::optional<TrayLook> givenLook_;
    SaidOnce trayLine_;
    std::unique_ptr<StatusNotifierItem> item_;
};

} // namespace tarvo
