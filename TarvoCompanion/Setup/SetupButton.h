#pragma once

#include <string>

#include "TarvoCompanion/Setup/ButtonLook.h"

namespace tarvo {

// A button of a setup window: the id it is pressed by, its title and its look, and the name a
// screen reader gives it where the title alone would not tell it from another button's.
struct SetupButton {
    std::string id;
    std::string title;
    ButtonLook look;
    // Empty: the title.
    std::string accessibleName{};

    bool operator==(const SetupButton&) const = default;
};

} // namespace tarvo
