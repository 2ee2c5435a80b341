#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TarvoClient/JSONValue.h"
#include "TarvoCore/Operator/Session/OperatorSession.h"
#include "TarvoCore/Operator/Values/OperatorStepOutcome.h"
#include "TarvoCore/Operator/Values/OperatorStepRequest.h"

namespace tarvo {

// The user's press for one step, from the step's arrival to its outcome: the one place that
// decides whether a press lets a held step go. A press counts only for the very step object it
// was made for (its digest), only once this computer asked about that step in the live run, and
// only for what was asked then: the same question about the same facts. The facts are everything
// that decides what the act does and that the question may show only in part (the control's
// whole words, its dialog's and window's words, the app and its process, the file and its size),
// so a control whose words changed since the question is held again. One gate per step, made by
// the executor and handed to the step's runner; on the main loop.
class OperatorPressGate {
public:
    using Held = OperatorSession::HeldPress;

    OperatorPressGate(std::shared_ptr<OperatorSession> session, std::string runId,
                      std::optional<JSONValue::Object> raw);

    // The check of a press that came with the step: the refusal sentence when it is not for this
    // step; otherwise what this computer asked about the step is taken, so it approves once.
    std::optional<std::string> check(const OperatorStepRequest& step, const std::optional<std::string>& pressed);
    // What the press approved, when the step came with one for a question this computer asked.
    const std::optional<Held>& approvedFor() const { return approved_; }

    // Nothing when the user pressed for exactly this question about exactly these facts; else
    // the step's `needsPress` outcome with the question, which `ended` keeps.
    std::optional<OperatorStepOutcome> holdUnlessPressed(OperatorSession::HeldQuestion question,
                                                         std::vector<std::optional<std::string>> facts);
    // The step ended: the question of a `needsPress` outcome is kept in the live run under the
    // step's digest, with the facts it was asked about, for the press that answers it.
    void ended(const OperatorStepOutcome& outcome);

    // A fingerprint of the facts, in their order; an absent fact differs from every text.
    static std::string fingerprint(const std::vector<std::optional<std::string>>& facts);

private:
    std::shared_ptr<OperatorSession> session_;
    std::string runId_;
    std::optional<JSONValue::Object> raw_;
    std::optional<Held> approved_;
    std::optional<Held> asked_;
};

} // namespace tarvo
