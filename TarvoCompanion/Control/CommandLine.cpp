#include "TarvoCompanion/Control/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include <fmt/format.h>

#include "TarvoCompanion/Companion.h"
#include "TarvoCompanion/CompanionSettings.h"
#include "TarvoCompanion/Control/ControlCommand.h"
#include "TarvoCore/Companion/CompanionVersion.h"
#include "TarvoCore/Operator/Values/LinkParts.h"

namespace tarvo {
namespace {

constexpr std::string_view programName = "tarvo-companion";

bool isLink(std::string_view argument) { return argument.starts_with(std::string(LinkParts::scheme) + ":"); }

const CommandLine::Command* commandNamed(std::string_view name) {
    const auto& all = CommandLine::commands();
    const auto found = std::ranges::find(all, name, &CommandLine::Command::name);
    return found == all.end() ? nullptr : &*found;
}

std::string lowercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The button `typed` names: its number from 1, or the start of its title when no other title
// starts so.
std::optional<std::size_t> named(const std::string& typed, const std::vector<std::string>& buttons) {
    if (!typed.empty() && std::ranges::all_of(typed, [](unsigned char c) { return std::isdigit(c); })) {
        const std::size_t number = typed.size() > 3 ? 0 : std::stoul(typed);
        if (number >= 1 && number <= buttons.size()) return number - 1;
        return std::nullopt;
    }
    std::optional<std::size_t> found;
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        if (!lowercase(buttons[index]).starts_with(lowercase(typed))) continue;
        if (found) return std::nullopt;
        found = index;
    }
    return found;
}

// Asks the person at the command until they choose, press Enter alone, or the time for it runs out.
std::optional<std::size_t> chosen(const ControlAlertPresenter::Question& question, const CommandLine::ReadLine& typed,
                                  std::ostream& err) {
    if (!typed) return std::nullopt;
    err << question.messageText << '\n';
    if (!question.informativeText.empty()) err << question.informativeText << '\n';
    for (std::size_t index = 0; index < question.buttons.size(); ++index) {
        err << "  " << index + 1 << ". " << question.buttons[index] << '\n';
    }
    const auto deadline = std::chrono::steady_clock::now() + ControlAlertPresenter::choosingTime;
    for (;;) {
        err << fmt::format("Choose 1 to {} (Enter alone, or nothing within {} s, leaves it to Tarvo): ",
                           question.buttons.size(), ControlAlertPresenter::choosingTime.count())
            << std::flush;
        const std::optional<std::string> line = typed(deadline);
        if (!line) {
            err << '\n';
            return std::nullopt;
        }
        const std::string words = trimmed(*line);
        if (words.empty()) return std::nullopt;
        if (const auto button = named(words, question.buttons)) return button;
        err << fmt::format("\"{}\" is none of the choices.\n", words);
    }
}

} // namespace

const std::vector<CommandLine::Command>& CommandLine::commands() {
    static const std::vector<Command> all{
        {pairCommand, "sign this computer in: a code to approve in the browser, also after the service ended the session",
         ""},
        {statusCommand, "what the running copy is doing: sign-in, Messages, capture, heartbeat, channels, reports",
         "Tarvo is not running on this computer"},
    };
    return all;
}

CommandLine::CommandLine(std::vector<std::string> arguments) {
    if (!arguments.empty() && (arguments.front() == "--help" || arguments.front() == "-h" ||
                               arguments.front() == "--version")) {
        const std::string option = arguments.front();
        kind_ = option == "--version" ? Kind::version : Kind::help;
        // As a command given arguments: a word after the option was meant for something.
        if (arguments.size() > 1) {
            kind_ = Kind::refused;
            problem_ = fmt::format("{} takes no arguments, and was given \"{}\"", option, arguments[1]);
        }
    } else if (ControlCommand::isControl(arguments)) {
        kind_ = Kind::control;
        control_ = std::move(arguments);
        arguments.clear();
    } else if (!arguments.empty() && (command_ = commandNamed(arguments.front()))) {
        kind_ = Kind::command;
        if (arguments.size() > 1) {
            kind_ = Kind::refused;
            problem_ = fmt::format("{} takes no arguments, and was given \"{}\"", command_->name, arguments[1]);
        }
        arguments.erase(arguments.begin());
    }
    if (kind_ == Kind::run || kind_ == Kind::command) {
        for (const std::string& argument : arguments) {
            if (isLink(argument) || argument == SingleInstance::relaunchedArgument) continue;
            kind_ = Kind::refused;
            problem_ = argument.starts_with("-") ? fmt::format("unknown option \"{}\"", argument)
                                                 : fmt::format("\"{}\" is neither a command nor a tarvo:// link", argument);
            break;
        }
    }
    // The running copy would never hear a longer message: the later copy would wait for its
    // receipt in vain.
    if (const std::size_t size = SingleInstance::messageSize(arguments) + SingleInstance::activate.size() + 1;
        kind_ == Kind::run && size > SingleInstance::messageLimit) {
        kind_ = Kind::refused;
        problem_ = fmt::format("the tarvo:// link is {} bytes long, more than the {} a running copy of Tarvo takes",
                               size, SingleInstance::messageLimit);
    }
    arguments_ = std::move(arguments);
}

std::optional<int> CommandLine::answerAtOnce(std::ostream& out, std::ostream& err) const {
    switch (kind_) {
    case Kind::help: out << usage(); return 0;
    case Kind::version: out << version() << '\n'; return 0;
    case Kind::refused:
        err << programName << ": " << problem_ << " — see " << programName << " --help\n";
        return refusedExit;
    case Kind::run:
    case Kind::command:
    case Kind::control: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> CommandLine::askRunningCopy(SingleInstance& instance, std::ostream& out, std::ostream& err,
                                               const ReadLine& typed) const {
    if (kind_ == Kind::control) return askControl(instance, out, err, typed);
    if (kind_ != Kind::command) return std::nullopt;
    SingleInstance::Asked asked{SingleInstance::Asked::Outcome::unreachable, {}};
    try {
        asked = instance.ask({std::string(command_->name)});
    } catch (const std::exception& failure) {
        err << programName << ": cannot reach the running copy of Tarvo: " << failure.what() << '\n';
        return failedExit;
    }
    switch (asked.outcome) {
    case SingleInstance::Asked::Outcome::answered: {
        const bool failed = command_->name == pairCommand && asked.answer.starts_with(Companion::pairingEndedLead);
        std::ostream& shown = failed ? err : out;
        shown << asked.answer;
        if (!asked.answer.ends_with('\n')) shown << '\n';
        return failed ? failedExit : 0;
    }
    case SingleInstance::Asked::Outcome::notRunning:
        if (command_->whenNoneRuns.empty()) return std::nullopt;
        out << command_->whenNoneRuns << '\n';
        return notRunningExit;
    case SingleInstance::Asked::Outcome::unreachable:
        err << programName << ": a copy of Tarvo is running but gave no answer\n";
        return failedExit;
    }
    return failedExit;
}

int CommandLine::askControl(SingleInstance& instance, std::ostream& out, std::ostream& err,
                            const ReadLine& typed) const {
    std::vector<std::string> words = control_;
    for (;;) {
        std::vector<std::string> question{std::string(ControlCommand::question)};
        question.insert(question.end(), words.begin(), words.end());
        SingleInstance::Asked asked{SingleInstance::Asked::Outcome::unreachable, {}};
        try {
            asked = instance.ask(question);
        } catch (const std::exception& failure) {
            err << programName << ": cannot reach the running copy of Tarvo: " << failure.what() << '\n';
            return failedExit;
        }
        if (asked.outcome == SingleInstance::Asked::Outcome::notRunning) {
            err << "Tarvo is not running.\n";
            return failedExit;
        }
        const auto answer = asked.outcome == SingleInstance::Asked::Outcome::answered
                                ? ControlAnswer::decoded(asked.answer)
                                : std::nullopt;
        if (!answer) {
            err << programName << ": a copy of Tarvo is running but gave no answer\n";
            return failedExit;
        }
        if (!answer->question) {
            (answer->status == 0 ? out : err) << answer->text;
            return answer->status;
        }
        words = {std::string(ControlCommand::answerCommand), answer->question->token};
        if (const auto button = chosen(*answer->question, typed, err)) words.push_back(std::to_string(*button));
    }
}

std::string CommandLine::version() {
    return fmt::format("{} {} (build {})", programName, CompanionVersion::version, CompanionVersion::build);
}

std::string CommandLine::usage() {
    std::string text = fmt::format("usage: {0} [tarvo://ROUTE]\n"
                                   "       {0} COMMAND\n"
                                   "       {0} --help | --version\n\n"
                                   "Runs the Tarvo companion, one copy per user. A second start hands its tarvo:// link "
                                   "to the running copy\nand ends.\n\nCommands, answered by the running copy:\n",
                                   programName);
    for (const Command& command : commands()) text += fmt::format("  {:<9} {}\n", command.name, command.summary);
    text += "  (when no copy runs, pair starts one, and status says so and exits 3)\n";
    text += "  menu                      the menu-bar menu, each item with its id\n"
            "  press ID                  choose the menu's item ID\n"
            "  setup [press ID]          the first-run setup window, or press its button ID\n"
            "  operate [press ID]        the window for operating this computer, or press its ID\n"
            "  (these exit 1 when Tarvo is not running, 2 for an item that is not there or cannot be chosen)\n";
    text += "\nRoutes of tarvo:// links:\n"
            "  whatsapp          link a phone to WhatsApp Web\n"
            "  extension         connect the browser extension\n"
            "  safari            the Safari extension's settings (none on this computer)\n"
            "  settings/PANE     a settings pane of the operator's permissions\n"
            "  operate           set up operating this computer\n"
            "  any other         the setup window\n";
    text += "\nFiles:\n"
            "  $XDG_CONFIG_HOME/tarvo/settings.json               settings, TarvoDeviceId once paired\n"
            "  $XDG_DATA_HOME/com.tarvo.companion/secrets.json    the sign-in's token pair (0600)\n"
            "  $XDG_DATA_HOME/com.tarvo.companion/                what was handed over, the panel's cookies\n"
            "  $XDG_DATA_HOME/tarvo/contacts.vcf                  contact names for senders\n"
            "  $XDG_CACHE_HOME/com.tarvo.companion/chatdb-copies  private copies of the Messages database\n"
            "  $XDG_RUNTIME_DIR/com.tarvo.companion/              the single-instance lock and socket\n"
            "  ~/Library/Messages/chat.db                         the Messages database read\n"
            "  (XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME default to ~/.config, ~/.local/share, ~/.cache)\n";
    text += fmt::format("\nSettings in settings.json that point it at another service:\n"
                        "  TarvoBaseURL   the web application (built in: {})\n"
                        "  TarvoApiURL    the service's API (built in: {})\n",
                        CompanionSettings::builtInBaseURL, CompanionSettings::builtInApiURL);
    text += "\nEnvironment:\n"
            "  TARVO_LOG=error|info|debug   how much the log on standard error says (default info)\n"
            "  TARVO_BROWSER=PATH           the Chromium to run for WhatsApp Web and the panel\n"
            "                               (default /usr/lib/chromium/chromium)\n";
    text += "\nExit status: 0 done, 1 failed, 2 arguments refused, 3 no running copy to answer.\n";
    return text;
}

} // namespace tarvo
