/*
 * Builds the data folders: the user's own first, then XDG_DATA_DIRS split at its colons.
 */
#include "Platform/Xdg/XdgDataFolders.h"

#include <string_view>
#include <utility>

#include "TarvoBase/XdgBaseFolder.h"

namespace tarvo {

std::vector<std::filesystem::path> xdgDataFolders(const char* dataHome, const char* home, const char* dataDirs) {
    std::vector<std::filesystem::path> folders;
    if (auto own = XdgBaseFolder::resolve(dataHome, home, ".local/share")) folders.push_back(std::move(*own));
    // An unset or empty value takes the default list.
    std::string_view rest = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    for (;;) {
        const auto colon = rest.find(':');
        const std::filesystem::path folder(rest.substr(0, colon));
        // Empty and relative pieces are dropped: "/opt/share::rel:/usr/share" gives /opt/share and
        // /usr/share.
        if (folder.is_absolute()) folders.push_back(folder);
        if (colon == std::string_view::npos) return folders;
        rest.remove_prefix(colon + 1);
    }
}

} // namespace tarvo
