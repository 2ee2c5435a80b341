#pragma once

#include <memory>

#include "Platform/Gtk/GtkLoop.h"
#include "TarvoCore/Ports/AlertPresenter.h"

namespace tarvo {

// Asks on the desktop: a dialog with the alert's question, its explanation and its buttons, the
// first the default. The loop goes on turning until a button is pressed, as under a modal alert;
// closing the dialog chooses the button that commits the user to nothing, the second (or the
// only one). When the program ends while the dialog is up, `nobody` answers. On the loop's thread.
class GtkAlertPresenter final : public AlertPresenter {
public:
    GtkAlertPresenter(std::shared_ptr<GtkLoop> gtk, std::shared_ptr<AlertPresenter> nobody);

    std::size_t present(const Alert& alert) override;

private:
    std::shared_ptr<GtkLoop> gtk_;
    std::shared_ptr<AlertPresenter> nobody_;
};

} // namespace tarvo
