/*
 * Prints the companion's menu, operating setup and setup pages as column-aligned text, and carries
 * out presses on their items by id for the control command. The answer that takes a reply routes
 * by its words. "answer" settles a waiting question. A sign-in press waits for the pairing's first
 * line. Anything else runs inside the alert presenter's `during`, so a question raised by the
 * press can take the reply. Exit statuses are 0 when done, failedStatus when a press failed, and
 * refusedStatus for unknown, disabled or malformed words.
 */
#include "TarvoCompanion/Control/ControlCommand.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include <fmt/format.h>

#include "TarvoBase/Text.h"

namespace tarvo {
namespace {

// Ids are padded to this width so that titles line up in one column; dividers and picker headings
// use the same width.
constexpr int idWidth = 26;
// Reads a whole word as an unsigned number: "2" gives 2, while "2x", "-1" or "" give nothing, as
// from_chars must succeed and consume every character.
std::optional<std::size_t> position(const std::string& word) {
    std::size_t number = 0;
    const auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), number);
    if (failure != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return number;
}

// Two spaces, the id left-aligned in 26 characters, a space, then the text: id "quit" is followed
// by 22 padding spaces and one separating space before its title.
std::string line(std::string_view id, std::string_view text) { return fmt::format("  {:<{}} {}\n", id, idWidth, text); }

std::string mark(bool on) { return on ? "[x] " : "[ ] "; }

std::string buttons(const std::vector<SetupButton>& shown) {
    std::string text;
    for (const SetupButton& button : shown) text += line(button.id, "(" + button.title + ")");
    return text;
}

// For number 1, done, title "Sign in" and state "done", the heading reads "1. ✓ Sign in — done".
// Each of its lines follows, indented five spaces, and then its buttons.
std::string stepText(const SetupModel::Step& step, std::string_view state) {
    std::string text = fmt::format("{}. {}{} — {}{}\n", step.label.number, step.label.done ? "\u2713 " : "",
                                   step.label.title, state, step.label.dimmed ? " (dimmed)" : "");
    for (const std::string& shown : step.lines) text += "     " + shown + "\n";
    return text + buttons(step.buttons);
}

std::string_view word(SetupModel::SignInStep step) {
    switch (step) {
    case SetupModel::SignInStep::waiting: return "waiting";
    case SetupModel::SignInStep::done: return "done";
    case SetupModel::SignInStep::current: return "current";
    }
    // Reached only for a value outside the enumerators.
    return "current";
}

std::string_view word(SetupModel::MessagesStep step) {
    switch (step) {
    case SetupModel::MessagesStep::notYet: return "not yet";
    case SetupModel::MessagesStep::done: return "done";
    case SetupModel::MessagesStep::current: return "current";
    }
    return "not yet";
}

} // namespace

ControlCommand::ControlCommand(Parts parts) : parts_(std::move(parts)) {}

bool ControlCommand::isControl(const std::vector<std::string>& words) {
    if (words.empty()) return false;
    const std::string& first = words.front();
    return first == menuCommand || first == pressCommand || first == setupCommand || first == operateCommand;
}

ControlCommand::Answer ControlCommand::answer(const std::vector<std::string>& words) {
    // A copy of the first word, empty when there are no words, so the comparisons below need no
    // bounds check.
    const std::string first = words.empty() ? std::string() : words.front();
    if (first == menuCommand && words.size() == 1) {
        // Only the bare word "menu" shows the page; "menu extra" falls through to the usage
        // refusal.
        return {0, menuPage(parts_.menu->icon(), parts_.menu->items())};
    }
    if (first == pressCommand && words.size() == 2) {
        const PressOutcome outcome = parts_.menu->press(words[1]);
        // A menu that is going away is no page to show.
        if (words[1] == MenuModel::quitId && outcome.kind == PressOutcome::Kind::done) return {0, "Tarvo quits.\n"};
        // The page is built after the press, so it shows the press's effect.
        return pressed(outcome, menuPage(parts_.menu->icon(), parts_.menu->items()));
    }
    // Setup and operate check their own word counts.
    if (first == setupCommand) return showSetup(words);
    if (first == operateCommand) return showOperating(words);
    return {refusedStatus, "usage: menu | press ID | setup [press ID] | operate [press ID]\n"};
}

void ControlCommand::answer(const std::vector<std::string>& words, SingleInstance::Reply reply) {
    // An answer is handled first. It settles a question another press is waiting on, and is not
    // run inside `during`.
    if (!words.empty() && words.front() == answerCommand) {
        choose(words, reply);
        return;
    }
    if (signsIn(words)) {
        signIn(words, std::move(reply));
        return;
    }
    // Without a presenter the answer is sent at once.
    if (!parts_.alerts) {
        reply(ControlAnswer::encoded(answer(words)));
        return;
    }
    // The reply sits in a shared slot. A question raised by the press takes it out to send the
    // question, and `choose` puts the reply of the later "answer" command there, so the page goes
    // out on that later connection.
    const auto destination = std::make_shared<SingleInstance::Reply>(std::move(reply));
    Answer answered;
    parts_.alerts->during(destination, [&] { answered = answer(words); });
    // Empty when a question took the reply and no choice brought a new one; nothing is then sent.
    if (*destination) (*destination)(ControlAnswer::encoded(answered));
}

bool ControlCommand::signsIn(const std::vector<std::string>& words) {
    // A menu "press ID" or a "setup press ID", where ID is the menu's sign-in id.
    const bool fromMenu = words.size() == 2 && words[0] == pressCommand;
    const bool fromSetup = words.size() == 3 && words[0] == setupCommand && words[1] == pressCommand;
    return (fromMenu || fromSetup) && words.back() == MenuModel::signInId;
}

// A sign-in happens at the service, after the press: the answer waits for its first outcome (the
// code to approve, or why there is none) and says it before the page.
void ControlCommand::signIn(const std::vector<std::string>& words, SingleInstance::Reply reply) {
    // The press happens first. A refusal or failure, or having no companion, is answered at once
    // like any press.
    const Answer pressedNow = answer(words);
    if (pressedNow.status != 0 || !parts_.companion) {
        reply(ControlAnswer::encoded(pressedNow));
        return;
    }
    const bool fromMenu = words.front() == pressCommand;
    // The parts are copied into the callback so the page can be built when the pairing's line
    // arrives, after this call has returned; the reply moves in with them.
    parts_.companion->pairOnRequest([parts = parts_, fromMenu, reply = std::move(reply)](const std::string& line) {
        // A line starting with the pairing-ended lead means no code came, so the command ends with
        // failedStatus.
        const bool failed = line.starts_with(Companion::pairingEndedLead);
        const std::string page =
            fromMenu ? menuPage(parts.menu->icon(), parts.menu->items()) : setupPage(parts.setup->page());
        reply(ControlAnswer::encoded({failed ? failedStatus : 0, line + "\n\n" + page}));
    });
}

void ControlCommand::choose(const std::vector<std::string>& words, const SingleInstance::Reply& reply) {
    // Well formed means "answer TOKEN" or "answer TOKEN BUTTON".
    const bool wellFormed = words.size() == 2 || words.size() == 3;
    // An unknown or already settled token gives nothing, so a late or repeated answer is refused.
    const auto buttons = wellFormed && parts_.alerts ? parts_.alerts->buttonsOf(words[1]) : std::nullopt;
    if (!buttons) {
        reply(ControlAnswer::encoded({refusedStatus, "No question waits for that answer: it was answered already, or too late.\n"}));
        return;
    }
    std::optional<std::size_t> choice;
    if (words.size() == 3) {
        choice = position(words[2]);
        // Positions count from 0: with three buttons "2" is the last, and "3" is refused.
        if (!choice || *choice >= *buttons) {
            reply(ControlAnswer::encoded({refusedStatus, "The question has no button \"" + words[2] + "\".\n"}));
            return;
        }
    }
    // With no button word the choice stays empty: the person chose none.
    parts_.alerts->choose(words[1], choice, reply);
}

ControlCommand::Answer ControlCommand::showSetup(const std::vector<std::string>& words) {
    // Accepts "setup" or "setup press ID"; "setup press" alone is refused.
    if (words.size() != 1 && !(words.size() == 3 && words[1] == pressCommand)) {
        return {refusedStatus, "usage: setup [press ID]\n"};
    }
    // The window is shown and activation runs even for a plain page view, unlike "menu".
    parts_.companion->presentSetupWindow();
    if (parts_.activate) parts_.activate();
    if (words.size() == 1) return {0, setupPage(parts_.setup->page())};
    const PressOutcome outcome = parts_.setup->press(words[2]);
    return pressed(outcome, setupPage(parts_.setup->page()));
}

ControlCommand::Answer ControlCommand::showOperating(const std::vector<std::string>& words) {
    if (words.size() != 1 && !(words.size() == 3 && words[1] == pressCommand)) {
        return {refusedStatus, "usage: operate [press ID]\n"};
    }
    // As for setup, showing the page is an activation.
    parts_.operating->show();
    if (parts_.activate) parts_.activate();
    if (words.size() == 1) return {0, operatingPage(parts_.operating->page())};
    const PressOutcome outcome = parts_.operating->press(words[2]);
    return pressed(outcome, operatingPage(parts_.operating->page()));
}

// A done press with the sentence "Paired." gives "Paired.", a blank line and the page. A failed
// press keeps the page under status 1. Unknown or disabled presses print only the sentence, under
// status 2.
ControlCommand::Answer ControlCommand::pressed(const PressOutcome& outcome, std::string page) {
    switch (outcome.kind) {
    case PressOutcome::Kind::done:
        return {0, outcome.sentence.empty() ? page : outcome.sentence + "\n\n" + page};
    case PressOutcome::Kind::failed: return {failedStatus, outcome.sentence + "\n\n" + page};
    case PressOutcome::Kind::unknown:
    case PressOutcome::Kind::disabled: return {refusedStatus, outcome.sentence + "\n"};
    }
    // Reached only for a kind outside the enumerators, which is treated as failed.
    return {failedStatus, outcome.sentence + "\n"};
}

std::string ControlCommand::menuPage(MenuModel::Icon icon, const std::vector<MenuItem>& items) {
    std::string text = fmt::format("Tarvo menu — icon: {} ({})\n", MenuModel::word(icon), MenuModel::meaning(icon));
    for (const MenuItem& item : items) {
        switch (item.kind) {
        // Two spaces plus 26 blanks and a space put "----" in the title column.
        case MenuItem::Kind::divider: text += "  " + std::string(idWidth, ' ') + " ----\n"; break;
        case MenuItem::Kind::text: text += line("", item.title); break;
        case MenuItem::Kind::button: text += line(item.id, item.title + (item.enabled ? "" : "  (disabled)")); break;
        case MenuItem::Kind::toggle: text += line(item.id, mark(item.checked) + item.title); break;
        // The picker's title is on a line of its own with no id, and each choice follows with its
        // own id and check mark.
        case MenuItem::Kind::picker:
            text += line("", item.title + ":");
            for (const MenuItem::Choice& choice : item.choices) text += line(choice.id, mark(choice.checked) + choice.title);
            break;
        }
    }
    return text;
}

std::string ControlCommand::operatingPage(const OperatingSetupModel::Page& page) {
    std::string text = fmt::format("{} — {}\n  {}\n\n", OperatingSetupModel::title, page.heading, page.intro);
    text += line(page.operate.id, mark(page.operate.on) + page.operate.title);
    text += line("", "    " + page.operate.line);
    for (const OperatingSetupModel::PermissionRow& row : page.rows) {
        text += fmt::format("  {} {}: {}\n", row.mark, row.title, row.word);
        if (row.note) text += line("", "    " + *row.note);
        text += buttons(row.buttons);
        // The page's screen recording note goes under the row titled "Screen Recording", after
        // that row's buttons.
        if (row.title == "Screen Recording" && page.screenRecordingNote) text += line("", "    " + *page.screenRecordingNote);
    }
    text += line(page.keepAwake.id, mark(page.keepAwake.on) + page.keepAwake.title);
    text += line("", "    " + page.keepAwake.line);
    return text;
}

std::string ControlCommand::setupPage(const SetupModel::Page& page) {
    std::string text = fmt::format("Set up Tarvo — {}\n  {}\n\n", page.heading, page.intro);
    text += stepText(page.signIn, word(page.signInStep));
    if (page.code) text += "     code: " + *page.code + "\n";
    text += stepText(page.messages, word(page.messagesStep));
    // The browser extension's buttons and line appear only when its setup is not hidden.
    if (page.safari != SafariSetup::hidden) {
        text += buttons(page.safariButtons);
        if (page.safariLine) text += "     " + *page.safariLine + "\n";
    }
    if (page.footerText) text += "\n  " + *page.footerText + "\n";
    text += buttons(page.footerButtons);
    return text;
}

} // namespace tarvo
