/*
 * Gives each folder kind its wire text.
 */
#include "TarvoCore/Operator/Values/MacFileFolder.h"

namespace tarvo {

std::string_view rawValue(MacFileFolder folder) {
    switch (folder) {
    case MacFileFolder::documents: return "documents";
    case MacFileFolder::desktop: return "desktop";
    case MacFileFolder::downloads: return "downloads";
    case MacFileFolder::icloud: return "icloud";
    case MacFileFolder::other: return "other";
    }
    // Only a value outside the five enumerators gets here, and it gets an empty text.
    return {};
}

} // namespace tarvo
