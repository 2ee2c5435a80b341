/*
 * Passes code and sentence on to whichever gap the variant holds, through that type's own
 * overloads.
 */
#include "TarvoCore/Operator/Readiness/MacClassGap.h"

namespace tarvo {

std::string_view MacClassGap::code() const {
    return std::visit([](auto gap) { return rawValue(gap); }, gap_);
}

std::string_view MacClassGap::sentence() const {
    return std::visit([](auto gap) { return tarvo::sentence(gap); }, gap_);
}

} // namespace tarvo
