#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/X11/XTestInput.h"
#include "TarvoCompanion/Operator/AXReader.h"
#include "TarvoCore/Operator/Acts/Acting.h"

namespace tarvo {

// The hands of the operator on the desktop: presses through the element's own accessibility
// action, and keys, typing and the wheel through XTest. XTest input goes to whatever has the
// keyboard focus, so right before each event the actor makes sure the app it acts on has both the
// active window and the keyboard focus. Typing goes one key at a time: before each, the actor looks
// at the app's focused element and sends nothing unless one was found that is no password field,
// and after each it waits until the app has taken it, so the next look sees where the app put its
// focus on taking it and a stop leaves no typing queued in the app. That look also decides where
// the key before it went: an app may move its focus by a timer of its own while a key is on its
// way, so a key followed by a focus on a password field counts as typed only when the text of the
// field asked for grew by it, and not at all where no field was named or it shows no text. Before
// each key typed, each key pressed and each notch of a scroll it asks whether the run was stopped,
// and ends there. While the user holds a modifier key (on the way to the stop key, say) nothing is
// sent, since it would reach the app as a shortcut: the actor waits for the key to be let go, or
// the stop to come, and gives up after `heldKeysPatience`. Everything that touches the bus or the
// X server runs on the accessibility process's thread, in order. Finding, naming and opening apps
// is the applications' side, handed in.
class MacActor final : public Acting {
public:
    // Asked on the process's thread before every act, in this order.
    struct Checks {
        // The accessibility bus answers: false when the session has none, nothing when the one it
        // names does not answer.
        std::function<std::optional<bool>()> trusted;
        // The X server takes synthetic input.
        std::function<bool()> mayPost;
    };

    static constexpr std::string_view notTrustedSentence = "Accessibility is off for Tarvo, so it cannot click or type.";
    static constexpr std::string_view busSilentSentence =
        "The accessibility bus does not answer, so Tarvo cannot click or type.";
    static constexpr std::string_view cannotPostSentence =
        "Tarvo needs to be restarted on the Mac before it can click or type.";
    static constexpr std::string_view unknownKeySentence = "Tarvo does not know that key, so it pressed nothing.";
    static constexpr std::string_view scrollNotMadeSentence = "The scroll could not be made.";
    // Nothing reached the app: the control would not take the press, or is disabled.
    static std::string wouldNotPressSentence(std::string_view app);
    static std::string disabledSentence(std::string_view app);
    // The press was asked of the app, which did not answer: it may yet carry it out.
    static std::string mayHavePressedSentence(std::string_view app);
    static std::string noWindowToScrollSentence(std::string_view app);
    static std::string stoppedTypingSentence(std::string_view app);
    // The user stopped the run part way through an act: how much of it was done.
    static std::string stoppedTypingPartWaySentence(std::size_t typed, std::size_t of);
    static std::string stoppedScrollingPartWaySentence(int made, int of);
    static std::string keysHeldPartWaySentence(std::size_t typed, std::size_t of);
    static constexpr std::string_view keysHeldSentence =
        "A key was held down on the keyboard all along, so Tarvo did not go on.";
    // The X server went away under an act: before anything went, and part way through typing.
    static constexpr std::string_view displayGoneSentence = "The display went away, so nothing was done.";
    static std::string displayGonePartWaySentence(std::size_t typed, std::size_t of);
    static std::string displayGoneScrollingPartWaySentence(int made, int of);
    // The app's focused element could not be found, so nobody can say it is no password field.
    static std::string focusUnknownSentence(std::string_view app);
    // Looked at again before a key, the focus was on a password field, or could not be looked at,
    // after some of the text went.
    static std::string focusOnSecretPartWaySentence(std::size_t typed, std::size_t of);
    // The focus was on a password field after keys that are not known to have reached the field
    // typed into: `typed` are, of the `sent`.
    static std::string focusOnSecretMayHaveSentence(std::size_t typed, std::size_t sent, std::size_t of);
    // The focus was on a password field after a key that moves a form on, `key` ("a Tab", "a line
    // end"), the last of the `typed`.
    static std::string focusMovedOnSentence(std::string_view key, std::size_t typed, std::size_t of);
    static std::string focusUnknownPartWaySentence(std::size_t typed, std::size_t of);

    static constexpr std::chrono::milliseconds focusWait{50};
    // How often, and how far apart, the focus is looked for before a key when no element has it.
    static constexpr int focusLooks = 10;
    static constexpr std::chrono::milliseconds focusLookPause{20};
    static constexpr std::chrono::milliseconds chunkPause{10};
    // The longest an act waits for the app to take a key or a notch before it goes on; a key
    // typed that the app has not taken by then ends the typing, since the app may yet move its
    // focus on taking it. A busy computer can keep an app from answering for a second or more.
    static constexpr std::chrono::milliseconds takenLimit{5000};
    static constexpr std::chrono::milliseconds heldKeysWait{50};
    static constexpr std::chrono::seconds heldKeysPatience{10};
    static constexpr std::chrono::milliseconds settleTime{400};
    // Before the spare keys typing mapped are given back: the app looks a key up in the
    // keymap of the moment it reads the key's event, not of the moment it was sent.
    static constexpr std::chrono::milliseconds spareRestoreDelay{500};
    static constexpr int linesPerAmount = 10;
    // Wheel clicks per line: one amount moves a list by about ten rows.
    static constexpr double clicksPerLine = 0.5;

    // The wheel a scroll turns: its button (4 up, 5 down, 6 left, 7 right) and lines.
    struct Wheel {
        unsigned button = 0;
        int lines = 0;
        bool operator==(const Wheel&) const = default;
    };
    // "up" turns the vertical wheel by +lines, "down" by -lines, "left" the horizontal one by
    // +lines and any other direction by -lines; the amount counts from 1 to 10.
    static Wheel wheel(std::string_view direction, std::int64_t amount);

    MacActor(std::shared_ptr<AccessibilityProcess> accessibility, Checks checks,
             std::shared_ptr<XTestInput> input, std::shared_ptr<Acting> applications);

    Task<std::optional<RunningApp>> front() override;
    Task<std::optional<ResolvedApp>> resolve(std::string app) override;
    Task<RunningApp> open(std::string app) override;
    Task<std::optional<ActTarget>> describe(std::string element, RunningApp in) override;
    Task<void> press(std::string element, RunningApp in) override;
    Task<void> type(std::string text, std::optional<std::string> into, RunningApp in, Stopped stopped) override;
    Task<void> key(std::string key, std::vector<std::string> modifiers, RunningApp in, Stopped stopped) override;
    Task<void> scroll(std::string direction, std::int64_t amount, RunningApp in, Stopped stopped) override;
    Task<void> settle() override;

private:
    // Throws the sentence of the first check that fails.
    Task<void> checked();
    // The field typing was asked for, and the characters its text held before the first key.
    struct TypedField {
        std::optional<std::string> id;
        std::optional<std::int64_t> before;
    };
    Task<void> typeLines(std::string text, TypedField field, RunningApp in, Stopped stopped);
    // One character, or the return key when there is none, once the focus was looked at; false
    // while a modifier key is held and nothing went.
    // `lastMovingOn` names the key sent before when it moves a form on.
    Task<bool> sendKey(std::optional<char32_t> character, TypedField field, RunningApp in, std::size_t typed,
                       std::size_t total, std::optional<std::string_view> lastMovingOn);
    // Throws when, after the last key, the focus is on a password field and that key is not
    // known to have reached the field; a last key that moves a form on is no doubt.
    Task<void> lookAfterLastKey(TypedField field, RunningApp in, std::size_t typed,
                                std::optional<std::string_view> lastMovingOn);
    // Waits `heldKeysWait` while a modifier key is held; false once it has been held for the
    // patience since `since`.
    static Task<bool> waitForHeldKeys(std::chrono::steady_clock::time_point since);
    Task<void> restoreSpares();

    std::shared_ptr<AccessibilityProcess> accessibility_;
    Checks checks_;
    std::shared_ptr<XTestInput> input_;
    std::shared_ptr<Acting> applications_;
};

} // namespace tarvo
