#include "TarvoCompanion/Operator/AXReader.h"

#include <chrono>
#include <string>
#include <utility>

#include "TarvoCore/Operator/Values/OperatorPortFailure.h"

namespace tarvo {

AXReader::AXReader(std::shared_ptr<AccessibilityProcess> accessibility, std::function<std::optional<bool>()> trusted,
                   std::chrono::nanoseconds walkLimit)
    : accessibility_(std::move(accessibility)), trusted_(std::move(trusted)), walkLimit_(walkLimit) {}

Task<AXSnapshot> AXReader::snapshot(RunningApp of, std::int64_t generation, std::size_t budget) {
    auto read = [accessibility = accessibility_, trusted = trusted_, app = std::move(of), generation, budget,
                 limit = walkLimit_] {
        const std::optional<bool> answers = trusted();
        if (!answers) throw OperatorPortFailure(std::string(busSilentSentence));
        if (!*answers) throw OperatorPortFailure(std::string(notTrustedSentence));
        std::optional<AXSnapshot> snapshot;
        try {
            snapshot = accessibility->snapshot(app, generation, budget, limit);
        } catch (const AccessibilityProcess::Unanswered&) {
            throw OperatorPortFailure(readerEndedSentence(app.name));
        }
        if (!snapshot) throw OperatorPortFailure(app.name + std::string(noWindowSentence));
        return std::move(*snapshot);
    };
    co_return co_await accessibility_->run(read);
}

std::string AXReader::readerEndedSentence(std::string_view app) {
    return "Tarvo's accessibility reader ended before it had read " + std::string(app) + ", so nothing was read.";
}

} // namespace tarvo
