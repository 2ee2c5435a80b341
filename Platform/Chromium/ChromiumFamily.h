#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// The browsers built on Chromium that take the companion's browser extension on Linux. Each keeps
// the user's profiles in a folder of its own under the XDG configuration folder, and looks for
// native-messaging hosts in "NativeMessagingHosts" there.
class ChromiumFamily {
public:
    struct Browser {
        std::string_view name;
        // What `BrowserLocator` knows it by.
        std::string_view bundleIdentifier;
        // Its folder below the XDG configuration folder.
        std::string_view configFolder;
    };

    // A host manifest names a program and an origin or two.
    static constexpr std::size_t manifestLimit = 64 << 10;
    // A profile's preference files hold every setting of every extension, a few megabytes at most.
    static constexpr std::size_t preferencesLimit = 16 << 20;

    static const std::array<Browser, 4>& browsers();

    // The browsers whose folder exists under `config`, in the table's order: a browser that never
    // ran has no folder, and would not read a host manifest put there for it.
    static std::vector<Browser> usedUnder(const std::filesystem::path& config);

    // Whether the extension `extensionId` is switched on in the browser's default profile, as its
    // preference files say; nothing when neither can be read.
    static std::optional<bool> extensionOn(const std::filesystem::path& browserFolder, std::string_view extensionId);

    // The extension's id in a host manifest's first allowed origin ("chrome-extension://ID/").
    static std::optional<std::string> extensionIdOf(std::string_view manifest);
};

} // namespace tarvo
