/*
 * Checks MacModeMenu and the words for each permission mode. choose decides whether a mode picked
 * in the menu changes nothing, narrows the mode at once, or opens the settings page so the service
 * can widen it. settingsPath builds that page's path with the device id percent-encoded. mode
 * reads the current mode from a heartbeat body, and the last test pins each mode's rank, raw value
 * and wording.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TarvoCore/Operator/Permissions/MacModeMenu.h"
#include "TarvoCore/Operator/Permissions/MacPermissionWords.h"

using tarvo::MacModeMenu;
using tarvo::MacPermissionMode;
using tarvo::MacPermissionWords;

namespace {

constexpr MacPermissionMode ask = MacPermissionMode::ask;
constexpr MacPermissionMode autoRead = MacPermissionMode::autoRead;
// The enumerator carries a trailing underscore because auto is a C++ keyword.
constexpr MacPermissionMode automatic = MacPermissionMode::auto_;

} // namespace

// Picking the current mode gives Unchanged, and with no current mode, picking ask is also
// Unchanged. Any pick ranked above the current mode, or above ask when none is known, opens the
// settings path for that mode. A pick ranked below the current mode returns Narrow with the picked
// mode.
TEST(MacModeMenu, NarrowsAtOnceAndWidensOnlyThroughTheService) {
    struct Case {
        MacPermissionMode picked;
        std::optional<MacPermissionMode> current;
        MacModeMenu::Choice choice;
    };
    for (const Case& c : std::vector<Case>{
             {ask, std::nullopt, MacModeMenu::Unchanged{}},
             {ask, ask, MacModeMenu::Unchanged{}},
             {automatic, automatic, MacModeMenu::Unchanged{}},
             {automatic, std::nullopt, MacModeMenu::OpenWindow{"/app/settings?mac=dev-1&mode=auto"}},
             {autoRead, ask, MacModeMenu::OpenWindow{"/app/settings?mac=dev-1&mode=auto_read"}},
             {automatic, autoRead, MacModeMenu::OpenWindow{"/app/settings?mac=dev-1&mode=auto"}},
             {ask, automatic, MacModeMenu::Narrow{ask}},
             {autoRead, automatic, MacModeMenu::Narrow{autoRead}},
             {ask, autoRead, MacModeMenu::Narrow{ask}},
         }) {
        EXPECT_EQ(MacModeMenu::choose(c.picked, c.current, "dev-1"), c.choice)
            << tarvo::rawValue(c.picked) << " from " << (c.current ? tarvo::rawValue(*c.current) : "none");
    }
}

// Letters, digits and "-", "_", ".", "~" stay as they are. Space, "&", "=", "#", "+", "/" and
// non-ASCII bytes become uppercase percent escapes, so an id cannot add a second mode parameter.
// An empty id leaves the mac value empty.
TEST(MacModeMenu, SettingsPathEncodesTheDeviceIdAsOneQueryValue) {
    EXPECT_EQ(MacModeMenu::settingsPath("3F2A-9c_d.e~f", autoRead), "/app/settings?mac=3F2A-9c_d.e~f&mode=auto_read");
    EXPECT_EQ(MacModeMenu::settingsPath("a b&mode=auto#x+/\xC3\xA9", ask),
              "/app/settings?mac=a%20b%26mode%3Dauto%23x%2B%2F%C3%A9&mode=ask");
    EXPECT_EQ(MacModeMenu::settingsPath("", ask), "/app/settings?mac=&mode=ask");
}

// Only a top-level object whose macPermissionMode is one of the exact lowercase raw strings yields
// a mode, and other keys are ignored. Wrong case, a number, null, a missing key, an array, a bare
// string, an empty body or truncated JSON all give nullopt.
TEST(MacModeMenu, ReadsTheModeOfAHeartbeatAnswer) {
    struct Case {
        std::string body;
        std::optional<MacPermissionMode> mode;
    };
    for (const Case& c : std::vector<Case>{
             {R"({"ok":true,"macPermissionMode":"auto_read"})", autoRead},
             {R"({"macPermissionMode":"auto"})", automatic},
             {R"({"macPermissionMode":"ask"})", ask},
             {R"({"macPermissionMode":"Auto"})", std::nullopt},
             {R"({"macPermissionMode":2})", std::nullopt},
             {R"({"macPermissionMode":null})", std::nullopt},
             {R"({"ok":true})", std::nullopt},
             {R"(["auto"])", std::nullopt},
             {R"("auto")", std::nullopt},
             {"", std::nullopt},
             {"{\"macPermissionMode\":\"auto\"", std::nullopt},
         }) {
        EXPECT_EQ(MacModeMenu::mode(c.body), c.mode) << c.body;
    }
}

// Ranks run 0 to 2 from ask to auto, raw strings round-trip through macPermissionMode, and
// MacPermissionWords::modes is indexed by rank. widens holds only when the other mode ranks
// strictly higher, and the camelCase "autoRead" is not a raw value.
TEST(MacModeMenu, ModesRankFromAskToAutoWithTheirWords) {
    struct Case {
        MacPermissionMode mode;
        std::string_view raw;
        int rank;
        std::string_view label;
        std::string_view line;
    };
    const std::vector<Case> modes{
        {ask, "ask", 0, "Ask me", MacPermissionWords::macModeAskLine},
        {autoRead, "auto_read", 1, "Auto for reading", MacPermissionWords::macModeAutoReadLine},
        {automatic, "auto", 2, "Auto", MacPermissionWords::macModeAutoLine},
    };
    for (const Case& c : modes) {
        EXPECT_EQ(tarvo::rawValue(c.mode), c.raw);
        EXPECT_EQ(tarvo::macPermissionMode(c.raw), c.mode);
        EXPECT_EQ(tarvo::rank(c.mode), c.rank);
        EXPECT_EQ(tarvo::label(c.mode), c.label);
        EXPECT_EQ(tarvo::line(c.mode), c.line);
        EXPECT_EQ(MacPermissionWords::modes[c.rank], c.raw);
        for (const Case& other : modes) EXPECT_EQ(tarvo::widens(c.mode, other.mode), other.rank > c.rank);
    }
    EXPECT_EQ(tarvo::macPermissionMode("autoRead"), std::nullopt);
    EXPECT_EQ(MacPermissionWords::macModeAutoLine,
              "Tarvo does everything without asking, except send, submit, buy and delete, which always wait for your "
              "press.");
}
