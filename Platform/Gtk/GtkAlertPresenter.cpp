/*
 * Shows an alert as a modal GTK dialog and turns the run loop nested until it ends. It ends when
 * `answered` records a choice, when the display goes, or when the program stops the loop.
 * `Waiting` is shared with the signal handler and the display watcher on the stack. `woken` tells
 * their stops apart from the program's. Whatever the desktop cannot answer is handed to `nobody_`.
 */
#include "Platform/Gtk/GtkAlertPresenter.h"

#include <cstdint>
#include <optional>
#include <utility>

#include <gtk/gtk.h>

#include "TarvoBase/PlainLog.h"
#include "TarvoBase/RunLoop.h"

namespace tarvo {
namespace {

struct Waiting {
    std::optional<std::size_t> choice;
    std::size_t uncommitted = 0;
    // The loop was stopped for this answer; any other stop is the program's own.
    bool woken = false;
    // The display went away with the dialog.
    bool displayGone = false;
};

void answered(GtkDialog*, gint response, gpointer data) {
    auto* waiting = static_cast<Waiting*>(data);
    // Only the first response counts; any later one is ignored.
    if (waiting->choice) return;
    // Negative responses are GTK's own, such as closing the window, and take the uncommitted
    // button. With buttons "Allow" and "Not now" that is 1; with one button, 0.
    waiting->choice = response >= 0 ? static_cast<std::size_t>(response) : waiting->uncommitted;
    waiting->woken = true;
    RunLoop::current().stop();
}

} // namespace

GtkAlertPresenter::GtkAlertPresenter(std::shared_ptr<GtkLoop> gtk, std::shared_ptr<AlertPresenter> nobody)
    : gtk_(std::move(gtk)), nobody_(std::move(nobody)) {}

std::size_t GtkAlertPresenter::present(const Alert& alert) {
    if (alert.buttons.empty() || !gtk_->displayOpen()) return nobody_->present(alert);
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                               "%s", alert.messageText.c_str());
    // Owns the dialog's reference, so it stays valid until `letGo` unrefs it.
    g_object_ref_sink(dialog);
    gtk_window_set_title(GTK_WINDOW(dialog), "Tarvo");
    // A question dialog names itself "Question" to a screen reader unless told its title.
    atk_object_set_name(gtk_widget_get_accessible(dialog), "Tarvo");
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    if (!alert.informativeText.empty()) {
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.informativeText.c_str());
    }
    for (std::size_t index = 0; index < alert.buttons.size(); ++index) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), alert.buttons[index].c_str(), static_cast<gint>(index));
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    // The second button commits to nothing when there are two or more; otherwise the only one
    // does.
    Waiting waiting{.choice = std::nullopt, .uncommitted = alert.buttons.size() > 1 ? 1u : 0u, .woken = false};
    const gulong handler = g_signal_connect(dialog, "response", G_CALLBACK(answered), &waiting);
    RunLoop& loop = RunLoop::current();
    // The handler is disconnected before destroying, so destruction cannot reach `answered`.
    // Clearing `dialog` makes the second call, after a display loss, do nothing.
    const auto letGo = [&] {
        if (!dialog) return;
        g_signal_handler_disconnect(dialog, handler);
        gtk_widget_destroy(dialog);
        g_object_unref(std::exchange(dialog, nullptr));
    };
    const std::uint64_t displayWatch = gtk_->watchDisplay({.lost =
                                                               [&] {
                                                                   letGo();
                                                                   waiting.displayGone = waiting.woken = true;
                                                                   loop.stop();
                                                               },
                                                           .back = {}});
    gtk_window_present(GTK_WINDOW(dialog));
    // Lets GTK show the window on the loop's next turn.
    gtk_->nudge();

    bool ending = false;
    while (!waiting.choice && !ending && !waiting.displayGone) {
        loop.run();
        // A return with no choice that no handler caused means someone else stopped the loop.
        if (!std::exchange(waiting.woken, false) && !waiting.choice) ending = true;
    }
    gtk_->unwatchDisplay(displayWatch);
    letGo();
    gtk_->nudge();
    // The display went before any button was pressed, so nobody answers.
    if (waiting.displayGone && !waiting.choice) return nobody_->present(alert);
    if (ending) {
        // The stop was the program's: it goes on to the loop around this one.
        loop.stop();
        return nobody_->present(alert);
    }
    PlainLog::write("tarvo: \"" + alert.messageText + "\" answered \"" + alert.buttons[*waiting.choice] +
                    "\" on the desktop");
    return *waiting.choice;
}

} // namespace tarvo
