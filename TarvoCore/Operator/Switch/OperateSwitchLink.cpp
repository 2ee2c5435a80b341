/*
 * Accepts a link whose route is exactly operate, or operate followed by on.
 */
#include "TarvoCore/Operator/Switch/OperateSwitchLink.h"

#include "TarvoCore/Operator/Values/LinkParts.h"

namespace tarvo {

bool OperateSwitchLink::matches(std::string_view link) {
    const auto parts = LinkParts::of(link);
    if (!parts || parts->empty() || parts->size() > 2 || (*parts)[0] != "operate") return false;
    return parts->size() == 1 || (*parts)[1] == "on";
}

} // namespace tarvo
