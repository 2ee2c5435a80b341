#pragma once

#include <filesystem>
#include <vector>

namespace tarvo {

// The folders desktop entries lie under, in order of precedence: XDG_DATA_HOME (or
// ~/.local/share), then each absolute folder of XDG_DATA_DIRS (or /usr/local/share and
// /usr/share).
std::vector<std::filesystem::path> xdgDataFolders(const char* dataHome, const char* home, const char* dataDirs);

} // namespace tarvo
