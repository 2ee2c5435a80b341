#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvo {

// Lets the browser find the extension's handler: the build writes the handler's host manifest
// beside it, and the companion puts a copy into the browser's folder of native-messaging hosts.
class NativeMessagingHost {
public:
    static constexpr std::string_view manifestName = "com.tarvo.companion.safari.json";

    enum class Outcome {
        // The copy was missing or different, and is now the build's manifest.
        written,
        // The copy was the build's manifest already.
        current,
        // No handler is installed, so there is nothing for the browser to start.
        noHandler,
        // The build names no extension origin, so it wrote no manifest, and there is no copy.
        noManifest,
        // The build names no extension origin, and the copy an earlier build left is gone.
        removed,
    };

    // A browser that looks for native-messaging hosts, and the folder it looks in.
    struct HostsFolder {
        std::string browser;
        std::filesystem::path folder;
    };

    // `handler` is the handler's executable; its manifest lies beside it. Throws
    // std::system_error when the copy cannot be written, `PrivateFolder::Unsafe` when the hosts
    // folder is a link or not this user's; a copy is never left half written.
    static Outcome install(const std::filesystem::path& handler, const std::filesystem::path& hostsFolder);

    // The folders of the user's native-messaging hosts of each browser of the Chromium family used
    // on this computer, under the XDG configuration folder.
    static std::vector<HostsFolder> hostsFolders(const char* xdgConfigHome, const char* home);
};

} // namespace tarvo
