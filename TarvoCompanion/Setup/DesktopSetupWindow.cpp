/*
 * Binds a GTK view window to the setup model. A press goes to the model and the page is drawn
 * again. `front` draws, raises and starts following the model's changes, and `hide` or a close by
 * the person stops that.
 */
#include "TarvoCompanion/Setup/DesktopSetupWindow.h"

#include <string>
#include <utility>

#include "TarvoBase/PlainLog.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoCompanion/Brand.h"
#include "TarvoCompanion/Setup/SetupViewNodes.h"

namespace tarvo {

DesktopSetupWindow::DesktopSetupWindow(std::shared_ptr<GtkLoop> gtk, std::shared_ptr<SetupModel> model,
                                       std::function<void()> closedOnScreen)
    : model_(std::move(model)),
      window_(std::move(gtk), {std::string(SetupWindow::title), SetupWindow::width, SetupWindow::height, Brand::bg()}) {
    // The model may already be gone when a press arrives; a failed or unknown press is only
    // logged, and the page is redrawn either way.
    window_.onPress = [this](const std::string& id) {
        const auto model = model_.lock();
        if (!model) return;
        const PressOutcome outcome = model->press(id);
        if (outcome.kind != PressOutcome::Kind::done) PlainLog::error("tarvo: " + outcome.sentence);
        refresh();
    };
    // Stops listening before telling the owner, so no later change redraws a closed window.
    window_.onClosed = [this, closedOnScreen = std::move(closedOnScreen)] {
        changes_.stop();
        closedOnScreen();
    };
}

DesktopSetupWindow::~DesktopSetupWindow() = default;

void DesktopSetupWindow::front() {
    refresh();
    window_.front();
    if (const auto model = model_.lock()) changes_ = model->changes().listen([this] { refresh(); });
}

void DesktopSetupWindow::hide() {
    changes_.stop();
    window_.hide();
}

void DesktopSetupWindow::refresh() {
    const auto model = model_.lock();
    if (!model) return;
    const SetupModel::Page page = model->page();
    window_.show(SetupViewNodes::page(page), page.height);
}

} // namespace tarvo
