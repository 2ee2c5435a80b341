#include "Platform/Readings/DesktopColourScheme.h"

#include <memory>
#include <utility>

#include "Platform/DBus/PortalColourScheme.h"

namespace tarvo {

ColourScheme DesktopColourScheme::ofThePortal() {
    return {
        .prefersDark = [] { return PortalColourScheme::prefersDarkNow().value_or(false); },
        .follow = [](ColourScheme::OnChange onChange) -> std::shared_ptr<void> {
            return std::make_shared<PortalColourScheme>(std::move(onChange));
        },
    };
}

} // namespace tarvo
