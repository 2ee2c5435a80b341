/*
 * Builds the tray menu's icon and items afresh from the companion's state on every call, and runs
 * a press by finding its id in a list built at that moment. items() lays out, in order: stop
 * controls when a run is live, the summary, either sign-in controls or the signed-in block
 * (addSignedIn, which calls addOperating), the extension's entries, updates and quit. press finds
 * the item and turns down disabled ones. It then hands the item to act, which dispatches by id to
 * the companion, the updater or the extension. stop ends a live run and records it, then always
 * lowers the bar, logs the end and reports the stops.
 */
#include "TarvoCompanion/Menu/MenuModel.h"

#include <algorithm>
#include <utility>

#include "TarvoBase/RunLoop.h"
#include "TarvoCompanion/Extension/SafariMenuItem.h"
#include "TarvoCore/Companion/TarvoLog.h"
#include "TarvoCore/Operator/Permissions/MacPermissionWords.h"

namespace tarvo {
namespace {

// This order sets both the order of the picker's choices and the order in which act matches a
// chosen id.
constexpr std::array<MacPermissionMode, 3> allModes{MacPermissionMode::ask, MacPermissionMode::autoRead,
                                                    MacPermissionMode::auto_};

std::string id(std::string_view text) { return std::string(text); }

} // namespace

MenuModel::MenuModel(Sources sources) : sources_(std::move(sources)) {}

// The fallback after the switch covers values outside the enum and gives them the attention text.
std::string_view MenuModel::meaning(Icon icon) {
    switch (icon) {
    case Icon::operating: return "Tarvo is operating this computer";
    case Icon::ready: return "Tarvo reads the channels that are switched on";
    case Icon::attention: return "signed out, Messages unreadable, or no channel switched on";
    }
    return "signed out, Messages unreadable, or no channel switched on";
}

std::string_view MenuModel::word(Icon icon) {
    switch (icon) {
    case Icon::operating: return "operating";
    case Icon::ready: return "ready";
    case Icon::attention: return "attention";
    }
    return "attention";
}

std::string MenuModel::choiceId(MacPermissionMode mode) { return std::string(modeId) + "-" + std::string(rawValue(mode)); }

// A live run wins over channels: with a run live and no channels switched on, the icon still reads
// operating.
MenuModel::Icon MenuModel::icon() const {
    if (sources_.companion->operatorLink().liveRunId()) return Icon::operating;
    if (!sources_.companion->state().advertisableChannels().empty()) return Icon::ready;
    return Icon::attention;
}

std::vector<MenuItem> MenuModel::items() const {
    const Companion& companion = *sources_.companion;
    std::vector<MenuItem> items;
    // The stop controls lead the menu so that they are the first thing seen during a run.
    if (sources_.companion->operatorLink().liveRunId()) {
        items.push_back(MenuItem::button(id(stopId), "Stop operating this Mac"));
        items.push_back(
            MenuItem::text("Tarvo is operating this Mac. " + std::string(sources_.stopKeysSpoken) + " also stops it."));
        items.push_back(MenuItem::divider());
    }
    // The summary is worded against the run loop clock's current date.
    items.push_back(MenuItem::text(companion.state().summary(RunLoop::current().clock().date())));
    items.push_back(MenuItem::divider());
    // Three cases: signed in; a pairing code pending, whose page can be reopened; or neither,
    // which offers signing in.
    if (companion.state().signIn.isSignedIn()) {
        addSignedIn(items);
    } else if (companion.pairingCode()) {
        items.push_back(MenuItem::text("Enter this code on the web: " + *companion.pairingCode()));
        items.push_back(MenuItem::button(id(signInId), "Open the page again"));
    } else {
        items.push_back(MenuItem::button(id(signInId), "Sign in\u2026"));
    }
    // The extension's entries appear only when a SafariStatus was supplied. The browser name may
    // be empty when no Chromium browser was found.
    if (sources_.safari) {
        const std::string& browser = sources_.safari->safariSwitch().browserName();
        for (MenuItem& item : SafariMenuItem::items(sources_.safari->setup(), browser)) items.push_back(std::move(item));
    }
    items.push_back(MenuItem::divider());
    // The update item appears only when the updater is set and has a feed, so act reaches the
    // updater only in that case.
    if (sources_.updater && sources_.updater->hasFeed()) {
        items.push_back(MenuItem::button(id(updatesId), "Check for Updates\u2026"));
    }
    items.push_back(MenuItem::button(id(quitId), "Quit Tarvo"));
    return items;
}

// Once WhatsApp is linked its button is disabled, so a press on it returns a disabled outcome
// instead of linking again.
void MenuModel::addSignedIn(std::vector<MenuItem>& items) const {
    const Companion& companion = *sources_.companion;
    items.push_back(MenuItem::button(id(panelId), "Open the panel"));
    if (!companion.state().canReadMessages) {
        items.push_back(MenuItem::divider());
        items.push_back(MenuItem::text("Tarvo cannot read Messages"));
        items.push_back(MenuItem::button(id(fullDiskAccessId), "Open Full Disk Access settings\u2026"));
        items.push_back(MenuItem::button(id(checkAgainId), "Check again"));
    }
    if (companion.whatsappLinked()) {
        items.push_back(MenuItem::button(id(whatsappId), "WhatsApp is linked", false));
    } else {
        items.push_back(MenuItem::button(id(whatsappId), "Link WhatsApp\u2026"));
    }
    if (companion.state().skippedWithoutText > 0) {
        items.push_back(MenuItem::text(std::to_string(companion.state().skippedWithoutText) +
                                       " message(s) could not be read"));
    }
    items.push_back(MenuItem::divider());
    addOperating(items);
    items.push_back(MenuItem::button(id(operatingSetupId), "Set up operating this Mac\u2026"));
}

void MenuModel::addOperating(std::vector<MenuItem>& items) const {
    const OperatorPermissions& operating = sources_.companion->operatorPermissions();
    items.push_back(MenuItem::toggle(id(operateId), "Allow Tarvo to operate this Mac", operating.allowed()));
    // When operating is not allowed, or no capabilities have been read, only the allow toggle is
    // shown.
    if (!operating.allowed() || !operating.caps()) return;
    const std::vector<OperatorGap> gaps = operating.caps()->gaps();
    // The reading may lag the switch just turned on; the switch itself is never a readiness line.
    const bool onlySwitchLags = !gaps.empty() && std::ranges::all_of(gaps, [](OperatorGap gap) {
        return gap == OperatorGap::switchedOff;
    });
    // With gaps {switchedOff} alone, nothing is listed, not even "can be operated". With
    // {switchedOff, X}, only X's sentence appears.
    if (gaps.empty()) {
        items.push_back(MenuItem::text("This Mac can be operated"));
    } else if (!onlySwitchLags) {
        for (const OperatorGap gap : gaps) {
            if (gap != OperatorGap::switchedOff) items.push_back(MenuItem::text(std::string(sentence(gap))));
        }
    }
    items.push_back(MenuItem::toggle(id(keepAwakeId), "Keep my Mac awake while Tarvo works", operating.keepAwake()));
    // The picker and the mode's line appear only once a permission mode is known.
    if (!operating.permissionMode) return;
    // The picker is assembled field by field, since MenuItem offers no factory for it. Its own id
    // is modeId, and presses match its choices' ids instead.
    MenuItem picker{MenuItem::Kind::picker, id(modeId), std::string(MacPermissionWords::macModeHeading), true, false, {}};
    for (const MacPermissionMode mode : allModes) {
        // Exactly one choice is checked: the current mode.
        picker.choices.push_back({choiceId(mode), std::string(label(mode)), mode == *operating.permissionMode});
    }
    items.push_back(std::move(picker));
    items.push_back(MenuItem::text(std::string(line(*operating.permissionMode))));
    if (operating.modeNotice) items.push_back(MenuItem::text(*operating.modeNotice));
}

// The list is rebuilt on each press, so an id from a menu that has since changed falls through to
// unknown. Text items and dividers have empty ids and are never matched.
PressOutcome MenuModel::press(std::string_view pressed) {
    for (const MenuItem& item : items()) {
        if (item.kind == MenuItem::Kind::picker) {
            // A picker is matched by its choices' ids, never its own. Its enabled flag is not
            // checked.
            const auto choice = std::ranges::find(item.choices, pressed, &MenuItem::Choice::id);
            if (choice == item.choices.end()) continue;
            return PressOutcome::done(act(item, choice->id));
        }
        if (item.id.empty() || item.id != pressed) continue;
        if (!item.enabled) return PressOutcome::disabled(item.title);
        return PressOutcome::done(act(item, {}));
    }
    return PressOutcome::unknown(std::string(pressed), "the menu");
}

// Toggles set the opposite of the check mark the freshly built item shows, so a press flips what
// the person saw.
std::string MenuModel::act(const MenuItem& item, std::string_view choice) {
    Companion& companion = *sources_.companion;
    const std::string& pressed = item.id;
    if (pressed == stopId) {
        stop();
    } else if (pressed == panelId) {
        companion.openPanelWindow("/app");
    } else if (pressed == fullDiskAccessId) {
        companion.openFullDiskAccessSettings();
    } else if (pressed == checkAgainId) {
        companion.refreshPermissions();
    } else if (pressed == whatsappId) {
        companion.linkWhatsApp();
    } else if (pressed == operateId) {
        companion.operatorPermissions().setAllowed(!item.checked);
    } else if (pressed == keepAwakeId) {
        companion.operatorPermissions().setKeepAwake(!item.checked);
    } else if (pressed == modeId) {
        // A choice id that matches no mode changes nothing.
        for (const MacPermissionMode mode : allModes) {
            if (choiceId(mode) == choice) companion.chooseMode(mode);
        }
    } else if (pressed == operatingSetupId) {
        if (sources_.showOperatingSetup) sources_.showOperatingSetup();
    } else if (pressed == signInId) {
        companion.beginSignIn();
    } else if (pressed == safariId) {
        // This is the only action that returns a sentence; every other branch leaves the result
        // empty.
        return sources_.safari->safariSwitch().showInSafari();
    } else if (pressed == updatesId) {
        sources_.updater->checkForUpdates();
    } else if (pressed == quitId) {
        companion.quit();
    }
    return {};
}

void MenuModel::stop() {
    OperatorLink& link = sources_.companion->operatorLink();
    // session().stop() gives a run id only when a run was live. Only then is the stop recorded,
    // with the menu's end code and today's date.
    if (const std::optional<std::string> runId = link.session().stop()) {
        link.stops().record(*runId, rawValue(OperatorEndCode::menu), RunLoop::current().clock().date());
    }
    link.lowerBar();
    TarvoLog::operatorRunEnded(OperatorEndCode::menu);
    link.reportStops();
}

} // namespace tarvo
