#pragma once

#include <string>

#include "Platform/Gtk/GtkViewNode.h"
#include "TarvoCompanion/Setup/SetupButton.h"
#include "TarvoCompanion/Setup/SetupModel.h"

namespace tarvo {

// The setup windows' content as the desktop draws it, in the `Brand` colours: the pieces both
// windows share, and the first-run setup window's page.
struct SetupViewNodes {
    static GtkViewNode of(GtkViewNode::Kind kind) {
        GtkViewNode node;
        node.kind = kind;
        return node;
    }
    static GtkViewNode column(double spacing, std::vector<GtkViewNode> children);
    static GtkViewNode row(double spacing, std::vector<GtkViewNode> children);
    static GtkViewNode text(std::string text, double size, const TarvoColour& colour, int weight = 400,
                            bool wrap = false);
    static GtkViewNode button(const SetupButton& button);
    static GtkViewNode buttons(const std::vector<SetupButton>& buttons);
    // A 21-point circle of `colour` at `opacity` with `symbol` on it.
    static GtkViewNode mark(std::string symbol, const TarvoColour& fill, double opacity, const TarvoColour& ink,
                            double size, int weight);
    // The filled, outlined card both windows hold their content in.
    static GtkViewNode card(double spacing, std::vector<GtkViewNode> children);
    static GtkViewNode divider();
    static GtkViewNode spacer();
    // The mark drawn for a system symbol name: "checkmark", "xmark", "ellipsis".
    static std::string symbol(const std::string& name);

    static GtkViewNode page(const SetupModel::Page& page);
};

} // namespace tarvo
