#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TarvoCore/Ports/AlertPresenter.h"
#include "TarvoCore/Ports/SingleInstance.h"

namespace tarvo {

// Puts the companion's questions to the person at the control command whose press raised them:
// the question goes back as the press's answer, and the main loop goes on turning, as under a
// modal alert, until the command sends the choice back. A question raised with no command
// pressing, or left without a choice, is answered by `nobody`. Lives on the main loop.
class ControlAlertPresenter final : public AlertPresenter {
public:
    using Reply = SingleInstance::Reply;

    // How long the command gives its person to choose; the companion waits `wayBack` longer, for
    // the command's word to arrive.
    static constexpr std::chrono::seconds choosingTime{60};
    static constexpr std::chrono::seconds wayBack{5};

    // An alert as it goes to a command, with the token its choice comes back with.
    struct Question {
        std::string token;
        std::string messageText;
        std::string informativeText;
        std::vector<std::string> buttons;
        bool operator==(const Question&) const = default;
    };

    // Where the answer of one press goes. A question raised during the press is sent there and
    // leaves it empty; the reply that comes with the choice takes its place.
    using Destination = std::shared_ptr<Reply>;

    explicit ControlAlertPresenter(std::shared_ptr<AlertPresenter> nobody);

    // Runs `press`; the questions it raises go to `destination`.
    void during(const Destination& destination, const std::function<void()>& press);

    std::size_t present(const Alert& alert) override;

    // How many buttons the question of `token` has; nothing when no question of that token waits.
    std::optional<std::size_t> buttonsOf(const std::string& token) const;
    // The command's word on the question of `token`: the button chosen, or nothing for none.
    // `reply` then takes the press's answer.
    void choose(const std::string& token, std::optional<std::size_t> choice, Reply reply);

private:
    struct Waiting {
        std::size_t buttons = 0;
        Destination destination;
        bool settled = false;
        std::optional<std::size_t> choice;
    };

    void wait(const std::shared_ptr<Waiting>& waiting);
    void settle(Waiting& waiting);

    std::shared_ptr<AlertPresenter> nobody_;
    Destination current_;
    std::map<std::string, std::shared_ptr<Waiting>> waiting_;
    // The loop was stopped to let a waiting question look at its choice; any other stop is the
    // program's own. One flag, as the loop keeps one: stops made before it looks are one stop.
    bool woken_ = false;
    // How many questions wait, one inside another's turning of the loop.
    int depth_ = 0;
    // The program's stop came while a question waited: no more questions are put.
    bool ending_ = false;
};

} // namespace tarvo
