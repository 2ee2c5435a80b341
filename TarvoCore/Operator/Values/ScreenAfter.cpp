/*
 * Builds the JSON form of a screen read, with app name and text cut to fixed lengths.
 */
#include "TarvoCore/Operator/Values/ScreenAfter.h"

#include "TarvoBase/Text.h"

namespace tarvo {

Json ScreenAfter::wire() const {
    Json out{
        {"app", Text::utf16Prefix(app, 200)},
        {"text", Text::utf16Prefix(text, 6000)},
        {"truncated", truncated},
    };
    // An element list that was read but is empty still writes the key.
    if (elements) out["elements"] = MacElementInfo::wire(*elements);
    return out;
}

} // namespace tarvo
