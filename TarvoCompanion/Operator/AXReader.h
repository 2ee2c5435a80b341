#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TarvoCompanion/Operator/AccessibilityProcess.h"
#include "TarvoCore/Operator/Accessibility/AccessibilityReading.h"

namespace tarvo {

// The front window of an app read over the accessibility bus, in the accessibility process: the
// tree walked within the walk's limits, serialised with element ids, and the live element of
// each id kept there for the actor. A read that fails keeps the app's earlier ids.
class AXReader final : public AccessibilityReading {
public:
    static constexpr int maxDepth = 14;
    static constexpr int maxNodes = 2000;
    // The most bytes of words a walk keeps: however many nodes a window has and however long
    // their labels, the text shown holds only the snapshot's budget, and each word is kept no
    // longer than that budget.
    static constexpr std::size_t walkBytes = std::size_t{1} << 20;
    // The longest name or description a read keeps whole: a control's label, however long, takes
    // no more of the budget than this, and the controls after it are read too.
    static constexpr std::size_t nameUnits = 500;
    // The longest a walk takes, give or take one call's time-out: a window too large or an app
    // too slow for it is read as far as it went, and the snapshot says it is not all there.
    static constexpr std::chrono::seconds walkTime{5};
    // A toolkit puts an app's window on the bus once its own loop gets to it, which a busy
    // computer can hold back for seconds after the window shows: an app with a window on the
    // screen is read again, a pause apart, for this long before it is said to have none.
    static constexpr std::chrono::seconds windowOnTheBusTime{15};
    static constexpr std::chrono::milliseconds windowOnTheBusPause{250};
    static constexpr std::string_view notTrustedSentence =
        "Accessibility is off for Tarvo, so it cannot read the screen.";
    static constexpr std::string_view busSilentSentence =
        "The accessibility bus does not answer, so Tarvo cannot read the screen.";
    static constexpr std::string_view noWindowSentence = " has no window Tarvo can read.";
    // The reader's process ended part way (it crashed, was killed, or took too long and was
    // ended): the window was not read, whatever it holds.
    static std::string readerEndedSentence(std::string_view app);

    // `trusted` tells whether the accessibility bus answers (false when the session has none,
    // nothing when the one it names does not answer); it is asked on the process's thread. The
    // pauses are the run loop's.
    AXReader(std::shared_ptr<AccessibilityProcess> accessibility, std::function<std::optional<bool>()> trusted,
             std::chrono::nanoseconds walkLimit = walkTime,
             std::chrono::nanoseconds windowOnTheBusLimit = windowOnTheBusTime);

    Task<AXSnapshot> snapshot(RunningApp of, std::int64_t generation, std::size_t budget) override;

private:
    std::shared_ptr<AccessibilityProcess> accessibility_;
    std::function<std::optional<bool>()> trusted_;
    std::chrono::nanoseconds walkLimit_;
    std::chrono::nanoseconds windowOnTheBusLimit_;
};

} // namespace tarvo
