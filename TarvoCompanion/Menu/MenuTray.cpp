/*
 * Publishes a MenuModel's items and icon to the desktop tray through a StatusNotifierItem, and
 * sends the tray's choices back to the model as presses. make creates the item showing the
 * attention icon; its callbacks hold weak pointers, so calls that arrive after the tray is gone do
 * nothing. show attaches the model, listens for its changes and publishes at once. refresh turns
 * the items into tray entries and the icon plus badge into a look, and republishes only when
 * either differs from the last one given. waitingOn turns the badge label into the count that
 * picks the icon's name.
 */
#include "TarvoCompanion/Menu/MenuTray.h"

#include <charconv>
#include <utility>

#include "TarvoBase/PlainLog.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoCompanion/Menu/MenuIcons.h"

namespace tarvo {

std::shared_ptr<MenuTray> MenuTray::make(Options options) {
    std::shared_ptr<MenuTray> tray(new MenuTray(std::move(options.badge)));
    const std::weak_ptr<MenuTray> weak = tray;
    tray->item_ = StatusNotifierItem::make(
        {std::string(itemId), std::string(itemTitle), std::move(options.iconThemePath), std::move(options.busAddress)},
        look(MenuModel::Icon::attention, tray->badge_->label()),
        [weak](const std::string& action) {
            if (const auto live = weak.lock()) live->chosen(action);
        },
        [weak](bool isShown) {
            if (const auto live = weak.lock()) live->shown(isShown);
        });
    // When no item can be made there is no tray object at all; callers get null.
    if (!tray->item_) return nullptr;
    // When the item is not shown at start, the no-tray line is logged right away instead of
    // waiting for a callback.
    if (!tray->item_->shownAtStart()) tray->shown(false);
    return tray;
}

MenuTray::MenuTray(std::shared_ptr<BadgeIndicator> badge) : badge_(std::move(badge)) {}

MenuTray::~MenuTray() = default;

// weak_from_this requires the tray to be owned by a shared_ptr, which make ensures.
void MenuTray::show(std::shared_ptr<MenuModel> menu) {
    menu_ = std::move(menu);
    changes_ = menu_->changes().listen([weak = weak_from_this()] {
        if (const auto live = weak.lock()) live->refresh();
    });
    refresh();
}

void MenuTray::refresh() {
    if (!menu_) return;
    std::vector<TrayEntry> menu = entries(menu_->items());
    TrayLook shown = look(menu_->icon(), badge_->label());
    // Nothing is published when neither the entries nor the look changed, so repeated change
    // signals cost the tray nothing.
    if (menu == given_ && shown == givenLook_) return;
    given_ = menu;
    givenLook_ = shown;
    item_->publish(std::move(menu), std::move(shown));
}

void MenuTray::chosen(const std::string& action) {
    if (!menu_) return;
    const PressOutcome outcome = menu_->press(action);
    // The menu is refreshed straight after a press without waiting for a change signal, so toggles
    // and disabled items read right at once.
    if (!outcome.sentence.empty()) PlainLog::write("tarvo: tray menu: " + outcome.sentence);
    refresh();
}

void MenuTray::shown(bool isShown) {
    if (isShown) {
        trayLine_.reset();
        PlainLog::write("tarvo: the desktop's tray shows the menu");
        return;
    }
    // trayLine_ keeps a repeated "no tray" line from being logged again until the tray is shown
    // and the line is reset.
    if (trayLine_.isNew(noTrayLine())) PlainLog::write(noTrayLine());
}

std::string MenuTray::noTrayLine() {
    return "tarvo: no tray on this desktop (no StatusNotifierWatcher on the session bus) — the menu is at "
           "`tarvo-companion menu`";
}

std::vector<TrayEntry> MenuTray::entries(const std::vector<MenuItem>& items) {
    std::vector<TrayEntry> entries;
    for (const MenuItem& item : items) {
        TrayEntry entry;
        entry.label = item.title;
        entry.enabled = item.enabled;
        entry.action = item.id;
        // Text entries are always disabled. A picker becomes a parent with no action, holding
        // radio children. A divider is reset to a blank entry, which drops its label and action.
        switch (item.kind) {
        case MenuItem::Kind::text:
            entry.enabled = false;
            break;
        case MenuItem::Kind::button: break;
        case MenuItem::Kind::toggle:
            entry.toggle = TrayEntry::Toggle::checkmark;
            entry.checked = item.checked;
            break;
        case MenuItem::Kind::picker:
            entry.action.clear();
            for (const MenuItem::Choice& choice : item.choices) {
                TrayEntry radio;
                radio.label = choice.title;
                radio.toggle = TrayEntry::Toggle::radio;
                radio.checked = choice.checked;
                radio.action = choice.id;
                entry.children.push_back(std::move(radio));
            }
            break;
        case MenuItem::Kind::divider:
            entry = TrayEntry();
            entry.divider = true;
            entry.enabled = false;
            break;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

TrayLook MenuTray::look(MenuModel::Icon icon, const std::optional<std::string>& badge) {
    const std::string title(itemTitle);
    // For a badge "3" this gives the icon name with "-3" appended and the title followed by "
    // (3)".
    return {MenuIcons::name(icon, badge ? waitingOn(*badge) : 0), badge.has_value(),
            badge ? title + " (" + *badge + ")" : title};
}

// "3" gives 3. "12" gives 12, which MenuIcons::name turns into the "9plus" icon. A number too
// large for long long gives 10. "" or "abc" gives 0, which means no count.
long long MenuTray::waitingOn(const std::string& label) {
    long long count = 0;
    const auto [end, failure] = std::from_chars(label.data(), label.data() + label.size(), count);
    if (failure == std::errc::result_out_of_range) return MenuIcons::mostCounted + 1;
    if (failure != std::errc() || end != label.data() + label.size()) return 0;
    return count;
}

} // namespace tarvo
