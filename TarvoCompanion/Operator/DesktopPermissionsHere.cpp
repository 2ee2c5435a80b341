/*
 * Supplies this Linux desktop's wording and actions for the operating page's permission rows.
 * `accessibilitySettings` picks a desktop entry for the accessibility settings page by walking the
 * colon-separated desktop names in order against `accessibilityPages`. `here` fills in each row's
 * sentences and, when such an entry was found, an `openSettings` action that launches it.
 */
#include "TarvoCompanion/Operator/DesktopPermissionsHere.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "Platform/Process/SearchPath.h"
#include "Platform/Xdg/DesktopEntry.h"
#include "TarvoBase/PlainLog.h"

namespace tarvo {

std::optional<DesktopApplications::Entry> DesktopPermissionsHere::accessibilitySettings(
    const char* currentDesktop, const DesktopApplications& applications) {
    // A null desktop list is read as empty, so the loop runs once with an empty name.
    const std::string_view desktops = currentDesktop ? currentDesktop : "";
    // The bound `start <= size` also visits the piece after a trailing colon. For "ubuntu:GNOME",
    // "ubuntu" is tried first, then "GNOME". The first name with an installed entry wins, and
    // within one name the pages are tried in table order.
    for (std::size_t start = 0; start <= desktops.size();) {
        // With no colon left, `find` gives npos and `min` clamps the end to the string's size.
        const std::size_t end = std::min(desktops.find(':', start), desktops.size());
        const std::string_view name = desktops.substr(start, end - start);
        for (const SettingsPage& page : accessibilityPages) {
            if (page.desktop != name) continue;
            if (auto entry = applications.withId(page.entryId)) return entry;
        }
        start = end + 1;
    }
    return std::nullopt;
}

OperatingSetupModel::Here DesktopPermissionsHere::here(std::optional<DesktopApplications::Entry> accessibilitySettings,
                                                       std::shared_ptr<ProcessRunner> runner, std::string searchPath,
                                                       bool logindRuns) {
    OperatingSetupModel::Here here;
    here.intro = "Accessibility lets Tarvo read the words on your screen, and click and type when you ask. Screen "
                 "Recording lets it see the screen. Full Disk Access lets it find and read your files. Each row says "
                 "what to do on this computer when it is off. Nothing happens until the switch below is on. "
                 "Anything that sends, submits, buys or deletes waits for your press.";
    // Without an entry there is no `openSettings` action for the accessibility row.
    if (accessibilitySettings) {
        here.accessibility.openSettings = [entry = std::move(*accessibilitySettings), runner = std::move(runner),
                                           searchPath = std::move(searchPath)] {
            // The entry's Exec line is split into arguments. The first is the program: a bare name
            // is looked up on the search path, while one containing a slash is used as given. The
            // rest are passed to it.
            std::vector<std::string> arguments = DesktopEntry::arguments(entry.exec);
            std::optional<std::string> program;
            if (!arguments.empty()) {
                program = arguments.front().find('/') == std::string::npos
                              ? SearchPath::find(searchPath, arguments.front())
                              : std::optional(arguments.front());
                arguments.erase(arguments.begin());
            }
            // An empty Exec line or a program not on the search path skips the launch and is
            // logged like a failed one.
            if (program) {
                try {
                    runner->launchQuietly(*program, std::move(arguments), nullptr);
                    return;
                } catch (const std::system_error&) {
                    // Said below, as a program not found is.
                }
            }
            PlainLog::error("tarvo: could not open " + entry.name + " (" + entry.id + ")");
        };
    }
    here.accessibility.whenOff = "Turn on assistive technologies in this desktop's accessibility settings (the "
                                 "accessibility bus, Debian's at-spi2-core, must be installed), then press "
                                 "Restart Tarvo.";
    here.accessibility.whenUnknown = "The accessibility bus does not answer here (or there is no desktop session "
                                     "bus): sign in to a desktop session, then press Restart Tarvo.";
    here.screenRecording.whenOff = "This display does not let programs read the screen: sign in to an X11 session, "
                                   "then press Restart Tarvo.";
    here.screenRecording.whenUnknown = "There is no display here, so there is no screen to record. Tarvo uses the "
                                       "screen again as soon as a display is back.";
    here.sessionUnknown = "logind does not answer here, so Tarvo cannot tell whether the screen is locked or who is at "
                          "it: sign in through a login manager that logind (systemd-logind) keeps, then press "
                          "Restart Tarvo.";
    // The keep-awake sentence is set only when logind does not run; otherwise it stays unset.
    if (!logindRuns) here.nothingKeepsAwake = "logind does not run here, so nothing can keep this computer awake.";
    here.fullDiskAccess.whenOff = "Tarvo reads files as you: let your own user read your home folder, then press "
                                  "Restart Tarvo.";
    here.fullDiskAccess.whenUnknown = "There is no home folder here for Tarvo to read.";
    return here;
}

} // namespace tarvo
