/*
 * Tests ExtensionHandoff's choice of browser for setting up the extension, and the connect page's
 * address. choose takes the set of installed bundle identifiers and the default browser's
 * identifier, if any. It returns one of three decisions: open in the default, open in an installed
 * supported browser, or a message saying that none can be used.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "TarvoCore/Companion/ExtensionHandoff.h"

using tarvo::ExtensionHandoff;

namespace {

// The supported browsers. Without a usable default, the one listed earlier here wins, even when
// the set orders them differently. For example, Edge beats Brave although "com.brave.Browser"
// sorts first.
const ExtensionHandoff::Browser chrome{"com.google.Chrome", "Chrome"};
const ExtensionHandoff::Browser edge{"com.microsoft.edgemac", "Edge"};
const ExtensionHandoff::Browser arc{"company.thebrowser.Browser", "Arc"};
const ExtensionHandoff::Browser chromium{"org.chromium.Chromium", "Chromium"};
const ExtensionHandoff::Browser brave{"com.brave.Browser", "Brave"};
const std::string noBrowser = "Tarvo reads LinkedIn through a browser extension, which needs Chrome, Edge, Arc, "
                              "Chromium or Brave. "
                              "Install one of those and press Connect again.";

} // namespace

// The default is used only when it is both supported and installed, and it is matched
// case-sensitively, so an identifier differing only in case falls back to an installed browser. A
// supported default that is not installed also falls back. With no supported browser installed,
// including none at all, the result is CannotOpen with the fixed message, whatever the default.
TEST(ExtensionHandoff, ChoosesTheDefaultBrowserWhenSupportedAndInstalledElseTheFirstInstalled) {
    struct Case {
        std::set<std::string> installed;
        std::optional<std::string> defaultBrowser;
        ExtensionHandoff::Decision expected;
    };
    const Case cases[] = {
        {{chrome.bundleIdentifier, edge.bundleIdentifier},
         chrome.bundleIdentifier,
         ExtensionHandoff::OpenInDefault{chrome}},
        {{edge.bundleIdentifier, arc.bundleIdentifier}, "com.apple.Safari", ExtensionHandoff::OpenInInstalled{edge}},
        {{arc.bundleIdentifier}, arc.bundleIdentifier, ExtensionHandoff::OpenInDefault{arc}},
        {{arc.bundleIdentifier}, chrome.bundleIdentifier, ExtensionHandoff::OpenInInstalled{arc}},
        {{arc.bundleIdentifier, chrome.bundleIdentifier}, std::nullopt, ExtensionHandoff::OpenInInstalled{chrome}},
        {{chrome.bundleIdentifier}, "com.google.chrome", ExtensionHandoff::OpenInInstalled{chrome}},
        {{chromium.bundleIdentifier}, std::nullopt, ExtensionHandoff::OpenInInstalled{chromium}},
        {{chromium.bundleIdentifier, brave.bundleIdentifier}, brave.bundleIdentifier,
         ExtensionHandoff::OpenInDefault{brave}},
        {{brave.bundleIdentifier, edge.bundleIdentifier}, std::nullopt, ExtensionHandoff::OpenInInstalled{edge}},
        {{}, chrome.bundleIdentifier, ExtensionHandoff::CannotOpen{noBrowser}},
        {{"org.mozilla.firefox", "com.apple.Safari"}, "org.mozilla.firefox", ExtensionHandoff::CannotOpen{noBrowser}},
    };
    for (const Case& c : cases) {
        // Cases are told apart by their default browser, or "no default".
        SCOPED_TRACE(c.defaultBrowser.value_or("no default"));
        EXPECT_EQ(ExtensionHandoff::choose(c.installed, c.defaultBrowser), c.expected);
    }
}

// The connect path goes after the base's own path with exactly one slash, whether or not the base
// ends in one. Any query or fragment on the base is dropped instead of swallowing the path.
TEST(ExtensionHandoff, TheConnectPageHangsOffTheBaseWithOneSlash) {
    EXPECT_EQ(ExtensionHandoff::setupURL("https://tarvo.app"), "https://tarvo.app/app/settings/extension/connect");
    EXPECT_EQ(ExtensionHandoff::setupURL("https://tarvo.app/"), "https://tarvo.app/app/settings/extension/connect");
    EXPECT_EQ(ExtensionHandoff::setupURL("http://127.0.0.1:8080/base"),
              "http://127.0.0.1:8080/base/app/settings/extension/connect");
    // The page's path never lands inside a query or a fragment of the base.
    EXPECT_EQ(ExtensionHandoff::setupURL("https://tarvo.app/base?region=eu"),
              "https://tarvo.app/base/app/settings/extension/connect");
    EXPECT_EQ(ExtensionHandoff::setupURL("https://tarvo.app/#home"), "https://tarvo.app/app/settings/extension/connect");
}
