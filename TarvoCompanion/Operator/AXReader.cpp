/*
 * Reads an app's front window through the accessibility process, off the caller's loop. Each
 * attempt runs on the process's shared thread, where the bus is first asked whether it answers. A
 * silent bus, a bus that refuses Tarvo, or a reader that ended becomes an `OperatorPortFailure`
 * carrying a sentence for the user. An empty read of an app that shows window titles is tried
 * again, a pause apart, until the limit passes.
 */
#include "TarvoCompanion/Operator/AXReader.h"

#include <chrono>
#include <string>
#include <utility>

#include "TarvoBase/Clock.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/SleepFor.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"

namespace tarvo {

AXReader::AXReader(std::shared_ptr<AccessibilityProcess> accessibility, std::function<std::optional<bool>()> trusted,
                   std::chrono::nanoseconds walkLimit, std::chrono::nanoseconds windowOnTheBusLimit)
    : accessibility_(std::move(accessibility)), trusted_(std::move(trusted)), walkLimit_(walkLimit),
      windowOnTheBusLimit_(windowOnTheBusLimit) {}

Task<AXSnapshot> AXReader::snapshot(RunningApp of, std::int64_t generation, std::size_t budget) {
    // Named, since `run` takes only an lvalue; it captures the pointer, the function and the
    // arguments by value, for it runs on the worker thread after this frame has moved on.
    auto read = [accessibility = accessibility_, trusted = trusted_, app = of, generation, budget, limit = walkLimit_] {
        const std::optional<bool> answers = trusted();
        if (!answers) throw OperatorPortFailure(std::string(busSilentSentence));
        if (!*answers) throw OperatorPortFailure(std::string(notTrustedSentence));
        try {
            return accessibility->snapshot(app, generation, budget, limit);
        } catch (const AccessibilityProcess::Unanswered&) {
            throw OperatorPortFailure(readerEndedSentence(app.name));
        }
    };
    const Clock& clock = RunLoop::current().clock();
    // With the default 15 s limit and 250 ms pause, the window is asked for about 60 times before
    // the app is said to have none.
    const Clock::Instant givingUp = clock.now() + std::chrono::duration_cast<Clock::Duration>(windowOnTheBusLimit_);
    for (;;) {
        std::optional<AXSnapshot> snapshot = co_await accessibility_->run(read);
        if (snapshot) co_return std::move(*snapshot);
        // An app with no window on the screen has none to wait for.
        if (of.windowTitles.empty() || clock.now() >= givingUp) {
            throw OperatorPortFailure(of.name + std::string(noWindowSentence));
        }
        co_await sleepFor(windowOnTheBusPause);
    }
}

std::string AXReader::readerEndedSentence(std::string_view app) {
    return "Tarvo's accessibility reader ended before it had read " + std::string(app) + ", so nothing was read.";
}

} // namespace tarvo
