/*
 * Builds the first-run setup page as a tree of `GtkViewNode` values, styled in the `Brand`
 * colours. `page` stacks a header, a card that holds the sign-in step and the messages step with a
 * divider between them, an optional Safari row, a spacer and an optional footer. The helpers in
 * the anonymous namespace choose what each section shows from the `SetupModel::Page` fields. The
 * public builders make single nodes or containers and return them by value, with children moved
 * in. No state is kept between calls, so the same page always gives the same tree.
 */
#include "TarvoCompanion/Setup/SetupViewNodes.h"

#include <utility>

#include "TarvoCompanion/Brand.h"

namespace tarvo {
namespace {

// Fill for the circle of a step that is not done, drawn at low opacity so it reads as a faint
// disc.
constexpr TarvoColour white{1, 1, 1, 1};

// A finished step gets the checkmark glyph on an accent circle at 0.18 opacity in bold 700. Any
// other step shows its number, such as "2" for number 2, on a white circle at 0.06 opacity. A
// dimmed step fades the whole row, mark and title together, to 0.4.
GtkViewNode stepLabel(const SetupModel::StepLabel& label) {
    GtkViewNode mark = label.done ? SetupViewNodes::mark(SetupViewNodes::symbol("checkmark"), Brand::accent(), 0.18,
                                                         Brand::accent(), 10, 700)
                                  : SetupViewNodes::mark(std::to_string(label.number), white, 0.06, Brand::ink2(), 11, 600);
    GtkViewNode row = SetupViewNodes::row(
        9, {std::move(mark), SetupViewNodes::text(label.title, 13.5, label.done ? Brand::ink2() : Brand::ink(), 600)});
    row.opacity = label.dimmed ? 0.4 : 1;
    return row;
}

// Every state starts with the step's label. `waiting` adds the code row and a spinner line. `done`
// adds nothing more. `current` adds the explanatory lines and a row of buttons.
GtkViewNode signInStep(const SetupModel::Page& page) {
    std::vector<GtkViewNode> lines{stepLabel(page.signIn.label)};
    switch (page.signInStep) {
    case SetupModel::SignInStep::waiting: {
        // With no code in the model the row still shows, with empty text.
        GtkViewNode code = SetupViewNodes::text(page.code.value_or(""), 32, Brand::accent(), 700);
        code.monospace = true;
        code.selectable = true;
        // As wide as the service's usual "WXYZ-1234"; a longer code wraps rather than widening
        // the window past its place in the middle of the screen.
        code.wrapChars = 9;
        GtkViewNode codeRow = SetupViewNodes::row(12, {std::move(code)});
        // The sign-in buttons sit on the same row as the code, after it, rather than in their own
        // row.
        for (const SetupButton& button : page.signIn.buttons) codeRow.children.push_back(SetupViewNodes::button(button));
        codeRow.verticalPadding = 4;
        lines.push_back(std::move(codeRow));
        GtkViewNode spinner = SetupViewNodes::of(GtkViewNode::Kind::spinner);
        spinner.colour = Brand::faint();
        // Only the first of the step's lines is shown beside the spinner, and `at(0)` throws if
        // the model gives no lines in this state.
        lines.push_back(SetupViewNodes::row(
            7, {std::move(spinner), SetupViewNodes::text(page.signIn.lines.at(0), 12, Brand::faint())}));
        break;
    }
    case SetupModel::SignInStep::done: break;
    case SetupModel::SignInStep::current:
        for (const std::string& line : page.signIn.lines) lines.push_back(SetupViewNodes::text(line, 12, Brand::ink2(), 400, true));
        lines.push_back(SetupViewNodes::buttons(page.signIn.buttons));
        break;
    }
    return SetupViewNodes::column(9, std::move(lines));
}

// The button row is left out when there are no buttons, so an empty row adds no extra 9-point gap
// to the column.
GtkViewNode messagesStep(const SetupModel::Page& page) {
    std::vector<GtkViewNode> lines{stepLabel(page.messages.label)};
    for (const std::string& line : page.messages.lines) lines.push_back(SetupViewNodes::text(line, 12, Brand::ink2(), 400, true));
    if (!page.messages.buttons.empty()) lines.push_back(SetupViewNodes::buttons(page.messages.buttons));
    return SetupViewNodes::column(9, std::move(lines));
}

// Returns no node for `hidden`, so `page` adds nothing. `on` shows a label beside the word "On".
// `offer` lists the Safari buttons first, with the wrapped explanation line under them.
std::optional<GtkViewNode> safariRow(const SetupModel::Page& page) {
    GtkViewNode row;
    switch (page.safari.kind()) {
    case SafariSetup::hidden: return std::nullopt;
    case SafariSetup::on:
        row = SetupViewNodes::row(6, {SetupViewNodes::text("Safari", 12.5, Brand::ink2(), 600),
                                      SetupViewNodes::text("On", 12.5, Brand::faint())});
        break;
    case SafariSetup::offer: {
        std::vector<GtkViewNode> lines;
        for (const SetupButton& button : page.safariButtons) lines.push_back(SetupViewNodes::button(button));
        lines.push_back(SetupViewNodes::text(page.safariLine.value_or(""), 12, Brand::faint(), 400, true));
        row = SetupViewNodes::column(5, std::move(lines));
        break;
    }
    }
    // The same 4-point inset is applied to whichever of the two shown layouts was built.
    row.horizontalPadding = 4;
    return row;
}

// `finishedWithWarning` puts accent-coloured wrapped text above a row of buttons. `finished` is a
// single row in which the spacer pushes the buttons to the far end. `blocked` is the accent text
// alone, and `empty` gives no footer.
std::optional<GtkViewNode> footer(const SetupModel::Page& page) {
    const std::string text = page.footerText.value_or("");
    switch (page.footer) {
    case SetupModel::Footer::finishedWithWarning:
        return SetupViewNodes::column(9, {SetupViewNodes::text(text, 12, Brand::accent(), 400, true),
                                          SetupViewNodes::buttons(page.footerButtons)});
    case SetupModel::Footer::finished: {
        GtkViewNode row = SetupViewNodes::row(8, {SetupViewNodes::text(text, 12, Brand::faint()), SetupViewNodes::spacer()});
        for (const SetupButton& button : page.footerButtons) row.children.push_back(SetupViewNodes::button(button));
        return row;
    }
    case SetupModel::Footer::blocked: return SetupViewNodes::text(text, 12, Brand::accent(), 400, true);
    case SetupModel::Footer::empty: return std::nullopt;
    }
    // Reached only for a `Footer` value outside the four cases, which then gets no footer.
    return std::nullopt;
}

} // namespace

// `row` below is built the same way but with the row kind, so the only difference between the two
// is the direction in which `spacing` applies.
GtkViewNode SetupViewNodes::column(double spacing, std::vector<GtkViewNode> children) {
    GtkViewNode node = of(GtkViewNode::Kind::column);
    node.children = std::move(children);
    node.spacing = spacing;
    return node;
}

GtkViewNode SetupViewNodes::row(double spacing, std::vector<GtkViewNode> children) {
    GtkViewNode node = of(GtkViewNode::Kind::row);
    node.children = std::move(children);
    node.spacing = spacing;
    return node;
}

// By default text is regular weight 400 and does not wrap; callers pass `true` for `wrap` on
// sentences that may be longer than the window is wide.
GtkViewNode SetupViewNodes::text(std::string text, double size, const TarvoColour& colour, int weight, bool wrap) {
    GtkViewNode node = of(GtkViewNode::Kind::text);
    node.text = std::move(text);
    node.size = size;
    node.weight = weight;
    node.wrap = wrap;
    node.colour = colour;
    return node;
}

// Built as a 600-weight text node in the look's text size and colour, then retyped as a button. It
// carries the `id` and accessible name the desktop needs to report which button was pressed.
GtkViewNode SetupViewNodes::button(const SetupButton& button) {
    GtkViewNode node = text(button.title, button.look.textSize, button.look.text, 600);
    node.kind = GtkViewNode::Kind::button;
    node.id = button.id;
    node.accessibleName = button.accessibleName;
    // A button drawn without chrome is its title alone.
    const bool bare = button.look.fillOpacity == 0 && button.look.strokeOpacity == 0;
    // For example, a fill opacity of 0 with a stroke opacity of 0.3 still counts as chrome, so the
    // look's padding is kept.
    node.horizontalPadding = bare ? 0 : button.look.horizontalPadding;
    node.verticalPadding = bare ? 0 : button.look.verticalPadding;
    node.fill = button.look.fill;
    node.fillOpacity = button.look.fillOpacity;
    node.stroke = button.look.stroke;
    node.strokeOpacity = button.look.strokeOpacity;
    node.strokeWidth = button.look.strokeWidth;
    return node;
}

// Buttons keep the model's order, 9 points apart, in one row.
GtkViewNode SetupViewNodes::buttons(const std::vector<SetupButton>& buttons) {
    GtkViewNode node = row(9, {});
    for (const SetupButton& each : buttons) node.children.push_back(button(each));
    return node;
}

// `ink` is the colour of the symbol's text. The circle always has a 21-point diameter, whatever
// the text size.
GtkViewNode SetupViewNodes::mark(std::string symbol, const TarvoColour& fill, double opacity, const TarvoColour& ink,
                                 double size, int weight) {
    GtkViewNode node = text(std::move(symbol), size, ink, weight);
    node.kind = GtkViewNode::Kind::mark;
    node.diameter = 21;
    node.fill = fill;
    node.fillOpacity = opacity;
    return node;
}

// A column with a 20-point inset on every side and 16-point rounded corners, filled with the brand
// surface colour and edged by a 1-point line.
GtkViewNode SetupViewNodes::card(double spacing, std::vector<GtkViewNode> children) {
    GtkViewNode node = column(spacing, std::move(children));
    node.horizontalPadding = node.verticalPadding = 20;
    node.cornerRadius = 16;
    node.fill = Brand::surface();
    node.stroke = Brand::line();
    node.strokeWidth = 1;
    return node;
}

GtkViewNode SetupViewNodes::divider() {
    GtkViewNode node = of(GtkViewNode::Kind::divider);
    node.colour = Brand::line();
    return node;
}

GtkViewNode SetupViewNodes::spacer() { return of(GtkViewNode::Kind::spacer); }

// Only "checkmark", "xmark", "ellipsis" and "minus" are mapped to a glyph; any other name comes
// back unchanged and is drawn as written.
std::string SetupViewNodes::symbol(const std::string& name) {
    if (name == "checkmark") return "\u2713";
    if (name == "xmark") return "\u2715";
    if (name == "ellipsis") return "\u2026";
    if (name == "minus") return "\u2212";
    return name;
}

// The spacer sits between the body and the footer so that it can take up the spare height, which
// keeps the footer at the bottom of the 26-point inset page.
GtkViewNode SetupViewNodes::page(const SetupModel::Page& page) {
    GtkViewNode header = column(
        7, {row(10, {text("\u25C9", 22, Brand::accent()), text(page.heading, 21, Brand::ink(), 600)}),
            text(page.intro, 12.5, Brand::ink2(), 400, true)});
    GtkViewNode content = column(20, {std::move(header), card(14, {signInStep(page), divider(), messagesStep(page)})});
    if (auto safari = safariRow(page)) content.children.push_back(std::move(*safari));
    content.children.push_back(spacer());
    if (auto end = footer(page)) content.children.push_back(std::move(*end));
    content.horizontalPadding = content.verticalPadding = 26;
    return content;
}

} // namespace tarvo
