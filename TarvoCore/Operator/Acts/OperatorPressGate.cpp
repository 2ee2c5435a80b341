/*
 * Holds one step's press state between the shared session and the step's runner. check validates a
 * press and takes what the session held under the step's digest into approved_. holdUnlessPressed
 * lets the runner proceed only when its question and facts equal that approval. ended stores any
 * new question back under the same digest.
 */
#include "TarvoCore/Operator/Acts/OperatorPressGate.h"

#include <utility>
#include <variant>

#include "TarvoBase/HexString.h"
#include "TarvoBase/Sha256.h"
#include "TarvoCore/Operator/Acts/ActPolicy.h"
#include "TarvoCore/Operator/Acts/OperatorPress.h"

namespace tarvo {

OperatorPressGate::OperatorPressGate(std::shared_ptr<OperatorSession> session, std::string runId,
                                     std::optional<JSONValue::Object> raw)
    : session_(std::move(session)), runId_(std::move(runId)), raw_(std::move(raw)) {}

std::optional<std::string> OperatorPressGate::check(const OperatorStepRequest& step,
                                                    const std::optional<std::string>& pressed) {
    if (!pressed) return std::nullopt;
    // Refused when there is no raw step, when reparsing it gives a different request, or when the
    // pressed digest differs.
    if (!raw_ || OperatorStepRequest::parse(*raw_) != step || !OperatorPress::approves(pressed, runId_, raw_)) {
        return std::string(ActPolicy::pressedForAnotherSentence);
    }
    // Whatever the session held under this run and digest becomes the approval the runner's
    // questions are compared with.
    approved_ = session_->takeHeldQuestion(runId_, OperatorPress::digest(runId_, *raw_));
    return std::nullopt;
}

std::optional<OperatorStepOutcome> OperatorPressGate::holdUnlessPressed(OperatorSession::HeldQuestion question,
                                                                        std::vector<std::optional<std::string>> facts) {
    Held asked{std::move(question), fingerprint(facts)};
    // Proceeds only when both the question and the facts' fingerprint equal what the press
    // approved.
    if (approved_ == asked) return std::nullopt;
    OperatorStepOutcome outcome(asked.question);
    asked_ = std::move(asked);
    return outcome;
}

void OperatorPressGate::ended(const OperatorStepOutcome& outcome) {
    const auto* held = std::get_if<OperatorStepOutcome::NeedsPress>(&outcome.value());
    if (!held || !raw_) return;
    // A runner that held without naming facts bound its question to none.
    Held kept = asked_ && asked_->question == *held ? *asked_ : Held{*held, fingerprint({})};
    session_->holdQuestion(runId_, OperatorPress::digest(runId_, *raw_), std::move(kept));
}

std::string OperatorPressGate::fingerprint(const std::vector<std::optional<std::string>>& facts) {
    JSONValue::Array values;
    for (const std::optional<std::string>& fact : facts) {
        // An absent fact becomes JSON null and a text becomes a JSON string, so ["null"] and
        // [null] give different fingerprints. Order counts too: {a, b} differs from {b, a}.
        values.push_back(fact ? JSONValue(std::in_place_type<std::string>, *fact) : JSONValue());
    }
    return hexString(Sha256::of(OperatorPress::value(JSONValue(std::in_place_type<JSONValue::Array>, values))));
}

} // namespace tarvo
