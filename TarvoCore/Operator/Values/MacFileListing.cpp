/*
 * Builds the JSON object the service receives for one listed file.
 */
#include "TarvoCore/Operator/Values/MacFileListing.h"

#include <algorithm>

#include "TarvoBase/TarvoDate.h"
#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Values/CarriedName.h"
#include "TarvoCore/Operator/Values/RelativeFolderName.h"

namespace tarvo {

Json MacFileListing::wire() const {
    Json out{
        {"ref", ref},
        {"name", Text::utf16Prefix(CarriedName::of(name), 255)},
        {"folder", rawValue(folder)},
        {"bytes", std::max<std::int64_t>(bytes, 0)},
        {"modifiedAt", TarvoDate::format(modifiedAt)},
        {"cloudOnly", cloudOnly},
    };
    if (type && !type->empty()) out["type"] = Text::utf16Prefix(*type, 120);
    // dir is sent only when isShownFolderName accepts it.
    if (dir && isShownFolderName(*dir)) out["dir"] = *dir;
    return out;
}

} // namespace tarvo
