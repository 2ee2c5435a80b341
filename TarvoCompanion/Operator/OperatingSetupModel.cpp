/*
 * Builds the operate-setup window's contents and acts on its presses, keeping none of the
 * permission state itself. Each `page` call reads the companion's operator permissions afresh and
 * turns them into two switches and three permission rows. `row` chooses each row's look and
 * buttons, and `operateLine` writes the operate switch's second line. An optional `Here` swaps the
 * home platform's wording and privacy panes for another desktop's own. `press` rebuilds the page
 * and matches the id against what is shown now, while `show` only tracks the window's flags and
 * starts a fresh reading.
 */
#include "TarvoCompanion/Operator/OperatingSetupModel.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "TarvoBase/PlainLog.h"
#include "TarvoBase/Spawn.h"
#include "TarvoCompanion/Brand.h"

namespace tarvo {
namespace {

// The rows by the id their buttons start with, and the settings pane each opens.
struct RowPane {
    // The prefix of the row's button ids and the id `row` and `hereFor` receive; `press` rebuilds
    // each settings button id as this plus `settingsSuffix`.
    std::string_view id;
    // Passed to `openSettingsPane`, and used only when no `Here` describes this computer.
    std::string_view anchor;
};
// `hereFor` relies on this order: entry 0 is Accessibility and entry 1 is Screen Recording.
constexpr std::array<RowPane, 3> rowPanes{{
    {"accessibility", "Privacy_Accessibility"},
    {"screen-recording", "Privacy_ScreenCapture"},
    {"full-disk-access", "Privacy_AllFiles"},
}};

constexpr std::string_view settingsSuffix = "-settings";
// `press` tells a restart button from a settings button by this suffix alone.
constexpr std::string_view restartSuffix = "-restart";

// Takes the companion by value, so the coroutine's own copy of the shared pointer keeps it alive
// until the spawned refresh ends, even if the model goes first.
Task<void> refreshing(std::shared_ptr<Companion> companion) { co_await companion->operatorPermissions().refresh(); }

} // namespace

OperatingSetupModel::OperatingSetupModel(std::shared_ptr<Companion> companion, std::optional<Here> here)
    : companion_(std::move(companion)), here_(std::move(here)) {}

void OperatingSetupModel::show() {
    if (!made_) {
        made_ = true;
        PlainLog::debug("tarvo: made the window \"" + std::string(title) + "\"");
    }
    visible_ = true;
    // Counts every show, including one on a window that is already visible.
    ++timesFronted_;
    if (onShow) onShow();
    // `show` returns before the reading ends; the page reflects the new reading only when it is
    // read again.
    spawn(refreshing(companion_));
}

OperatingSetupModel::Page OperatingSetupModel::page() const {
    const OperatorPermissions& operating = companion_->operatorPermissions();
    const std::optional<OperatorCaps>& caps = operating.caps();
    // Projects one member of the reading, giving nothing when there is no reading yet, so every
    // row then says Checking.
    const auto field = [&](std::optional<bool> OperatorCaps::*member) {
        return caps ? (*caps).*member : std::optional<bool>();
    };
    Page page;
    page.heading = "Let Tarvo use this Mac for you (optional)";
    page.intro = "Accessibility lets Tarvo read the words on your screen, and click and type when you ask. Screen "
                 "Recording lets it see the screen. Full Disk Access lets it find and read your files. Turn Tarvo on "
                 "in each list that opens, then press Restart Tarvo. Nothing happens until the switch below is on. "
                 "Anything that sends, submits, buys or deletes waits for your press.";
    if (here_) page.intro = here_->intro;
    page.operate = {"operate", "Allow Tarvo to operate this Mac",
                    operateLine(operating.allowed(), caps, here_ ? &*here_ : nullptr), operating.allowed()};
    // Counts only a posting answer that reads false, not an unknown one; it makes a granted
    // Accessibility row ask for a restart.
    const bool postingRefused = caps && caps->accessibility == true && caps->postEvent == false;
    // Tells "no reading yet" apart from "a reading that could not tell a permission"; only the
    // second case yields Not here under `Here`.
    const bool read = caps.has_value();
    page.rows.push_back(
        row("accessibility", "Accessibility", field(&OperatorCaps::accessibility), postingRefused, read));
    page.rows.push_back(
        row("screen-recording", "Screen Recording", field(&OperatorCaps::screenRecording), false, read));
    page.rows.push_back(
        row("full-disk-access", "Full Disk Access", field(&OperatorCaps::fullDiskAccess), false, read));
    if (operating.screenRecordingNeedsClick) {
        page.screenRecordingNote = "macOS is asking on this Mac whether Tarvo may keep seeing the screen. Click Allow.";
    }
    page.keepAwake = {"keep-awake", "Keep my Mac awake while Tarvo works",
                      here_ && here_->nothingKeepsAwake ? *here_->nothingKeepsAwake
                                                        : "While it is plugged in. It never keeps the display on.",
                      operating.keepAwake()};
    return page;
}

namespace {

// What a gap comes to on the computer `here` describes: the words of the row it belongs to, or
// of the session; the readiness's own sentence for the rest.
std::string_view gapWords(OperatorGap gap, const OperatingSetupModel::Here& here) {
    switch (gap) {
    case OperatorGap::accessibilityOff: return here.accessibility.whenOff;
    case OperatorGap::accessibilityUnknown: return here.accessibility.whenUnknown;
    case OperatorGap::screenRecordingOff: return here.screenRecording.whenOff;
    // Without a display none of them can be told.
    case OperatorGap::screenRecordingUnknown:
    case OperatorGap::postEventsUnknown:
    case OperatorGap::displaysUnknown:
    case OperatorGap::noDisplay: return here.screenRecording.whenUnknown;
    case OperatorGap::lockUnknown:
    case OperatorGap::consoleUnknown: return here.sessionUnknown;
    // Every other gap keeps the readiness's own sentence.
    default: return sentence(gap);
    }
}

} // namespace

std::string OperatingSetupModel::operateLine(bool allowed, const std::optional<OperatorCaps>& caps, const Here* here) {
    if (!allowed) return "Off. Tarvo will not touch this Mac.";
    std::vector<std::string_view> said;
    if (caps) {
        for (const OperatorGap gap : caps->gaps()) {
            // The line already says On or Off from `allowed`, so the switch's own gap would repeat
            // it.
            if (gap == OperatorGap::switchedOff) continue;
            std::string_view words = here ? gapWords(gap, *here) : sentence(gap);
            // A `Here` may leave a string empty; the readiness's sentence then stands in, so no
            // gap is said as nothing.
            if (words.empty()) words = sentence(gap);
            // Several gaps can share one sentence: under `Here`, noDisplay and displaysUnknown
            // both give `screenRecording.whenUnknown`, which is kept once, in first-seen order.
            if (std::ranges::find(said, words) == said.end()) said.push_back(words);
        }
    }
    if (said.empty()) return "On. Tarvo can work on this Mac when you ask.";
    std::string missing;
    // Each sentence gets a leading space, so sentences A and B read "...yet: A B".
    for (const std::string_view words : said) missing += " " + std::string(words);
    return "On, but Tarvo cannot work on this Mac yet:" + missing;
}

// Returns null without `Here`, and callers take null as the home platform; any id other than the
// first two rows' falls to Full Disk Access.
const OperatingSetupModel::PermissionHere* OperatingSetupModel::hereFor(std::string_view id) const {
    if (!here_) return nullptr;
    if (id == rowPanes[0].id) return &here_->accessibility;
    if (id == rowPanes[1].id) return &here_->screenRecording;
    return &here_->fullDiskAccess;
}

OperatingSetupModel::PermissionRow OperatingSetupModel::row(std::string_view id, std::string title,
                                                            std::optional<bool> granted, bool needsRestart,
                                                            bool read) const {
    PermissionRow row;
    row.title = std::move(title);
    row.granted = granted;
    const std::string restartId = std::string(id) + std::string(restartSuffix);
    const std::string settingsId = std::string(id) + std::string(settingsSuffix);
    // A screen reader tells the rows' buttons apart by their names.
    SetupButton settings = Brand::accentButton(settingsId, "Open Settings");
    settings.accessibleName = "Open Settings for " + row.title;
    SetupButton restart = Brand::plainButton(restartId, "Restart Tarvo");
    restart.accessibleName = "Restart Tarvo for " + row.title;
    const PermissionHere* here = hereFor(id);
    // Only under `Here`, and once a reading exists, does an unknown mean the permission has no
    // meaning on this computer; the row then gives its reason and offers no buttons.
    if (here && read && !granted) {
        row.colour = Brand::faint();
        row.mark = "minus";
        row.word = "Not here";
        row.note = here->whenUnknown;
        return row;
    }
    // Unknown: either there is no reading yet, or on the home platform the reading could not tell.
    if (!granted) {
        row.colour = Brand::faint();
        row.mark = "ellipsis";
        row.word = "Checking";
    } else {
        row.colour = *granted ? Brand::success() : Brand::danger();
        row.mark = *granted ? "checkmark" : "xmark";
        row.word = *granted ? "On" : "Off";
    }
    // Off or unknown offers a way in. A `Here` with no settings page of its own gets only the
    // restart button, with `whenOff` as the instruction once the permission reads off.
    if (granted != true) {
        if (here && !here->openSettings) {
            if (granted == false) row.note = here->whenOff;
            row.buttons = {restart};
        } else {
            row.buttons = {settings, restart};
        }
    } else if (needsRestart) {
        row.note = "Restart Tarvo to finish setting up.";
        row.buttons = {restart};
    }
    return row;
}

// Rebuilds the page so each switch flips from the state the user saw, and only buttons on screen
// now can answer. A stale id, such as the settings button of a row that has since turned on, falls
// through to unknown.
PressOutcome OperatingSetupModel::press(std::string_view id) {
    const Page shown = page();
    OperatorPermissions& operating = companion_->operatorPermissions();
    if (id == shown.operate.id) {
        operating.setAllowed(!shown.operate.on);
        return PressOutcome::done();
    }
    if (id == shown.keepAwake.id) {
        operating.setKeepAwake(!shown.keepAwake.on);
        return PressOutcome::done();
    }
    for (const PermissionRow& row : shown.rows) {
        for (const SetupButton& button : row.buttons) {
            if (button.id != id) continue;
            // Every row's restart button does the same relaunch, whichever row it is in.
            if (id.ends_with(restartSuffix)) {
                companion_->relaunchForPermission();
                return PressOutcome::done();
            }
            // No system question exists here: the pane is all there is to open.
            for (const RowPane& pane : rowPanes) {
                if (id != std::string(pane.id) + std::string(settingsSuffix)) continue;
                // Under `Here`, a settings button is shown only when `openSettings` is set, so
                // this call always has a target.
                if (const PermissionHere* here = hereFor(pane.id)) {
                    here->openSettings();
                } else {
                    operating.openSettingsPane(std::string(pane.anchor));
                }
            }
            return PressOutcome::done();
        }
    }
    return PressOutcome::unknown(std::string(id), "the window \"" + std::string(title) + "\"");
}

} // namespace tarvo
