#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "TarvoBase/Task.h"
#include "TarvoBase/Turnstile.h"
#include "TarvoClient/JSONValue.h"
#include "TarvoCore/Operator/Accessibility/AccessibilityReading.h"
#include "TarvoCore/Operator/Acts/Acting.h"
#include "TarvoCore/Operator/Files/CheckedFile.h"
#include "TarvoCore/Operator/Acts/AppListing.h"
#include "TarvoCore/Operator/Files/FileOperating.h"
#include "TarvoCore/Operator/Files/FileRefTable.h"
#include "TarvoCore/Operator/Values/MacCapabilityClass.h"
#include "TarvoCore/Operator/Permissions/MacPermissionPolicy.h"
#include "TarvoCore/Operator/Permissions/MacPermit.h"
#include "TarvoCore/Operator/Session/OperatorConditionsReading.h"
#include "TarvoCore/Operator/Steps/OperatorIndicator.h"
#include "TarvoCore/Operator/Acts/OperatorPressGate.h"
#include "TarvoCore/Operator/Acts/TranslatedOriginals.h"
#include "TarvoCore/Operator/Session/OperatorSession.h"
#include "TarvoCore/Operator/Values/OperatorStepOutcome.h"
#include "TarvoCore/Operator/Values/OperatorStepRequest.h"
#include "TarvoCore/Operator/Steps/ScreenCapturing.h"

namespace tarvo {

// The one gate through which an operator step reaches this computer. It admits the step through
// the session, checks the user's press through the step's `OperatorPressGate`, runs the step
// through the ports and answers one outcome;
// it never throws. Before anything it does on the computer after a wait it admits the step
// again, since a stop can land during any wait. Steps go through one at a time, in the order
// they came, however many copies of the executor run them: each holds the turn from before its
// first admission until its outcome. Run on the main loop.
class OperatorExecutor {
public:
    static constexpr std::string_view unknownStepSentence = "This Mac does not know that step, so it did nothing.";
    static constexpr std::string_view notOpenTail = " is not open on this Mac.";
    static constexpr std::string_view noFrontAppSentence = "No app is in front on this Mac.";
    static constexpr std::string_view captureFailedSentence = "The screenshot could not be taken.";
    static constexpr std::string_view screenTextFailedSentence = "The words on screen could not be read.";
    static constexpr std::string_view notThatFolderSentence = "Tarvo does not look in that folder.";
    static constexpr std::string_view searchFailedSentence = "The search of the Mac's files did not finish.";
    static constexpr std::string_view readFailedSentence = "That file could not be read.";
    static constexpr std::string_view sendFailedSentence = "That file could not be brought back.";
    static constexpr std::string_view namesNoAppSentence = "That act names no app.";
    static constexpr std::string_view notInstalledTail = " is not on this Mac.";
    static constexpr std::string_view notOpenedTail = " could not be opened.";
    static constexpr std::string_view stopKeysSentence = "Tarvo never presses its own Stop keys.";
    // "That did not work in " + app + "."
    static std::string actFailedSentence(std::string_view app);

    // A step admitted and past the press check, as a runner gets it.
    struct Admitted {
        std::string runId;
        // The service's id of the step.
        std::string stepId;
        OperatorStepRequest step;
        // Of the element ids every accessibility read of this step carries.
        std::int64_t generation = 0;
        // The user's press for this step: a runner lets a hold pass only through it.
        std::shared_ptr<OperatorPressGate> press;
        std::optional<MacPermit> permit;
    };
    using Runner = std::function<Task<OperatorStepOutcome>(Admitted)>;

    OperatorExecutor(std::shared_ptr<AppListing> apps, std::shared_ptr<ScreenCapturing> screen,
                     std::shared_ptr<AccessibilityReading> accessibility, std::shared_ptr<OperatorIndicator> indicator,
                     std::shared_ptr<OperatorSession> session, std::shared_ptr<OperatorConditionsReading> conditions,
                     std::shared_ptr<FileOperating> files, std::shared_ptr<FileRefTable> refs,
                     std::shared_ptr<Acting> acts, std::shared_ptr<const TranslatedOriginals> translations);

    // One parsed step of a run. `raw` is the step object as it arrived, for the press digest;
    // `pressed` the digest the user's press sent back. With `pressed`, `raw` must parse to
    // `step` and its digest match; a press approves only a step this computer held and only for
    // the question it asked.
    Task<OperatorStepOutcome> run(std::string runId, std::string stepId, OperatorStepRequest step,
                                  std::int64_t generation, std::optional<JSONValue::Object> raw,
                                  std::optional<std::string> pressed, std::optional<MacPermit> permit) const;

    // A copy, sharing the turn with this one, whose admitted steps go to `runner` instead of the
    // executor's own runners: for testing the gate apart from what is behind it.
    OperatorExecutor dispatchingTo(Runner runner) const;

private:
    static Task<OperatorStepOutcome> runInTurn(OperatorExecutor self, std::string runId, std::string stepId,
                                               OperatorStepRequest step, std::int64_t generation,
                                               std::shared_ptr<OperatorPressGate> press,
                                               std::optional<std::string> pressed, std::optional<MacPermit> permit);
    Task<OperatorStepOutcome> runAdmitting(std::string runId, std::string stepId, OperatorStepRequest step,
                                           std::int64_t generation, std::shared_ptr<OperatorPressGate> press,
                                           std::optional<std::string> pressed, std::optional<MacPermit> permit) const;
    // The refusal sentence, or nothing when the step may go on: the conditions and the bar read
    // fresh, and a run no longer live refused before either is read.
    Task<std::optional<std::string>> admission(std::string runId, MacCapabilityClass klass) const;
    Task<OperatorStepOutcome> dispatch(Admitted admitted) const;

    static OperatorSession::HeldQuestion questionOf(MacPermissionPolicy::Hold hold);

    // A file a step names, checked and open; or the outcome that ends the step.
    struct Found {
        FileRefTable::Entry entry;
        CheckedFile file;
    };
    using Finding = std::variant<Found, OperatorStepOutcome>;

    Task<OperatorStepOutcome> listFiles(std::string runId, std::string query, std::int64_t limit,
                                        std::optional<std::string> folder) const;
    OperatorStepOutcome listing(const std::string& runId, const FoundFiles& found, std::int64_t limit) const;
    // Every check of the file a reference names, the open last; `failedSentence` words an open
    // that failed.
    Finding entry(const std::string& runId, const std::string& ref, std::string_view failedSentence) const;
    Task<OperatorStepOutcome> readFile(std::string runId, std::string ref, std::shared_ptr<OperatorPressGate> press,
                                       std::optional<MacPermit> permit) const;
    Task<OperatorStepOutcome> sendFile(std::string runId, std::string stepId, std::string ref,
                                       std::shared_ptr<OperatorPressGate> press, std::optional<MacPermit> permit) const;
    // The question a send of `found` asks now, if any.
    std::optional<OperatorSession::HeldQuestion> sendQuestion(const Found& found,
                                                              const std::optional<MacPermit>& permit) const;

    Task<OperatorStepOutcome> act(std::string runId, OperatorStepRequest step, std::int64_t generation,
                                  std::shared_ptr<OperatorPressGate> press, std::optional<MacPermit> permit) const;
    Task<OperatorStepOutcome> openApp(std::string runId, std::string app, std::int64_t generation,
                                      std::shared_ptr<OperatorPressGate> press, std::optional<MacPermit> permit) const;
    // The last checks, each made again right before the act, and the act on `front`: the
    // admission is the last of them, and nothing is awaited between it and the act.
    Task<OperatorStepOutcome> actInFront(std::string runId, OperatorStepRequest step, std::string app,
                                         RunningApp front, std::int64_t generation,
                                         std::shared_ptr<OperatorPressGate> press) const;
    // The press gate's question about the act (`ActPolicy::hold`), asked on a worker: the first
    // one reads the desktop's catalogues and the languages' dictionaries, seconds of work that no
    // other request waits for. One that cannot be answered holds the act, saying why.
    Task<std::optional<std::string>> judged(OperatorStepRequest step, std::optional<ActTarget> target,
                                            std::optional<std::string> frontBundleId) const;
    // What an act does to `in`; throws when it could not be done. An act under way ends at once
    // when the run stops.
    Task<void> perform(std::string runId, OperatorStepRequest step, RunningApp in) const;
    Task<OperatorStepOutcome> readAfter(std::string kind, RunningApp acted, std::int64_t generation) const;

    Task<OperatorStepOutcome> look(std::string runId, OperatorStepRequest step, std::int64_t generation) const;
    Task<OperatorStepOutcome> capture(std::string runId, std::optional<RunningApp> target) const;
    Task<OperatorStepOutcome> readScreenText(std::string runId, RunningApp target, std::int64_t generation) const;

    std::shared_ptr<AppListing> apps_;
    std::shared_ptr<ScreenCapturing> screen_;
    std::shared_ptr<AccessibilityReading> accessibility_;
    std::shared_ptr<OperatorIndicator> indicator_;
    std::shared_ptr<OperatorSession> session_;
    std::shared_ptr<OperatorConditionsReading> conditions_;
    std::shared_ptr<FileOperating> files_;
    std::shared_ptr<FileRefTable> refs_;
    std::shared_ptr<Acting> acts_;
    // The desktop's translations, which the press gate reads besides a control's own words.
    std::shared_ptr<const TranslatedOriginals> translations_;
    std::shared_ptr<Turnstile> turn_ = Turnstile::make();
    Runner runner_;
};

} // namespace tarvo
