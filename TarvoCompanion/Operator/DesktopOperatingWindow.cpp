/*
 * Builds the operating page as a tree of `GtkViewNode`s from `OperatingSetupModel::Page` and shows
 * it in a `GtkViewWindow`. The model's `onShow` brings the window to the front and starts
 * listening for model changes, each change redrawing the whole page. Closing the window stops that
 * listening and closes the model. Presses on toggles and buttons reach the model by control id,
 * and the page is redrawn after every press whatever its outcome.
 */
#include "TarvoCompanion/Operator/DesktopOperatingWindow.h"

#include <string>
#include <utility>

#include "TarvoBase/PlainLog.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoCompanion/Brand.h"
#include "TarvoCompanion/Setup/SetupViewNodes.h"

namespace tarvo {
namespace {

using Nodes = SetupViewNodes;

// The title and its line stack on the left, with the toggle after them. The toggle carries the
// switch id, so a press reaches `model_->press` with that id.
GtkViewNode switchRow(const OperatingSetupModel::Switch& control) {
    GtkViewNode toggle = Nodes::of(GtkViewNode::Kind::toggle);
    toggle.id = control.id;
    toggle.text = control.title;
    toggle.on = control.on;
    toggle.colour = Brand::accent();
    return Nodes::row(12, {Nodes::column(3, {Nodes::text(control.title, 13.5, Brand::ink(), 600),
                                             Nodes::text(control.line, 12, Brand::ink2(), 400, true)}),
                           std::move(toggle)});
}

// The first line holds the mark, the title and, pushed right by the spacer, the status word. A
// second line is added only for a note or buttons; the note goes before the buttons, and both are
// indented 30 to sit under the title rather than the mark.
GtkViewNode permissionRow(const OperatingSetupModel::PermissionRow& row) {
    GtkViewNode first = Nodes::row(9, {Nodes::mark(Nodes::symbol(row.mark), row.colour, 0.18, row.colour, 10, 700),
                                       Nodes::text(row.title, 13.5, Brand::ink(), 600), Nodes::spacer(),
                                       Nodes::text(row.word, 12, row.colour, 500)});
    GtkViewNode lines = Nodes::column(8, {std::move(first)});
    if (row.note || !row.buttons.empty()) {
        GtkViewNode second = Nodes::buttons(row.buttons);
        if (row.note) second.children.insert(second.children.begin(), Nodes::text(*row.note, 12, Brand::ink2(), 400, true));
        second.leadingPadding = 30;
        lines.children.push_back(std::move(second));
    }
    return lines;
}

} // namespace

DesktopOperatingWindow::DesktopOperatingWindow(std::shared_ptr<GtkLoop> gtk, std::shared_ptr<OperatingSetupModel> model)
    : model_(std::move(model)),
      window_(std::move(gtk), {std::string(OperatingSetupModel::title), OperatingSetupModel::width,
                               OperatingSetupModel::height, Brand::bg()}) {
    // An outcome other than done is logged with its sentence. The page is redrawn either way, so
    // it shows the model's state after the press.
    window_.onPress = [this](const std::string& id) {
        const PressOutcome outcome = model_->press(id);
        if (outcome.kind != PressOutcome::Kind::done) PlainLog::error("tarvo: " + outcome.sentence);
        refresh();
    };
    // Listening stops before the model closes, so no change signalled during the close redraws a
    // closed window.
    window_.onClosed = [this] {
        changes_.stop();
        model_->close();
    };
    model_->onShow = [this] { front(); };
}

// The shared model can outlive this window; clearing the callback keeps it from calling `front` on
// a destroyed one.
DesktopOperatingWindow::~DesktopOperatingWindow() {
    model_->onShow = nullptr;
}

// Layout order is heading and intro with the operate switch, then a divider before each permission
// row, then a divider and the keep-awake switch. The trailing spacer pushes the card to the top.
GtkViewNode DesktopOperatingWindow::page(const OperatingSetupModel::Page& page) {
    GtkViewNode card = Nodes::card(12, {Nodes::column(5, {Nodes::text(page.heading, 13.5, Brand::ink(), 600),
                                                          Nodes::text(page.intro, 12, Brand::ink2(), 400, true)}),
                                        switchRow(page.operate)});
    for (std::size_t index = 0; index < page.rows.size(); ++index) {
        card.children.push_back(Nodes::divider());
        card.children.push_back(permissionRow(page.rows[index]));
        // The note belongs under the Screen Recording row.
        if (index == 1 && page.screenRecordingNote) {
            GtkViewNode note = Nodes::text(*page.screenRecordingNote, 12, Brand::ink2(), 400, true);
            GtkViewNode padded = Nodes::column(0, {std::move(note)});
            padded.leadingPadding = 30;
            card.children.push_back(std::move(padded));
        }
    }
    card.children.push_back(Nodes::divider());
    card.children.push_back(switchRow(page.keepAwake));
    GtkViewNode content = Nodes::column(16, {std::move(card), Nodes::spacer()});
    content.horizontalPadding = content.verticalPadding = 22;
    return content;
}

void DesktopOperatingWindow::front() {
    refresh();
    window_.front();
    // Each show assigns a new listening in place of the previous one held in `changes_`.
    changes_ = model_->changes().listen([this] { refresh(); });
}

// The whole page is rebuilt from the model each time, not patched.
void DesktopOperatingWindow::refresh() { window_.show(page(model_->page()), OperatingSetupModel::height); }

} // namespace tarvo
