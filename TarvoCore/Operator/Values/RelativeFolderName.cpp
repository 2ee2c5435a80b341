#include "TarvoCore/Operator/Values/RelativeFolderName.h"

#include <algorithm>

#include "TarvoBase/Text.h"

namespace tarvo {
namespace {

// In UTF-8 these code points are single bytes that never occur inside a longer sequence.
bool isControl(char byte) { return static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F; }

bool isFolderPart(std::string_view part) { return !part.empty() && part != "." && part != ".."; }

constexpr std::size_t shownFolderMaxUnits = 1024;

} // namespace

bool isRelativeFolderName(std::string_view name) {
    if (name.empty() || std::ranges::any_of(name, isControl)) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        if (!isFolderPart(name.substr(start, slash - start))) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

bool isStepFolderName(std::string_view name) {
    if (name.empty() || name.front() == '~') return false;
    return Text::utf16Length(name) <= stepFolderMaxUnits && isRelativeFolderName(name);
}

bool isShownFolderName(std::string_view dir) {
    if (dir.empty()) return true;
    return Text::utf16Length(dir) <= shownFolderMaxUnits && isRelativeFolderName(dir);
}

} // namespace tarvo
