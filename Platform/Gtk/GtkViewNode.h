#pragma once

#include <string>
#include <vector>

#include "TarvoDesign/Tokens/TarvoColour.h"

namespace tarvo {

// One piece of a window's content as plain values, so that what a window shows is decided
// without a display and drawn by `GtkViewWindow`. Sizes are in pixels; a colour is drawn at its
// own alpha times the opacity beside it.
struct GtkViewNode {
    enum class Kind {
        // Children one under another, or side by side, `spacing` apart.
        column,
        row,
        text,
        // A capsule button; pressing it reports `id`.
        button,
        // A switch named `text` for a screen reader; flipping it reports `id`.
        toggle,
        // A circle of `diameter` with `text` centred on it.
        mark,
        spinner,
        divider,
        // Takes the space left over.
        spacer,
    };

    Kind kind = Kind::column;
    std::vector<GtkViewNode> children;
    double spacing = 0;
    // Left and right, then above and below.
    double horizontalPadding = 0;
    double verticalPadding = 0;
    // Added to the left padding.
    double leadingPadding = 0;
    // Columns and rows: a filled, outlined, rounded card when `cornerRadius` is not 0.
    double cornerRadius = 0;
    // Rows: the children centred on the row's height.
    bool centred = true;

    std::string text;
    double size = 13;
    int weight = 400;
    bool monospace = false;
    bool wrap = false;
    // Text: when not 0, as wide as this many characters at most, wrapping onto further lines
    // past it, so that a long text never widens its window.
    int wrapChars = 0;
    bool selectable = false;
    TarvoColour colour;

    std::string id;
    // Buttons: what a screen reader calls it, where `text` alone would not tell it from another.
    std::string accessibleName{};
    bool on = false;
    double diameter = 0;
    TarvoColour fill{0, 0, 0, 0};
    double fillOpacity = 1;
    TarvoColour stroke{0, 0, 0, 0};
    double strokeOpacity = 1;
    double strokeWidth = 0;
    // The whole node.
    double opacity = 1;

    bool operator==(const GtkViewNode&) const = default;
};

} // namespace tarvo
