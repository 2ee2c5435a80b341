/*
 * Pins down OperatorLookPolicy's rules on which running apps the operator may look at and which
 * app a step targets. mayLookAt and isNeverLookedAt match a bundle id or any alias against the
 * neverLookedAt set, whole and ignoring case; the test lists that set's full contents as macOS
 * ids, Linux desktop ids and window classes. frontTarget picks the app to read from the running
 * list and the pid that was in front before. find resolves a typed name to an app, trying bundle
 * ids before names and preferring the frontmost one among ties.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TarvoCore/Operator/Acts/OperatorLookPolicy.h"

using tarvo::OperatorLookPolicy;
using tarvo::RunningApp;

namespace {

// Builds a RunningApp with no aliases; its fifth field is left false for every app here.
RunningApp app(std::string name, std::optional<std::string> bundleId, std::int32_t pid, bool frontmost = false) {
    return RunningApp{std::move(name), std::move(bundleId), pid, frontmost, false, {}};
}

// The companion's own bundle id as a std::string, so it can sit in the id lists and be compared
// like the others.
const std::string own(OperatorLookPolicy::ownBundleId);

} // namespace

TEST(OperatorLookPolicy, NeverLooksAtPasswordsSettingsOrAnotherScreen) {
    EXPECT_EQ(OperatorLookPolicy::ownBundleId, "com.tarvo.companion");
    // An app with no bundle id or an empty one may be looked at, while a listed id is refused
    // whatever its case, as the lowercase Passwords id shows.
    EXPECT_TRUE(OperatorLookPolicy::mayLookAt(app("Tool", std::nullopt, 1)));
    EXPECT_FALSE(OperatorLookPolicy::mayLookAt(app("Passwords", "com.apple.Passwords", 1)));
    EXPECT_FALSE(OperatorLookPolicy::mayLookAt(app("Passwords", "com.apple.passwords", 1)));
    EXPECT_FALSE(OperatorLookPolicy::mayLookAt(app("Tarvo", own, 1)));
    EXPECT_TRUE(OperatorLookPolicy::mayLookAt(app("Empty", "", 1)));

    const std::vector<std::string> macIds{
        own, "com.apple.keychainaccess", "com.apple.Passwords", "com.apple.SecurityAgent", "com.apple.loginwindow",
        "com.apple.systempreferences", "com.apple.ScreenSharing", "com.apple.ScreenContinuity", "com.apple.installer",
        "com.1password.1password", "com.agilebits.onepassword7", "com.bitwarden.desktop", "com.lastpass.LastPass",
    };
    // The desktop-file ids of the same kinds of app, as the Linux app lister reports them.
    const std::vector<std::string> linuxIds{
        "org.gnome.seahorse.Application", "org.gnome.World.Secrets", "org.keepassxc.KeePassXC", "keepass2",
        "bitwarden", "1password", "org.kde.kwalletmanager5", "org.kde.kwalletmanager", "org.kde.kleopatra",
        "org.kde.kgpg", "gpa", "qtpass",
        "polkit-gnome-authentication-agent-1", "org.kde.polkit-kde-authentication-agent-1",
        "polkit-mate-authentication-agent-1", "lxqt-policykit-agent", "lxpolkit", "xfce-polkit", "gcr-prompter",
        "org.gnome.Settings", "gnome-control-center", "systemsettings", "kdesystemsettings", "xfce-settings-manager",
        "cinnamon-settings", "matecc", "lxqt-config", "budgie-control-center",
        "org.remmina.Remmina", "org.gnome.Connections", "org.gnome.Vinagre", "org.kde.krdc", "org.kde.krfb",
        "vncviewer", "x11vnc", "com.teamviewer.TeamViewer", "anydesk", "rustdesk",
        "org.gnome.Software", "org.kde.discover", "synaptic", "gdebi", "org.gnome.PackageUpdater",
        "software-properties-gtk",
    };
    // Their window classes and programs, for one that runs without its desktop entry.
    const std::vector<std::string> aliases{
        "keepassxc", "keepass", "keepassx", "seahorse", "kwalletmanager5", "kleopatra", "kgpg", "remmina",
        "vinagre", "krdc", "krfb", "teamviewer", "gnome-software", "plasma-discover",
    };
    const auto& excluded = OperatorLookPolicy::neverLookedAt();
    for (const auto* ids : {&macIds, &linuxIds, &aliases}) {
        for (const std::string& id : *ids) {
            EXPECT_TRUE(excluded.contains(id)) << id;
            EXPECT_FALSE(OperatorLookPolicy::mayLookAt(app("App", id, 1))) << id;
        }
    }
    // The count check fails when the policy's set holds an id not listed here, so any id added
    // there must also be added to one of these lists.
    EXPECT_EQ(excluded.size(), macIds.size() + linuxIds.size() + aliases.size()) << "an id this test does not know";
    // A listed id with a suffix is allowed, so matching is on the whole id and not on a prefix.
    EXPECT_TRUE(OperatorLookPolicy::mayLookAt(app("Settings", "org.gnome.Settings.desktop", 1))) << "whole ids only";
    EXPECT_EQ(OperatorLookPolicy::neverSentence,
              "Tarvo never looks at its own windows, at passwords, at settings, or at another screen.");
}

TEST(OperatorLookPolicy, KnowsAnAppByAnyOfItsNamesWhateverTheirCase) {
    const auto known = [](std::optional<std::string> bundleId, std::vector<std::string> aliases) {
        RunningApp made = app("App", std::move(bundleId), 1);
        made.aliases = std::move(aliases);
        return made;
    };
    // An AppImage of a password manager: no entry, so its bundle id is its class.
    EXPECT_FALSE(OperatorLookPolicy::mayLookAt(known("KeePassXC", {"KeePassXC", "keepassxc"})));
    // The versioned AppImage id is not listed, but its alias keepassxc is, and one listed alias is
    // enough to refuse the app.
    EXPECT_FALSE(OperatorLookPolicy::mayLookAt(known("KeePassXC-2.7.9-x86_64", {"KeePassXC-2.7.9-x86_64", "keepassxc"})));
    // With no bundle id the aliases alone decide, and their case is ignored.
    EXPECT_FALSE(OperatorLookPolicy::mayLookAt(known(std::nullopt, {"ORG.GNOME.SETTINGS"})));
    EXPECT_FALSE(OperatorLookPolicy::mayLookAt(known("COM.TARVO.COMPANION", {})));
    EXPECT_TRUE(OperatorLookPolicy::mayLookAt(known("org.gnome.Calculator", {"org.gnome.Calculator", "gnome-calculator"})));
    EXPECT_TRUE(OperatorLookPolicy::isNeverLookedAt("Org.KeePassXC.keepassxc"));
    // A listed class with .desktop appended is not in the set, since ids are matched whole.
    EXPECT_FALSE(OperatorLookPolicy::isNeverLookedAt("keepassxc.desktop"));
}

TEST(OperatorLookPolicy, ReadsTheFrontAppOrTheOneBeforeTheCompanion) {
    const RunningApp mail = app("Mail", "com.apple.mail", 10);
    const RunningApp tool = app("Tool", std::nullopt, 20);
    const RunningApp tarvo = app("Tarvo", own, 30);
    const auto front = [](RunningApp a) {
        a.frontmost = true;
        return a;
    };
    struct Case {
        const char* why;
        std::vector<RunningApp> apps;
        std::optional<std::int32_t> previousFront;
        std::optional<RunningApp> target;
    };
    // These cases fix the rules. An app in front that is not the companion is taken, the first of
    // several. With the companion in front, the app whose pid is previousFront is taken, unless
    // that pid is missing, unlisted or the companion's own, when the companion itself is returned.
    // With nothing in front, the app of that pid is returned, even the companion, and otherwise
    // nothing is. For example, {front(tarvo), tool, mail} with previous pid 10 gives mail.
    const std::vector<Case> cases{
        {"another app in front", {mail, front(tool), tarvo}, 10, front(tool)},
        {"companion in front, the app before it", {front(tarvo), tool, mail}, 10, mail},
        {"companion in front, nothing before it", {mail, front(tarvo)}, std::nullopt, front(tarvo)},
        {"companion in front, the app before it gone", {mail, front(tarvo)}, 99, front(tarvo)},
        {"companion in front, its own pid before it", {front(tarvo), mail}, 30, front(tarvo)},
        {"no app in front, a listed pid", {mail, tool}, 20, tool},
        {"no app in front, the companion's pid", {mail, tarvo}, 30, tarvo},
        {"no app in front, no listed pid", {mail, tool}, 99, std::nullopt},
        {"no app in front, no pid", {mail, tool}, std::nullopt, std::nullopt},
        {"no apps", {}, 10, std::nullopt},
        {"the first of two in front", {mail, front(tool), front(mail)}, std::nullopt, front(tool)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OperatorLookPolicy::frontTarget(c.apps, c.previousFront), c.target) << c.why;
    }
}

TEST(OperatorLookPolicy, FindsAnAppByBundleIdThenByName) {
    const RunningApp first = app("Notes", "com.apple.Notes", 1);
    const RunningApp second = app("Notes", "com.example.notes", 2);
    const RunningApp namedLikeAnId = app("com.example.tool", std::nullopt, 3);
    const RunningApp tool = app("Tool", "com.example.tool", 4);
    const std::vector<RunningApp> apps{first, second, namedLikeAnId, tool};
    struct Case {
        std::string name;
        std::optional<RunningApp> found;
    };
    // Bundle ids are matched before names, both whole and ignoring case, so com.example.tool finds
    // tool (pid 4) although namedLikeAnId, named exactly that, comes first. No trimming, prefix or
    // .app suffix is accepted, and an empty name finds nothing.
    for (const Case& c : std::vector<Case>{
             {"Notes", first},
             {"notes", first},
             {"COM.EXAMPLE.NOTES", second},
             {"com.example.tool", tool},
             {" Notes", std::nullopt},
             {"Note", std::nullopt},
             {"Notes.app", std::nullopt},
             {"", std::nullopt},
         }) {
        EXPECT_EQ(OperatorLookPolicy::find(c.name, apps), c.found) << c.name;
    }
    EXPECT_EQ(OperatorLookPolicy::find("Notes", {}), std::nullopt);
}

// Two copies of one app, or two apps of one name: the one the user sees in front is meant.
TEST(OperatorLookPolicy, WhereNamesTieTheAppInFrontIsFound) {
    const RunningApp shell = app("Python (v3.11)", std::nullopt, 1);
    const RunningApp script = app("Python (v3.11)", std::nullopt, 2, true);
    const RunningApp notes = app("Notes", "com.apple.Notes", 3);
    const RunningApp namedNotes = app("com.apple.Notes", std::nullopt, 4, true);
    const RunningApp otherNotes = app("Notes", "com.apple.Notes", 5, true);
    struct Case {
        std::string why;
        std::string name;
        std::vector<RunningApp> apps;
        std::optional<RunningApp> found;
    };
    // Among apps matched the same way, the frontmost one wins whatever its place, and with none in
    // front the first listed wins; a bundle-id match still beats a frontmost app matched only by
    // name.
    for (const Case& c : std::vector<Case>{
             {"the second of one name in front", "python (v3.11)", {shell, script}, script},
             {"the first of one name in front", "Python (v3.11)", {script, shell}, script},
             {"neither in front", "Python (v3.11)", {shell, app("Python (v3.11)", std::nullopt, 2)}, shell},
             {"a bundle id still comes before a name in front", "com.apple.Notes", {notes, namedNotes}, notes},
             {"two of one bundle id, the second in front", "com.apple.notes", {notes, otherNotes}, otherNotes},
         }) {
        EXPECT_EQ(OperatorLookPolicy::find(c.name, c.apps), c.found) << c.why;
    }
}
