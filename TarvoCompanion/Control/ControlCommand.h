#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TarvoCompanion/Control/ControlAlertPresenter.h"
#include "TarvoCompanion/Control/ControlAnswer.h"
#include "TarvoCompanion/Menu/MenuModel.h"
#include "TarvoCompanion/Operator/OperatingSetupModel.h"
#include "TarvoCompanion/Setup/SetupModel.h"
#include "TarvoCore/Ports/SingleInstance.h"

namespace tarvo {

// The running companion's side of the program's control command: the menu and the two setup
// windows printed as text pages, and their items pressed by id. Printing the menu is not an
// activation, as opening a menu-bar menu is not; showing a setup page is one. A question a press
// raises goes to the person at the command that pressed (see `ControlAlertPresenter`). Lives on
// the main loop.
class ControlCommand {
public:
    using Answer = ControlAnswer;

    static constexpr std::string_view menuCommand = "menu";
    static constexpr std::string_view pressCommand = "press";
    static constexpr std::string_view setupCommand = "setup";
    static constexpr std::string_view operateCommand = "operate";
    // The command's choice on a question: "answer TOKEN", then the button's position from 0, or
    // nothing when its person chose none.
    static constexpr std::string_view answerCommand = "answer";
    // The first word of the question the command asks the running copy.
    static constexpr std::string_view question = "control";
    static constexpr int refusedStatus = 2;
    static constexpr int failedStatus = 1;

    struct Parts {
        std::shared_ptr<MenuModel> menu;
        std::shared_ptr<OperatingSetupModel> operating;
        std::shared_ptr<SetupModel> setup;
        std::shared_ptr<Companion> companion;
        // The program became active: the extension's refresh and the return from a settings pane.
        std::function<void()> activate;
        // Where the companion's questions go; without it a question raised by a press is answered
        // as if nobody were there.
        std::shared_ptr<ControlAlertPresenter> alerts;
    };

    explicit ControlCommand(Parts parts);

    // Whether `words` (the program's arguments) are a control command.
    static bool isControl(const std::vector<std::string>& words);

    // "menu", "press ID", "setup", "setup press ID", "operate", "operate press ID".
    Answer answer(const std::vector<std::string>& words);
    // The same, or "answer TOKEN [BUTTON]", answered through `reply`: at once, or, when the press
    // raised a question, through the reply that came with the choice.
    void answer(const std::vector<std::string>& words, SingleInstance::Reply reply);

    static std::string menuPage(MenuModel::Icon icon, const std::vector<MenuItem>& items);
    static std::string operatingPage(const OperatingSetupModel::Page& page);
    static std::string setupPage(const SetupModel::Page& page);

private:
    Answer pressed(const PressOutcome& outcome, std::string page);
    Answer showSetup(const std::vector<std::string>& words);
    Answer showOperating(const std::vector<std::string>& words);
    void choose(const std::vector<std::string>& words, const SingleInstance::Reply& reply);
    static bool signsIn(const std::vector<std::string>& words);
    void signIn(const std::vector<std::string>& words, SingleInstance::Reply reply);

    Parts parts_;
};

} // namespace tarvo
