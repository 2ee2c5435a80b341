/*
 * Builds the wire array of screen elements, dropping any beyond limit.
 */
#include "TarvoCore/Operator/Values/MacElementInfo.h"

#include <algorithm>

#include "TarvoBase/Text.h"

namespace tarvo {

Json MacElementInfo::wire(const std::vector<MacElementInfo>& elements) {
    Json out = Json::array();
    // Order is kept, so 250 elements send the first 200.
    const std::size_t count = std::min(elements.size(), limit);
    for (std::size_t index = 0; index < count; ++index) {
        const MacElementInfo& element = elements[index];
        Json object{
            {"id", element.id},
            {"role", Text::utf16Prefix(element.role, 60)},
            {"label", Text::utf16Prefix(element.label, 200)},
        };
        // An unknown enabled state leaves the key out rather than sending false.
        if (element.enabled) object["enabled"] = *element.enabled;
        out.push_back(std::move(object));
    }
    return out;
}

} // namespace tarvo
