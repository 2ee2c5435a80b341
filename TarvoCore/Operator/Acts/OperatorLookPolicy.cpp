/*
 * Fixed rules over the running apps. A constant list of identifiers is never read, matched with
 * letter case ignored against an app's bundle identifier and each of its aliases. Two choosers,
 * frontTarget and find, each pick one app from the list and return a copy of it. The only state is
 * two sets, each built once on first use. List order matters only as a tiebreak.
 */
#include "TarvoCore/Operator/Acts/OperatorLookPolicy.h"

#include <algorithm>
#include <iterator>

#include "TarvoBase/Text.h"

namespace tarvo {
namespace {

// The companion's own identifier leads the list, so both neverLookedAt and isNeverLookedAt include
// it. Entries are written in each platform's own letter case.
constexpr std::string_view neverLookedAtIds[]{
    OperatorLookPolicy::ownBundleId,
    // Passwords and keys.
    "com.apple.keychainaccess",
    "com.apple.Passwords",
    "com.1password.1password",
    "com.agilebits.onepassword7",
    "com.bitwarden.desktop",
    "com.lastpass.LastPass",
    "org.gnome.seahorse.Application",
    "org.gnome.World.Secrets",
    "org.keepassxc.KeePassXC",
    "keepass2",
    "bitwarden",
    "1password",
    "org.kde.kwalletmanager5",
    "org.kde.kwalletmanager",
    "org.kde.kleopatra",
    "org.kde.kgpg",
    "gpa",
    "qtpass",
    // Login and authentication windows.
    "com.apple.SecurityAgent",
    "com.apple.loginwindow",
    "polkit-gnome-authentication-agent-1",
    "org.kde.polkit-kde-authentication-agent-1",
    "polkit-mate-authentication-agent-1",
    "lxqt-policykit-agent",
    "lxpolkit",
    "xfce-polkit",
    "gcr-prompter",
    // System settings.
    "com.apple.systempreferences",
    "org.gnome.Settings",
    "gnome-control-center",
    "systemsettings",
    "kdesystemsettings",
    "xfce-settings-manager",
    "cinnamon-settings",
    "matecc",
    "lxqt-config",
    "budgie-control-center",
    // Screen sharing and remote desktops.
    "com.apple.ScreenSharing",
    "com.apple.ScreenContinuity",
    "org.remmina.Remmina",
    "org.gnome.Connections",
    "org.gnome.Vinagre",
    "org.kde.krdc",
    "org.kde.krfb",
    "vncviewer",
    "x11vnc",
    "com.teamviewer.TeamViewer",
    "anydesk",
    "rustdesk",
    // Software installers.
    "com.apple.installer",
    "org.gnome.Software",
    "org.kde.discover",
    "synaptic",
    "gdebi",
    "org.gnome.PackageUpdater",
    "software-properties-gtk",
    // The window classes and programs of the same apps, as an AppImage or a build of one's own
    // shows them without a desktop entry.
    "keepassxc",
    "keepass",
    "keepassx",
    "seahorse",
    "kwalletmanager5",
    "kleopatra",
    "kgpg",
    "remmina",
    "vinagre",
    "krdc",
    "krfb",
    "teamviewer",
    "gnome-software",
    "plasma-discover",
};

// An app without a bundle identifier is never the companion here: an empty optional compares
// unequal to any string.
bool isOwn(const RunningApp& app) { return app.bundleId == OperatorLookPolicy::ownBundleId; }

} // namespace

const std::set<std::string>& OperatorLookPolicy::neverLookedAt() {
    // Holds the entries in their written case, unlike the folded set that isNeverLookedAt
    // searches.
    static const std::set<std::string> ids(std::begin(neverLookedAtIds), std::end(neverLookedAtIds));
    return ids;
}

bool OperatorLookPolicy::isNeverLookedAt(std::string_view id) {
    // Folded once on first use, and each query is folded the same way, so
    // "ORG.KEEPASSXC.KEEPASSXC" matches "org.keepassxc.KeePassXC".
    static const std::set<std::string> lowered = [] {
        std::set<std::string> all;
        for (const std::string_view never : neverLookedAtIds) all.insert(Text::lowercased(never));
        return all;
    }();
    return lowered.contains(Text::lowercased(id));
}

bool OperatorLookPolicy::mayLookAt(const RunningApp& app) {
    // Refused when the bundle identifier or any single alias is listed. An app without a bundle
    // identifier is judged by its aliases alone.
    return !(app.bundleId && isNeverLookedAt(*app.bundleId)) &&
           std::ranges::none_of(app.aliases, [](const std::string& alias) { return isNeverLookedAt(alias); });
}

std::optional<RunningApp> OperatorLookPolicy::frontTarget(const std::vector<RunningApp>& apps,
                                                          std::optional<std::int32_t> previousFront) {
    // Finds the first app with the previous front pid, or nothing when no pid was given. With
    // skippingOwn, it passes over an entry that is the companion itself.
    const auto withPid = [&](bool skippingOwn) -> const RunningApp* {
        if (!previousFront) return nullptr;
        const auto found = std::ranges::find_if(
            apps, [&](const RunningApp& app) { return app.pid == *previousFront && !(skippingOwn && isOwn(app)); });
        return found == apps.end() ? nullptr : &*found;
    };
    const auto front = std::ranges::find_if(apps, &RunningApp::frontmost);
    // No app is marked frontmost: fall back to whichever app holds the previous front pid.
    if (front == apps.end()) {
        if (const RunningApp* previous = withPid(false)) return *previous;
        return std::nullopt;
    }
    // A front app other than the companion wins, whatever previousFront says.
    if (!isOwn(*front)) return *front;
    // The companion is in front. With apps {editor pid 10, companion pid 20 frontmost} and
    // previousFront 10, the editor is returned. With previousFront 20, the search skips the
    // companion and finds nothing, so the companion itself is returned.
    if (const RunningApp* previous = withPid(true)) return *previous;
    return *front;
}

std::optional<RunningApp> OperatorLookPolicy::find(std::string_view name, const std::vector<RunningApp>& apps) {
    const std::string wanted = Text::lowercased(name);
    // Bundle identifiers are tried across the whole list before any name. So a background app
    // whose identifier equals the text beats a frontmost app whose name does.
    const RunningApp* found = firstPreferringFront(
        apps, [&](const RunningApp& app) { return app.bundleId && Text::lowercased(*app.bundleId) == wanted; });
    if (!found) found = firstPreferringFront(apps, [&](const RunningApp& app) { return Text::lowercased(app.name) == wanted; });
    if (!found) return std::nullopt;
    return *found;
}

} // namespace tarvo
