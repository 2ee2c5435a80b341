#include "TarvoCompanion/Operator/MacActor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include <X11/keysym.h>

#include "Platform/X11/XTestKeys.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/SleepFor.h"
#include "TarvoCompanion/Operator/TypedText.h"
#include "TarvoCore/Operator/Acts/ActPolicy.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"
#include "TarvoCore/Operator/Session/OperatorSession.h"

namespace tarvo {
namespace {

// One thing typing sends: the return key between lines, or a chunk of a line.
struct TypingStep {
    bool returnKey = false;
    std::u32string chunk;
};

// The characters typing sends: a return key counts as the line end it stands for.
std::size_t charactersOf(const std::vector<TypingStep>& steps) {
    std::size_t count = 0;
    for (const TypingStep& step : steps) count += step.returnKey ? 1 : step.chunk.size();
    return count;
}

// Throws the stop's sentence when the run was stopped: the step did not run when nothing was
// done yet.
void endIfStopped(const Acting::Stopped& stopped, const std::function<std::string()>& partWay, bool anyDone) {
    if (!stopped || !stopped()) return;
    throw OperatorPortFailure(anyDone ? partWay() : std::string(OperatorSession::stoppedSentence));
}

// The keys may go: the app's focus was found, and it is no password field. An element of an
// older read, a focus that could not be found or looked at, types nothing either; once some of
// the text went, the answer says how much.
void refuseUnlessReady(std::optional<AccessibilityProcess::Focus> focus, const RunningApp& in, std::size_t typed,
                       std::size_t total) {
    using Focus = AccessibilityProcess::Focus;
    if (focus == Focus::ready) return;
    if (focus == Focus::missing) throw OperatorPortFailure(ActPolicy::staleControlSentence(in.name));
    if (focus == Focus::secret) {
        throw OperatorPortFailure(typed == 0 ? std::string(ActPolicy::neverTypeSecretSentence)
                                             : MacActor::focusOnSecretPartWaySentence(typed, total));
    }
    if (typed > 0) throw OperatorPortFailure(MacActor::focusUnknownPartWaySentence(typed, total));
    throw OperatorPortFailure(focus ? MacActor::focusUnknownSentence(in.name) : std::string(MacActor::notTrustedSentence));
}

// An app tells the bus where its focus went in a moment of its own (GTK once it is idle), and
// until then names no element focused: a focus found nowhere is looked for again a few times
// before it counts as unknown. Runs on the process's thread.
std::optional<AccessibilityProcess::Focus> settledFocus(AccessibilityProcess& accessibility, std::int32_t pid) {
    std::optional<AccessibilityProcess::Focus> focus = accessibility.focusForTyping(std::nullopt, pid);
    for (int look = 1; focus == AccessibilityProcess::Focus::unknown && look < MacActor::focusLooks; ++look) {
        std::this_thread::sleep_for(MacActor::focusLookPause);
        focus = accessibility.focusForTyping(std::nullopt, pid);
    }
    return focus;
}

// Of the `typed` keys sent, those known to have reached the field asked for once the focus was
// found on a password field after them: as many as its text grew by, where it shows its text;
// else all but the last, which may have followed the focus. Runs on the process's thread.
std::size_t keysInField(AccessibilityProcess& accessibility, const std::optional<std::string>& id,
                        std::optional<std::int64_t> before, std::int32_t pid, std::size_t typed) {
    const std::optional<std::int64_t> now = id && before ? accessibility.characterCount(*id, pid) : std::nullopt;
    if (!now) return typed - 1;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(*now - *before, 0, static_cast<std::int64_t>(typed)));
}

// A key that moves a form on rather than writes into a field: a Tab, and the return key a line end
// is typed as. Its name for the answer.
std::optional<std::string_view> movingOnKey(std::optional<char32_t> character) {
    if (!character) return "a line end";
    if (*character == U'\t') return "a Tab";
    return std::nullopt;
}

// The answer once the focus is found on a password field after `typed` keys went, each only once
// the focus was found on no password field. A Tab or a line end writes nothing, so the field's
// growth cannot vouch for it: it is the form moving on. A character after which the focus is
// there may have followed it, unless the field shows it arrived. Runs on the process's thread.
std::string secretAfter(AccessibilityProcess& accessibility, const std::optional<std::string>& id,
                        std::optional<std::int64_t> before, std::int32_t pid, std::size_t typed, std::size_t total,
                        std::optional<std::string_view> lastMovingOn) {
    if (lastMovingOn) return MacActor::focusMovedOnSentence(*lastMovingOn, typed, total);
    const std::size_t known = keysInField(accessibility, id, before, pid, typed);
    return known == typed ? MacActor::focusOnSecretPartWaySentence(typed, total)
                          : MacActor::focusOnSecretMayHaveSentence(known, typed, total);
}

std::vector<TypingStep> typingSteps(std::string_view text) {
    std::vector<TypingStep> steps;
    const std::vector<std::string> lines = TypedText::lines(text);
    for (std::size_t line = 0; line < lines.size(); ++line) {
        if (line > 0) steps.push_back(TypingStep{true, {}});
        for (std::u32string& chunk : TypedText::chunks(lines[line])) steps.push_back(TypingStep{false, std::move(chunk)});
    }
    return steps;
}

} // namespace

std::string MacActor::wouldNotPressSentence(std::string_view app) {
    return "That control in " + std::string(app) + " would not press.";
}

std::string MacActor::disabledSentence(std::string_view app) {
    return "That control in " + std::string(app) + " is disabled, so nothing was pressed.";
}

std::string MacActor::mayHavePressedSentence(std::string_view app) {
    return std::string(app) + " did not answer the press in time, so that control may have been pressed. Read " +
           std::string(app) + " again before pressing it again.";
}

std::string MacActor::noWindowToScrollSentence(std::string_view app) {
    return std::string(app) + " has no window to scroll.";
}

std::string MacActor::stoppedTypingSentence(std::string_view app) {
    return std::string(app) + " is not in front any more, so Tarvo stopped typing part way.";
}

std::string MacActor::stoppedTypingPartWaySentence(std::size_t typed, std::size_t of) {
    return "You stopped Tarvo on the Mac part way: it typed " + std::to_string(typed) + " of the " +
           std::to_string(of) + " characters, and no more.";
}

std::string MacActor::keysHeldPartWaySentence(std::size_t typed, std::size_t of) {
    return "A key was held down on the keyboard all along, so Tarvo stopped part way: it typed " + std::to_string(typed) +
           " of the " + std::to_string(of) + " characters, and no more.";
}

std::string MacActor::focusOnSecretPartWaySentence(std::size_t typed, std::size_t of) {
    return "The focus moved to a password field, so Tarvo stopped part way: it typed " + std::to_string(typed) +
           " of the " + std::to_string(of) + " characters, and no more.";
}

std::string MacActor::focusOnSecretMayHaveSentence(std::size_t typed, std::size_t sent, std::size_t of) {
    const std::size_t doubt = sent - typed;
    return "The focus moved to a password field, so Tarvo stopped part way: it typed " + std::to_string(typed) +
           " of the " + std::to_string(of) + " characters, and the " + (doubt == 1 ? "one" : std::to_string(doubt)) +
           " after them may have gone into the password field.";
}

std::string MacActor::focusMovedOnSentence(std::string_view key, std::size_t typed, std::size_t of) {
    return "Tarvo typed " + std::to_string(typed) + " of the " + std::to_string(of) + " characters, the last of them " +
           std::string(key) + ", and then the focus moved to a password field, so it typed no more.";
}

std::string MacActor::focusUnknownSentence(std::string_view app) {
    return "Tarvo cannot tell where the keys would go in " + std::string(app) + ", so it typed nothing.";
}

std::string MacActor::focusUnknownPartWaySentence(std::size_t typed, std::size_t of) {
    return "Tarvo could no longer tell where the keys would go, so it stopped part way: it typed " +
           std::to_string(typed) + " of the " + std::to_string(of) + " characters, and no more.";
}

std::string MacActor::displayGonePartWaySentence(std::size_t typed, std::size_t of) {
    return "The display went away, so Tarvo stopped part way: it typed " + std::to_string(typed) + " of the " +
           std::to_string(of) + " characters, and no more.";
}

std::string MacActor::displayGoneScrollingPartWaySentence(int made, int of) {
    return "The display went away, so Tarvo stopped part way: it scrolled " + std::to_string(made) + " of the " +
           std::to_string(of) + " wheel clicks, and no more.";
}

std::string MacActor::stoppedScrollingPartWaySentence(int made, int of) {
    return "You stopped Tarvo on the Mac part way: it scrolled " + std::to_string(made) + " of the " +
           std::to_string(of) + " wheel clicks, and no more.";
}

MacActor::Wheel MacActor::wheel(std::string_view direction, std::int64_t amount) {
    const int lines = linesPerAmount * static_cast<int>(std::clamp<std::int64_t>(amount, 1, 10));
    if (direction == "up") return {4, lines};
    if (direction == "down") return {5, lines};
    if (direction == "left") return {6, lines};
    return {7, lines};
}

MacActor::MacActor(std::shared_ptr<AccessibilityProcess> accessibility, Checks checks,
                   std::shared_ptr<XTestInput> input, std::shared_ptr<Acting> applications)
    : accessibility_(std::move(accessibility)), checks_(std::move(checks)),
      input_(std::move(input)), applications_(std::move(applications)) {}

Task<std::optional<RunningApp>> MacActor::front() { co_return co_await applications_->front(); }

Task<std::optional<Acting::ResolvedApp>> MacActor::resolve(std::string app) {
    co_return co_await applications_->resolve(std::move(app));
}

Task<RunningApp> MacActor::open(std::string app) { co_return co_await applications_->open(std::move(app)); }

Task<void> MacActor::checked() {
    auto check = [checks = checks_, input = input_]() -> std::optional<std::string> {
        // A server that came back since the last act is the one this act goes to.
        input->reconnect();
        if (input->displayGone()) return std::string(displayGoneSentence);
        const std::optional<bool> trusted = checks.trusted();
        if (!trusted) return std::string(busSilentSentence);
        if (!*trusted) return std::string(notTrustedSentence);
        if (!checks.mayPost()) return std::string(cannotPostSentence);
        return std::nullopt;
    };
    const std::optional<std::string> refusal = co_await accessibility_->run(check);
    if (refusal) throw OperatorPortFailure(*refusal);
}

Task<std::optional<ActTarget>> MacActor::describe(std::string element, RunningApp in) {
    auto read = [accessibility = accessibility_, element, pid = in.pid] { return accessibility->describe(element, pid); };
    std::optional<ActTarget> described = co_await accessibility_->run(read);
    if (described && described->dialogText && described->windowTitle) {
        auto owners = [input = input_, pid = in.pid, title = *described->windowTitle] {
            return input->dialogOwners(pid, title);
        };
        described->dialogOwner = co_await accessibility_->run(owners);
    }
    co_return described;
}

Task<void> MacActor::press(std::string element, RunningApp in) {
    co_await checked();
    auto act = [accessibility = accessibility_, element, pid = in.pid] { return accessibility->press(element, pid); };
    const AccessibilityProcess::Press pressed = co_await accessibility_->run(act);
    switch (pressed) {
    case AccessibilityProcess::Press::pressed: co_return;
    case AccessibilityProcess::Press::missing: throw OperatorPortFailure(ActPolicy::staleControlSentence(in.name));
    case AccessibilityProcess::Press::disabled: throw OperatorPortFailure(disabledSentence(in.name));
    case AccessibilityProcess::Press::unknown: throw OperatorPortFailure(mayHavePressedSentence(in.name));
    case AccessibilityProcess::Press::refused: break;
    }
    throw OperatorPortFailure(wouldNotPressSentence(in.name));
}

// A password field is refused when it is the element given, and whenever it has the focus as a
// key is about to go: an app may hand its focus on as the element is focused, or as it takes a key.
Task<void> MacActor::type(std::string text, std::optional<std::string> into, RunningApp in, Stopped stopped) {
    co_await checked();
    auto focus = [accessibility = accessibility_, into, pid = in.pid] { return accessibility->focusForTyping(into, pid); };
    const auto before = co_await accessibility_->run(focus);
    // An app that is not in front has no focused element: the first key's own look, after it
    // found the keys would not reach the app, says so.
    if (before != AccessibilityProcess::Focus::unknown) refuseUnlessReady(before, in, 0, 0);
    TypedField field{into, std::nullopt};
    if (into) {
        auto count = [accessibility = accessibility_, id = *into, pid = in.pid] {
            return accessibility->characterCount(id, pid);
        };
        field.before = co_await accessibility_->run(count);
    }
    auto settling = sleepFor(focusWait);
    co_await settling;

    std::exception_ptr failed;
    try {
        co_await typeLines(std::move(text), std::move(field), in, std::move(stopped));
    } catch (...) {
        failed = std::current_exception();
    }
    co_await restoreSpares();
    if (failed) std::rethrow_exception(failed);
}

Task<bool> MacActor::waitForHeldKeys(std::chrono::steady_clock::time_point since) {
    if (RunLoop::current().clock().now() - since > heldKeysPatience) co_return false;
    auto wait = sleepFor(heldKeysWait);
    co_await wait;
    co_return true;
}

// One key at a time, each sent only once the focus was looked at after the app took the one
// before: an app that hands its focus on as it takes a key (a field that is full, say) has done
// so by the next look, so no key follows the focus into a password field. A timer of the app's
// own can still hand it on while a key is on its way; that look finds it, and the key is counted
// only where the field shows it arrived.
Task<void> MacActor::typeLines(std::string text, TypedField field, RunningApp in, Stopped stopped) {
    const std::vector<TypingStep> steps = typingSteps(text);
    const std::size_t total = charactersOf(steps);
    std::size_t typed = 0;
    std::optional<std::string_view> lastMovingOn;
    std::optional<std::chrono::steady_clock::time_point> heldSince;
    for (const TypingStep& step : steps) {
        const std::size_t keys = step.returnKey ? 1 : step.chunk.size();
        for (std::size_t next = 0; next < keys;) {
            endIfStopped(stopped, [&] { return stoppedTypingPartWaySentence(typed, total); }, typed > 0);
            const std::optional<char32_t> character =
                step.returnKey ? std::nullopt : std::optional<char32_t>(step.chunk[next]);
            const bool went = co_await sendKey(character, field, in, typed, total, lastMovingOn);
            if (went) {
                ++typed;
                lastMovingOn = movingOnKey(character);
                ++next;
                heldSince.reset();
                continue;
            }
            // A modifier key is held: what is left waits for it to be let go, or for the stop.
            if (!heldSince) heldSince = RunLoop::current().clock().now();
            const bool waiting = co_await waitForHeldKeys(*heldSince);
            if (!waiting) throw OperatorPortFailure(keysHeldPartWaySentence(typed, total));
        }
        auto pause = sleepFor(chunkPause);
        co_await pause;
    }
    if (typed > 0) co_await lookAfterLastKey(std::move(field), std::move(in), typed, lastMovingOn);
}

Task<void> MacActor::lookAfterLastKey(TypedField field, RunningApp in, std::size_t typed,
                                      std::optional<std::string_view> lastMovingOn) {
    auto look = [accessibility = accessibility_, field, pid = in.pid, typed,
                 lastMovingOn]() -> std::optional<std::string> {
        // A text whose last key moved the form on went whole.
        if (lastMovingOn) return std::nullopt;
        if (accessibility->focusForTyping(std::nullopt, pid) != AccessibilityProcess::Focus::secret) return std::nullopt;
        const std::size_t known = keysInField(*accessibility, field.id, field.before, pid, typed);
        if (known == typed) return std::nullopt;
        return focusOnSecretMayHaveSentence(known, typed, typed);
    };
    const std::optional<std::string> doubt = co_await accessibility_->run(look);
    if (doubt) throw OperatorPortFailure(*doubt);
}

Task<bool> MacActor::sendKey(std::optional<char32_t> character, TypedField field, RunningApp in, std::size_t typed,
                             std::size_t total, std::optional<std::string_view> lastMovingOn) {
    auto send = [input = input_, accessibility = accessibility_, field, in, character, typed, total,
                 lastMovingOn]() -> std::optional<bool> {
        if (!input->keysReach(in.pid)) {
            if (!input->displayGone()) return std::nullopt;
            throw OperatorPortFailure(typed > 0 ? displayGonePartWaySentence(typed, total)
                                                : std::string(displayGoneSentence));
        }
        const std::optional<AccessibilityProcess::Focus> focus = settledFocus(*accessibility, in.pid);
        if (focus == AccessibilityProcess::Focus::secret && typed > 0) {
            throw OperatorPortFailure(secretAfter(*accessibility, field.id, field.before, in.pid, typed, total, lastMovingOn));
        }
        refuseUnlessReady(focus, in, typed, total);
        const bool went = character ? input->type(std::u32string(1, *character)) == 1 : input->key(XK_Return, {});
        // An app that has not taken the key by the next look may still move its focus on taking it.
        if (went && !input->waitUntilTaken(takenLimit) && input->keysReach(in.pid)) {
            throw OperatorPortFailure(focusUnknownPartWaySentence(typed + 1, total));
        }
        return went;
    };
    const std::optional<bool> went = co_await accessibility_->run(send);
    if (!went) throw OperatorPortFailure(typed > 0 ? stoppedTypingSentence(in.name) : ActPolicy::notInFrontSentence(in.name));
    co_return *went;
}

Task<void> MacActor::restoreSpares() {
    auto mapped = [input = input_] { return input->sparesMapped(); };
    const bool any = co_await accessibility_->run(mapped);
    if (!any) co_return;
    auto delay = sleepFor(spareRestoreDelay);
    co_await delay;
    auto restore = [input = input_] { input->restoreSpares(); };
    co_await accessibility_->run(restore);
}

Task<void> MacActor::key(std::string key, std::vector<std::string> modifiers, RunningApp in, Stopped stopped) {
    co_await checked();
    const auto symbol = XTestKeys::keysym(key);
    if (!symbol) throw OperatorPortFailure(std::string(unknownKeySentence));
    const auto since = RunLoop::current().clock().now();
    while (true) {
        endIfStopped(stopped, [] { return std::string(); }, false);
        auto press = [input = input_, pid = in.pid, symbol = *symbol,
                      held = XTestKeys::modifiers(modifiers)]() -> std::optional<bool> {
            if (!input->keysReach(pid)) {
                if (input->displayGone()) throw OperatorPortFailure(std::string(displayGoneSentence));
                return std::nullopt;
            }
            return input->key(symbol, held);
        };
        const std::optional<bool> pressed = co_await accessibility_->run(press);
        if (!pressed) throw OperatorPortFailure(ActPolicy::notInFrontSentence(in.name));
        if (*pressed) co_return;
        const bool waiting = co_await waitForHeldKeys(since);
        if (!waiting) throw OperatorPortFailure(std::string(keysHeldSentence));
    }
}

Task<void> MacActor::scroll(std::string direction, std::int64_t amount, RunningApp in, Stopped stopped) {
    co_await checked();
    auto aim = [accessibility = accessibility_, pid = in.pid] { return accessibility->windowCentre(pid); };
    const std::optional<Point> centre = co_await accessibility_->run(aim);
    if (!centre) throw OperatorPortFailure(noWindowToScrollSentence(in.name));
    const Wheel turning = wheel(direction, amount);
    const int clicks = std::max(1, static_cast<int>(std::lround(turning.lines * clicksPerLine)));
    // One notch at a time, so that a stop between two of them ends the scroll there.
    // A wheel turned with Control held zooms instead: a notch waits for held keys as a key does.
    std::optional<std::chrono::steady_clock::time_point> heldSince;
    for (int made = 0; made < clicks;) {
        endIfStopped(stopped, [&] { return stoppedScrollingPartWaySentence(made, clicks); }, made > 0);
        auto notch = [input = input_, pid = in.pid, x = static_cast<int>(centre->x), y = static_cast<int>(centre->y),
                      button = turning.button, made, clicks]() -> std::optional<std::string> {
            if (!input->keysReach(pid)) {
                if (!input->displayGone()) return std::string();
                return made > 0 ? displayGoneScrollingPartWaySentence(made, clicks) : std::string(displayGoneSentence);
            }
            if (input->modifiersHeld()) return std::string(keysHeldSentence);
            if (!input->scroll(x, y, button, 1)) return std::string(scrollNotMadeSentence);
            input->waitUntilTaken(takenLimit);
            return std::nullopt;
        };
        const std::optional<std::string> refusal = co_await accessibility_->run(notch);
        if (refusal == keysHeldSentence) {
            if (!heldSince) heldSince = RunLoop::current().clock().now();
            const bool waiting = co_await waitForHeldKeys(*heldSince);
            if (!waiting) throw OperatorPortFailure(std::string(keysHeldSentence));
            continue;
        }
        if (refusal) throw OperatorPortFailure(refusal->empty() ? ActPolicy::notInFrontSentence(in.name) : *refusal);
        heldSince.reset();
        ++made;
    }
}

Task<void> MacActor::settle() {
    auto wait = sleepFor(settleTime);
    co_await wait;
}

} // namespace tarvo
