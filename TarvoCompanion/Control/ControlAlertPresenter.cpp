#include "TarvoCompanion/Control/ControlAlertPresenter.h"

#include <cstdio>
#include <random>
#include <utility>

#include "TarvoBase/PlainLog.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoCompanion/Control/ControlCommand.h"

namespace tarvo {
namespace {

// Tells one question from another, so that a late answer never settles a later question.
std::string newToken() {
    static std::mt19937_64 generator{std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

} // namespace

ControlAlertPresenter::ControlAlertPresenter(std::shared_ptr<AlertPresenter> nobody) : nobody_(std::move(nobody)) {}

void ControlAlertPresenter::during(const Destination& destination, const std::function<void()>& press) {
    struct Restore {
        Destination& current;
        Destination previous;
        ~Restore() { current = std::move(previous); }
    };
    const Restore restore{current_, std::exchange(current_, destination)};
    press();
}

std::size_t ControlAlertPresenter::present(const Alert& alert) {
    const Destination destination = current_;
    if (!destination || !*destination || alert.buttons.empty() || ending_) return nobody_->present(alert);
    const std::string token = newToken();
    const auto waiting = std::make_shared<Waiting>(Waiting{.buttons = alert.buttons.size(), .destination = destination, .settled = false, .choice = std::nullopt});
    waiting_.emplace(token, waiting);
    const Reply ask = std::exchange(*destination, nullptr);
    ask(ControlAnswer::encoded(
        ControlCommand::Answer::asking({token, alert.messageText, alert.informativeText, alert.buttons})));
    wait(waiting);
    waiting_.erase(token);
    if (waiting->choice) {
        PlainLog::write("tarvo: \"" + alert.messageText + "\" answered \"" + alert.buttons[*waiting->choice] +
                        "\" at the control command");
        return *waiting->choice;
    }
    PlainLog::write("tarvo: no choice came from the control command on \"" + alert.messageText + "\"");
    return nobody_->present(alert);
}

// The loop turns inside this call until the question is settled. A stop that no settling made
// is the program ending: the question is left to `nobody` and the stop is passed on to the loop
// around this one.
void ControlAlertPresenter::wait(const std::shared_ptr<Waiting>& waiting) {
    RunLoop& loop = RunLoop::current();
    Timer limit = loop.schedule(choosingTime + wayBack, [this, waiting] { settle(*waiting); });
    ++depth_;
    while (!waiting->settled && !ending_) {
        loop.run();
        if (!std::exchange(woken_, false)) ending_ = true;
    }
    limit.invalidate();
    --depth_;
    if (ending_) {
        loop.stop();
    } else if (depth_ > 0) {
        // A question waiting further out may have been settled while this one waited.
        woken_ = true;
        loop.stop();
    }
}

void ControlAlertPresenter::settle(Waiting& waiting) {
    if (waiting.settled) return;
    waiting.settled = true;
    woken_ = true;
    RunLoop::current().stop();
}

std::optional<std::size_t> ControlAlertPresenter::buttonsOf(const std::string& token) const {
    const auto found = waiting_.find(token);
    if (found == waiting_.end() || found->second->settled) return std::nullopt;
    return found->second->buttons;
}

void ControlAlertPresenter::choose(const std::string& token, std::optional<std::size_t> choice, Reply reply) {
    const auto found = waiting_.find(token);
    if (found == waiting_.end() || found->second->settled) return;
    Waiting& waiting = *found->second;
    waiting.choice = choice;
    *waiting.destination = std::move(reply);
    settle(waiting);
}

} // namespace tarvo
