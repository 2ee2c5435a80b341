#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "Platform/X11/EwmhWorkspace.h"
#include "Support/CapturedPlainLog.h"
#include "Support/RunningProgram.h"
#include "Support/X11Keymap.h"
#include "Support/X11TestWindow.h"
#include "TarvoCompanion/Operator/OperatedAppTest.h"
#include "TarvoCompanion/Operator/TypedText.h"

namespace tarvo {
namespace {

using testing::OperatedAppTest;
using testing::RunningProgram;
using testing::X11TestWindow;
using testing::keymapOf;

constexpr auto frontLimit = std::chrono::seconds(20);

// Whether the window manager names a window of process `pid` active, within the limit.
bool becomesFront(std::int32_t pid) {
    XTestInput probe(X11Display::open());
    const auto deadline = std::chrono::steady_clock::now() + frontLimit;
    while (probe.frontPid() != pid && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return probe.frontPid() == pid;
}

// The window of process `pid` the window manager keeps.
std::optional<Window> windowOf(X11Display& display, std::int32_t pid) {
    for (const EwmhWorkspace::Client& client : EwmhWorkspace::read(display).clients) {
        if (client.pid == pid) return client.window;
    }
    return std::nullopt;
}

// Records how an act ended: "done", or the sentence it failed with.
Task<void> recordOutcome(Task<void> act, std::optional<std::string>* ended) {
    try {
        co_await std::move(act);
        *ended = "done";
    } catch (const OperatorPortFailure& failure) {
        *ended = failure.sentence;
    }
}

// The user's finger on Control, from its making until let go, on a connection of its own.
class HeldControl {
public:
    explicit HeldControl(const std::string& display) : fingers_(X11Display::open(display)) {
        if (!fingers_) throw std::runtime_error("cannot reach the test display " + display);
        press(True);
    }
    ~HeldControl() { letGo(); }
    HeldControl(const HeldControl&) = delete;
    HeldControl& operator=(const HeldControl&) = delete;

    void letGo() {
        if (std::exchange(held_, false)) press(False);
    }

private:
    void press(Bool down) {
        Display* display = fingers_->get();
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_L), down, 0);
        XSync(display, False);
    }

    std::shared_ptr<X11Display> fingers_;
    bool held_ = true;
};

class MacActorDesktopTests : public OperatedAppTest {
protected:
    // A key only the app's window takes, so that once its line is out, every input sent before
    // it has reached the app too: X delivers input in order.
    void sendMarker() {
        ASSERT_EQ(outcome([&] { return actor->key("m", {"command"}, operated, nullptr); }), "done");
        ASSERT_TRUE(app().waitFor("key control+m\n")) << app().output();
    }

    // Another app's window is made the active one.
    std::unique_ptr<RunningProgram> otherInFront() {
        auto other = std::make_unique<RunningProgram>(TARVO_OPERATED_APP, std::vector<std::string>{"--title", "Other"},
                                                      std::map<std::string, std::string>{});
        EXPECT_TRUE(other->waitFor("ready ")) << other->output();
        EXPECT_TRUE(becomesFront(other->pid()));
        return other;
    }
};

TEST_F(MacActorDesktopTests, APressOfAnIdOfTheLatestReadRunsTheButtonAndAnEarlierIdPressesNothing) {
    const std::string earlier = idOf(firstRead(1), "AXButton", "Send");
    const std::string latest = idOf(read(2), "AXButton", "Send");
    EXPECT_EQ(outcome([&] { return actor->press(earlier, operated); }),
              "That control is from an older read of Operated, so nothing was pressed. Read it again first.");
    ASSERT_EQ(outcome([&] { return actor->press(latest, operated); }), "done");
    ASSERT_TRUE(app().waitFor("pressed Send\n")) << app().output();
    sendMarker();
    EXPECT_EQ(app().output().find("pressed Send"), app().output().rfind("pressed Send")) << app().output();

    const auto described = runUntilDone(loop, actor->describe(latest, operated));
    ASSERT_TRUE(described);
    EXPECT_EQ(described->role, "AXButton");
    EXPECT_EQ(described->title, "Send");
    EXPECT_EQ(described->windowTitle, "Operated");
    EXPECT_EQ(described->enabled, true);
    EXPECT_EQ(described->dialogText, std::nullopt);
    EXPECT_EQ(runUntilDone(loop, actor->describe(earlier, operated)), std::nullopt);
}

TEST_F(MacActorDesktopTests, TypedTextArrivesExactlyWithItsLineEndsAsReturnKeys) {
    const std::string notes = idOf(firstRead(), "AXTextArea", "Notes");
    ASSERT_EQ(outcome([&] { return actor->type("héllo 😀 日本\r\nzwei\rdrei", notes, operated, nullptr); }), "done");
    EXPECT_TRUE(app().waitFor("text héllo 😀 日本\\nzwei\\ndrei\n")) << app().output();
}

TEST_F(MacActorDesktopTests, AnEmojiAcrossAChunkEndArrivesWhole) {
    const std::string message = idOf(firstRead(), "AXTextField", "Message");
    // 19 units, the emoji's two, then 24 more: chunks of 19, 20 and 6.
    const std::string text = std::string(19, 'a') + "😀" + std::string(24, 'b');
    ASSERT_EQ(outcome([&] { return actor->type(text, message, operated, nullptr); }), "done");
    EXPECT_TRUE(app().waitFor("entry " + text + "\n")) << app().output();
}

TEST_F(MacActorDesktopTests, EmptyTextFocusesTheElementAndTypesNothing) {
    const std::string message = idOf(firstRead(), "AXTextField", "Message");
    ASSERT_EQ(outcome([&] { return actor->type("", message, operated, nullptr); }), "done");
    // Typed without an element, the text goes where the focus now is.
    ASSERT_EQ(outcome([&] { return actor->type("x", std::nullopt, operated, nullptr); }), "done");
    EXPECT_TRUE(app().waitFor("entry x\n")) << app().output();
    EXPECT_EQ(app().output().find("entry \n"), std::string::npos) << app().output();
}

TEST_F(MacActorDesktopTests, AFieldThatTurnedIntoAPasswordFieldIsNeverTypedInto) {
    const AXSnapshot snapshot = firstRead();
    const std::string message = idOf(snapshot, "AXTextField", "Message");
    ASSERT_EQ(outcome([&] { return actor->press(idOf(snapshot, "AXButton", "Hide"), operated); }), "done");
    ASSERT_TRUE(app().waitFor("hidden\n"));
    EXPECT_EQ(outcome([&] { return actor->type("secret", message, operated, nullptr); }), "Tarvo never types into a password field.");
    sendMarker();
    EXPECT_EQ(app().output().find("entry "), std::string::npos) << app().output();
}

// The reader shows a password field's id but never offers it; asked to focus it for typing, the
// reader process itself refuses, and the focus stays where it was.
TEST_F(MacActorDesktopTests, TheReaderRefusesToFocusAPasswordFieldNamedById) {
    const AXSnapshot snapshot = firstRead();
    const std::string shown = "] " + std::string(AXSnapshot::secureRole);
    const std::size_t line = snapshot.text.find(shown);
    ASSERT_NE(line, std::string::npos) << snapshot.text;
    const std::size_t open = snapshot.text.rfind('[', line);
    const std::string secret = snapshot.text.substr(open + 1, line - open - 1);

    EXPECT_EQ(accessibility->focusForTyping(secret, operated.pid), AccessibilityProcess::Focus::secret);
    EXPECT_EQ(accessibility->focusForTyping(std::nullopt, operated.pid), AccessibilityProcess::Focus::ready);
}

TEST_F(MacActorDesktopTests, AFieldThatHandsItsFocusToAPasswordFieldIsNotTypedInto) {
    const std::string handOn = idOf(firstRead(), "AXTextField", "Hand on");
    EXPECT_EQ(outcome([&] { return actor->type("secret", handOn, operated, nullptr); }), "Tarvo never types into a password field.");
    sendMarker();
    EXPECT_EQ(app().output().find("password "), std::string::npos) << app().output();
    EXPECT_EQ(app().output().find("entry "), std::string::npos) << app().output();
}

TEST_F(MacActorDesktopTests, KeysGoWithTheirModifiersAndAnUnknownKeyPressesNothing) {
    firstRead();
    ASSERT_EQ(outcome([&] { return actor->key("a", {"command", "shift"}, operated, nullptr); }), "done");
    EXPECT_TRUE(app().waitFor("key control+shift+a\n")) << app().output();
    for (const char* unknown : {"A", "!", "f5"}) {
        EXPECT_EQ(outcome([&] { return actor->key(unknown, {"command"}, operated, nullptr); }),
                  "Tarvo does not know that key, so it pressed nothing.")
            << unknown;
    }
    sendMarker();
    EXPECT_EQ(app().output().find("key control+a"), std::string::npos) << app().output();
}

// The number of wheel clicks per line was chosen by this test: each click moves the list by
// about two rows.
TEST_F(MacActorDesktopTests, AScrollOfOneMovesTheListByAboutTenRows) {
    firstRead();
    ASSERT_EQ(outcome([&] { return actor->scroll("down", 1, operated, nullptr); }), "done");
    sendMarker();
    const std::string output = app().output();
    const std::size_t last = output.rfind("scrolled ");
    ASSERT_NE(last, std::string::npos) << output;
    const int row = std::stoi(output.substr(last + 9));
    EXPECT_GE(row, 8) << output;
    EXPECT_LE(row, 13) << output;
}

// Each notch asks whether the run was stopped: the fourth question stops the scroll there.
TEST_F(MacActorDesktopTests, AStopBetweenTwoNotchesEndsTheScrollThere) {
    firstRead();
    int asked = 0;
    const std::string ended = outcome([&] { return actor->scroll("down", 10, operated, [&] { return ++asked > 3; }); });
    EXPECT_EQ(ended, MacActor::stoppedScrollingPartWaySentence(3, 50));
    EXPECT_EQ(asked, 4);
}

// The user holds Control, Alt and Super on the way to the stop key while a text is typed: no
// character reaches the app with them, and the stop that comes meanwhile ends the typing.
TEST_F(MacActorDesktopTests, WhileTheUserHoldsModifierKeysNothingIsTypedUntilTheStopComes) {
    const std::string message = idOf(firstRead(), "AXTextField", "Message");
    std::atomic<bool> stopped = false;
    std::thread hands([&] {
        Display* fingers = XOpenDisplay(desktop().display().c_str());
        ASSERT_TRUE(fingers);
        EXPECT_TRUE(app().waitFor("entry aaaaaaaaaa")) << app().output();
        const std::vector<KeySym> held{XK_Control_L, XK_Alt_L, XK_Super_L};
        for (const KeySym key : held) XTestFakeKeyEvent(fingers, XKeysymToKeycode(fingers, key), True, 0);
        XSync(fingers, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        stopped = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const KeySym key : held) XTestFakeKeyEvent(fingers, XKeysymToKeycode(fingers, key), False, 0);
        XSync(fingers, False);
        XCloseDisplay(fingers);
    });
    const std::string ended =
        outcome([&] { return actor->type(std::string(1500, 'a'), message, operated, [&] { return stopped.load(); }); });
    hands.join();
    EXPECT_EQ(ended.rfind("You stopped Tarvo on the Mac part way: it typed ", 0), 0u) << ended;
    sendMarker();
    // The held keys' own presses show as shortcuts ("control+alt_l"); a typed letter never does.
    EXPECT_EQ(app().output().find("+a\n"), std::string::npos) << app().output();
}

// The user holds Control (on the way to the stop key, say) while a key step runs: the key would
// reach the app as Control+Q. Held all along, nothing goes and the step says so; let go, the key
// goes then, alone.
TEST_F(MacActorDesktopTests, AKeyStepSendsNothingWhileTheUserHoldsAModifier) {
    const std::string message = idOf(firstRead(), "AXTextField", "Message");
    ASSERT_EQ(outcome([&] { return actor->type("", message, operated, nullptr); }), "done");
    HeldControl control(desktop().display());
    EXPECT_EQ(outcome([&] { return actor->key("q", {}, operated, nullptr); }), MacActor::keysHeldSentence);

    std::string whileHeld;
    std::thread hands([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        whileHeld = app().output();
        control.letGo();
    });
    const std::string ended = outcome([&] { return actor->key("q", {}, operated, nullptr); });
    hands.join();
    EXPECT_EQ(ended, "done");
    EXPECT_TRUE(app().waitFor("entry q\n")) << app().output();
    EXPECT_EQ(whileHeld.find("q\n"), std::string::npos) << whileHeld;
    EXPECT_EQ(app().output().find("control+q"), std::string::npos) << app().output();
}

// A wheel turned with Control held zooms the app instead: the scroll waits until it is let go.
TEST_F(MacActorDesktopTests, AScrollMovesNothingWhileTheUserHoldsAModifier) {
    firstRead();
    HeldControl control(desktop().display());
    std::string whileHeld;
    std::thread hands([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        whileHeld = app().output();
        control.letGo();
    });
    const std::string ended = outcome([&] { return actor->scroll("down", 1, operated, nullptr); });
    hands.join();
    EXPECT_EQ(ended, "done");
    EXPECT_EQ(whileHeld.find("scrolled "), std::string::npos) << whileHeld;
    sendMarker();
    EXPECT_NE(app().output().find("scrolled "), std::string::npos) << app().output();
}

TEST_F(MacActorDesktopTests, WithAnotherAppInFrontNothingIsTypedKeyedOrScrolled) {
    firstRead();
    const auto other = otherInFront();
    EXPECT_EQ(outcome([&] { return actor->type("abc", std::nullopt, operated, nullptr); }),
              "Operated is not in front any more, so nothing was done.");
    EXPECT_EQ(outcome([&] { return actor->key("return", {}, operated, nullptr); }),
              "Operated is not in front any more, so nothing was done.");
    EXPECT_EQ(outcome([&] { return actor->scroll("down", 1, operated, nullptr); }), "Operated has no window to scroll.");
    EXPECT_EQ(app().output().find("entry "), std::string::npos) << app().output();
    EXPECT_EQ(other->output().find("entry "), std::string::npos) << other->output();
}

TEST_F(MacActorDesktopTests, TheSpareKeysTypingMappedAreGivenBackOnceTheTextIsIn) {
    const std::string notes = idOf(firstRead(), "AXTextArea", "Notes");
    const std::vector<KeySym> before = keymapOf(desktop().connection().get());
    // Neither the snowman nor the two ideographs is on the keymap of the test desktop.
    ASSERT_EQ(outcome([&] { return actor->type("☃ 日本", notes, operated, nullptr); }), "done");
    EXPECT_TRUE(app().waitFor("text ☃ 日本\n")) << app().output();
    EXPECT_EQ(keymapOf(desktop().connection().get()), before);
}

// The actor's waits are held on a fake clock, so that a test can change the desktop at a chosen
// point of typing: the first wait is the one after focusing, the second the pause after the
// first chunk.
class MacActorHeldTypingTests : public OperatedAppTest {
protected:
    MacActorHeldTypingTests() : OperatedAppTest(std::make_shared<FakeClock>()) {}

    // Runs `act` to its end, calling `between` when the act waits on the clock for the
    // `wait`th time; how it ended.
    template <class Between>
    std::string typingWith(Task<void> act, int wait, Between between) {
        std::optional<std::string> ended;
        spawn(recordOutcome(std::move(act), &ended));
        int waits = 0;
        while (!ended) {
            loop.runReady();
            if (ended) break;
            // Nothing owed by the worker: the act waits on the clock.
            if (!loop.isHeld() && ++waits == wait) between();
            if (!loop.runOnce()) return "never ended";
        }
        return *ended;
    }
};

class MacActorWindowGoneTests : public MacActorHeldTypingTests, public ::testing::WithParamInterface<const char*> {
protected:
    std::vector<std::string> appArguments() const override { return {GetParam(), "20"}; }
};

// "Message" takes the first chunk of 20, and its window goes as the twentieth character lands.
TEST_P(MacActorWindowGoneTests, TypingStopsPartWayAndTheRestIsNotSent) {
    const std::string message = idOf(firstRead(), "AXTextField", "Message");
    const std::string gone = std::string(GetParam()) == "--hide-at" ? "window hidden\n" : "quitting\n";
    const std::string ended = typingWith(actor->type(std::string(45, 'a'), message, operated, nullptr), 2,
                                         [&] { ASSERT_TRUE(app().waitFor(gone)) << app().output(); });
    EXPECT_EQ(ended, "Operated is not in front any more, so Tarvo stopped typing part way.");
    EXPECT_NE(app().output().find("entry " + std::string(20, 'a') + "\n"), std::string::npos) << app().output();
    EXPECT_EQ(app().output().find("entry " + std::string(21, 'a')), std::string::npos) << app().output();
}

INSTANTIATE_TEST_SUITE_P(HiddenOrQuit, MacActorWindowGoneTests, ::testing::Values("--hide-at", "--quit-at"));

// The X server goes away after the first chunk: the typing says so, not that the app went behind
// another, and a server on the same display afterwards takes the next act.
TEST_F(MacActorHeldTypingTests, TheDisplayGoingPartWaySaysSoAndOneBackTakesTheNextAct) {
    const std::string message = idOf(firstRead(), "AXTextField", "Message");
    const std::string ended = typingWith(actor->type(std::string(45, 'a'), message, operated, nullptr), 2,
                                         [&] { desktop().stopXServer(); });
    EXPECT_EQ(ended, MacActor::displayGonePartWaySentence(20, 45));
    EXPECT_EQ(outcome([&] { return actor->key("return", {}, operated, nullptr); }), MacActor::displayGoneSentence)
        << "no server: the act is refused before anything is sent";

    ASSERT_TRUE(desktop().startXServerAgain());
    ASSERT_TRUE(desktop().startWindowManagerAgain());
    RunningProgram back(TARVO_OPERATED_APP, {"--title", "Back"}, {});
    ASSERT_TRUE(back.waitFor("ready ")) << back.output();
    ASSERT_TRUE(becomesFront(back.pid()));
    RunningApp again = operated;
    again.pid = back.pid();
    EXPECT_EQ(outcome([&] { return actor->key("m", {"command"}, again, nullptr); }), "done");
    EXPECT_TRUE(back.waitFor("key control+m\n")) << back.output();
}

// The window manager names the new active window only after it moved the focus; keys sent in
// between go to the window that has the focus.
TEST_F(MacActorHeldTypingTests, TheFocusMovingToAnotherAppBeforeTheFirstKeyStopsTheTyping) {
    firstRead();
    RunningProgram other(TARVO_OPERATED_APP, {"--title", "Other"}, {});
    ASSERT_TRUE(other.waitFor("ready ")) << other.output();
    ASSERT_TRUE(becomesFront(other.pid()));
    X11Display& display = desktop().connection();
    const auto otherWindow = windowOf(display, other.pid());
    const auto operatedWindow = windowOf(display, operated.pid);
    ASSERT_TRUE(otherWindow && operatedWindow);
    ASSERT_TRUE(X11TestWindow::activate(display, *operatedWindow));

    const std::string ended = typingWith(actor->type("abc", std::nullopt, operated, nullptr), 1, [&] {
        XSetInputFocus(display.get(), *otherWindow, RevertToParent, CurrentTime);
        XSync(display.get(), False);
    });
    EXPECT_EQ(ended, "Operated is not in front any more, so nothing was done.");
    // The window manager follows the focus; only then is bringing the app back in front final.
    ASSERT_TRUE(becomesFront(other.pid()));
    ASSERT_TRUE(X11TestWindow::activate(display, *operatedWindow));
    ASSERT_EQ(outcome([&] { return actor->key("m", {"command"}, operated, nullptr); }), "done");
    ASSERT_TRUE(app().waitFor("key control+m\n")) << app().output();
    for (const RunningProgram* program : {&app(), &other}) {
        EXPECT_EQ(program->output().find("entry "), std::string::npos) << program->output();
        EXPECT_EQ(program->output().find("text "), std::string::npos) << program->output();
    }
}

// The patience with held keys is kept on the loop's clock: on a fake one it runs out after ten
// seconds of that clock, however long the desktop took to answer meanwhile.
TEST_F(MacActorHeldTypingTests, AModifierHeldPastThePatienceOfTheLoopsClockEndsTheKeyUnpressed) {
    firstRead();
    Display* fingers = XOpenDisplay(desktop().display().c_str());
    ASSERT_TRUE(fingers);
    const KeyCode control = XKeysymToKeycode(fingers, XK_Control_L);
    XTestFakeKeyEvent(fingers, control, True, 0);
    XSync(fingers, False);
    const auto began = loop.clock().now();
    const std::string ended = typingWith(actor->key("m", {}, operated, nullptr), 0, [] {});
    const auto waited = loop.clock().now() - began;
    XTestFakeKeyEvent(fingers, control, False, 0);
    XSync(fingers, False);
    XCloseDisplay(fingers);
    EXPECT_EQ(ended, MacActor::keysHeldSentence);
    EXPECT_GE(waited, MacActor::heldKeysPatience);
    EXPECT_LE(waited, MacActor::heldKeysPatience + 2 * MacActor::heldKeysWait);
    EXPECT_EQ(app().output().find("key "), std::string::npos) << app().output();
}

class MacActorDialogTests : public OperatedAppTest {
protected:
    std::vector<std::string> appArguments() const override { return {"--dialog"}; }
};

TEST_F(MacActorDialogTests, DescribeGivesTheWordsOfTheDialogAroundTheElement) {
    const std::string remove = idOf(firstRead(), "AXButton", "Delete");
    const auto described = runUntilDone(loop, actor->describe(remove, operated));
    ASSERT_TRUE(described);
    EXPECT_EQ(described->title, "Delete");
    EXPECT_EQ(described->windowTitle, "Confirm");
    EXPECT_EQ(described->dialogText, "Delete the draft? It cannot be brought back.");
}

// Every act checks that it may happen before it looks at anything else.
TEST_F(MacActorDesktopTests, WithTheBusGoneEveryActIsRefusedAsOneTheBusDoesNotAnswer) {
    // The session bus goes away, and the accessibility bus with it, as far as the companion can
    // tell (the desktop puts the address back when it ends): not off, but not answering.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    const std::string sentence = "The accessibility bus does not answer, so Tarvo cannot click or type.";
    EXPECT_EQ(outcome([&] { return actor->press("1.1", operated); }), sentence);
    EXPECT_EQ(outcome([&] { return actor->type("abc", std::nullopt, operated, nullptr); }), sentence);
    EXPECT_EQ(outcome([&] { return actor->key("!", {}, operated, nullptr); }), sentence);
    EXPECT_EQ(outcome([&] { return actor->scroll("down", 1, operated, nullptr); }), sentence);
    EXPECT_EQ(app().output().find("entry "), std::string::npos) << app().output();
}

class MacActorWithoutXTestTests : public OperatedAppTest {
protected:
    std::vector<std::string> serverArguments() const override { return {"-extension", "XTEST"}; }
};

TEST_F(MacActorWithoutXTestTests, EveryActIsRefusedWithTheRestartSentence) {
    const std::string sentence = "Tarvo needs to be restarted on the Mac before it can click or type.";
    EXPECT_EQ(outcome([&] { return actor->press("1.1", operated); }), sentence);
    EXPECT_EQ(outcome([&] { return actor->type("abc", std::nullopt, operated, nullptr); }), sentence);
    EXPECT_EQ(outcome([&] { return actor->key("!", {}, operated, nullptr); }), sentence);
    EXPECT_EQ(outcome([&] { return actor->scroll("down", 1, operated, nullptr); }), sentence);
}

class MacActorFocusedSecretTests : public OperatedAppTest {
protected:
    std::vector<std::string> appArguments() const override { return {"--focus-secret"}; }
};

TEST_F(MacActorFocusedSecretTests, TextForTheFocusedPasswordFieldIsRefused) {
    firstRead();
    EXPECT_EQ(outcome([&] { return actor->type("secret", std::nullopt, operated, nullptr); }),
              "Tarvo never types into a password field.");
    ASSERT_EQ(outcome([&] { return actor->key("m", {"command"}, operated, nullptr); }), "done");
    ASSERT_TRUE(app().waitFor("key control+m\n")) << app().output();
    EXPECT_EQ(app().output().find("password "), std::string::npos) << app().output();
}

// A field that hands its focus on to a password field as it takes a chosen character, as a field
// that is full moves on by itself: wherever that falls among the pieces the text is typed in,
// nothing more is typed, a line's return key included, and the answer says how much reached the
// field.
struct HandOn {
    int at;
    std::string text;

    friend void PrintTo(const HandOn& handOn, std::ostream* out) { *out << handOn.at << " of " << handOn.text.size(); }
};

class MacActorHandOnTypedTests : public MacActorDesktopTests, public ::testing::WithParamInterface<HandOn> {
protected:
    std::vector<std::string> appArguments() const override { return {"--hand-on-at", std::to_string(GetParam().at)}; }
};

TEST_P(MacActorHandOnTypedTests, NothingFollowsTheFocusIntoThePasswordField) {
    const auto& [at, text] = GetParam();
    const std::string handOn = idOf(firstRead(), "AXTextField", "Hand on");
    EXPECT_EQ(outcome([&] { return actor->type(text, handOn, operated, nullptr); }),
              MacActor::focusOnSecretPartWaySentence(at, text.size()));
    sendMarker();
    const std::string output = app().output();
    EXPECT_EQ(output.find("password "), std::string::npos) << output;
    const std::size_t last = output.rfind("entry ");
    EXPECT_EQ(output.substr(last, output.find('\n', last) - last), "entry " + text.substr(0, at)) << output;
}

INSTANTIATE_TEST_SUITE_P(
    AnyCharacter, MacActorHandOnTypedTests,
    ::testing::Values(HandOn{1, std::string(100, 'a')}, HandOn{7, std::string(100, 'a')},
                      HandOn{19, std::string(100, 'a')}, HandOn{static_cast<int>(TypedText::chunkUnits), std::string(100, 'a')},
                      HandOn{21, std::string(100, 'a')}, HandOn{30, std::string(100, 'a')},
                      HandOn{55, std::string(100, 'a')}, HandOn{99, std::string(100, 'a')}, HandOn{3, "abc\ndef"}),
    [](const ::testing::TestParamInfo<HandOn>& info) {
        return (info.param.text.find('\n') == std::string::npos ? "At" : "BeforeReturnAt") + std::to_string(info.param.at);
    });

// A sign-in form's name field hands its focus on to the password field when it takes a Tab, or a
// line end's return key: the form moving on, which puts no character in doubt, whether the field
// was named or had the focus. Nothing more is typed, the answer says how much went, and a text
// that ends there went whole.
struct HandOnByKey {
    std::string label;
    std::string text;
    bool named;
    // What went and the characters of the text; none when the text went whole.
    std::optional<std::string_view> key;
    std::size_t typed;
    std::size_t of;

    friend void PrintTo(const HandOnByKey& handOn, std::ostream* out) { *out << handOn.label; }
};

class MacActorHandOnByKeyTests : public MacActorDesktopTests, public ::testing::WithParamInterface<HandOnByKey> {
protected:
    std::vector<std::string> appArguments() const override { return {"--hand-on-by-keys"}; }
};

TEST_P(MacActorHandOnByKeyTests, AKeyThatMovesTheFormOnToThePasswordFieldIsNoDoubt) {
    const HandOnByKey& handOn = GetParam();
    const std::string field = idOf(firstRead(), "AXTextField", "Hand on");
    std::optional<std::string> into = field;
    if (!handOn.named) {
        ASSERT_EQ(outcome([&] { return actor->type("", field, operated, nullptr); }), "done");
        into.reset();
    }
    EXPECT_EQ(outcome([&] { return actor->type(handOn.text, into, operated, nullptr); }),
              handOn.key ? MacActor::focusMovedOnSentence(*handOn.key, handOn.typed, handOn.of) : "done");
    sendMarker();
    const std::string output = app().output();
    EXPECT_EQ(output.find("password"), std::string::npos) << output;
    const std::size_t last = output.rfind("entry ");
    ASSERT_NE(last, std::string::npos) << output;
    EXPECT_EQ(output.substr(last, output.find('\n', last) - last), "entry abc") << output;
}

INSTANTIATE_TEST_SUITE_P(
    TabOrReturn, MacActorHandOnByKeyTests,
    ::testing::Values(HandOnByKey{"Tab", "abc\tdef", true, "a Tab", 4, 7},
                      HandOnByKey{"Return", "abc\ndef", true, "a line end", 4, 7},
                      HandOnByKey{"ReturnOfACarriageReturnAndLineFeed", "abc\r\ndef\nghi", true, "a line end", 4, 11},
                      HandOnByKey{"TabIntoTheFocusedField", "abc\tdef", false, "a Tab", 4, 7},
                      HandOnByKey{"ReturnIntoTheFocusedField", "abc\ndef", false, "a line end", 4, 7},
                      HandOnByKey{"TabEndingTheText", "abc\t", true, std::nullopt, 0, 0},
                      HandOnByKey{"ReturnEndingTheText", "abc\n", true, std::nullopt, 0, 0}),
    [](const ::testing::TestParamInfo<HandOnByKey>& info) { return info.param.label; });

// The accessibility bus goes after the first piece of text, and the reader with it: once the
// focus cannot be looked at, nothing more is typed.
TEST_F(MacActorHeldTypingTests, AFocusThatCanNoLongerBeLookedAtStopsTheTyping) {
    const std::string message = idOf(firstRead(), "AXTextField", "Message");
    const std::string ended = typingWith(actor->type(std::string(45, 'a'), message, operated, nullptr), 2, [&] {
        // The reader started again finds the bus neither through the session bus nor through the
        // display's root window; the desktop puts both back when it ends, and the actor keeps the
        // connection to the display it has.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        setenv("DISPLAY", ":65000", 1);
        const std::optional<pid_t> reader = accessibility->processId();
        ASSERT_TRUE(reader);
        ::kill(*reader, SIGKILL);
    });
    EXPECT_EQ(ended, MacActor::focusUnknownPartWaySentence(TypedText::chunkUnits, 45));
    EXPECT_TRUE(app().waitFor("entry " + std::string(TypedText::chunkUnits, 'a') + "\n")) << app().output();
    EXPECT_EQ(app().output().find("entry " + std::string(TypedText::chunkUnits + 1, 'a')), std::string::npos)
        << app().output();
}

// Pressing ends with what the app really did: a disabled control is not pressed, a control
// without an action presses nothing, and a press the app did not answer in time says it may yet
// come, as it does. Each press that did not end pressed is logged once, with its step.
struct PressFault {
    std::string label;
    std::string sentence;
    std::string logged;
    bool pressedLater;

    friend void PrintTo(const PressFault& fault, std::ostream* out) { *out << fault.label; }
};

class MacActorPressFaultTests : public MacActorDesktopTests {
protected:
    // The app stops for longer than the bus's time-out of a call.
    std::vector<std::string> appArguments() const override { return {"--off", "--masked", "--stalling", "2500"}; }
};

TEST_F(MacActorPressFaultTests, EveryPressSaysWhatTheAppDidAndLogsTheStepItStoppedAtOnce) {
    const std::vector<PressFault> faults{
        {"Off", MacActor::disabledSentence("Operated"), "found the control disabled, so nothing was pressed", false},
        {"Next", MacActor::wouldNotPressSentence("Operated"), "found no action on the control, so nothing was pressed",
         false},
        {"Slow", MacActor::mayHavePressedSentence("Operated"),
         "got no answer from the app to the action, which it may have done: ", true},
    };
    const testing::CapturedPlainLog log;
    const auto pressLines = [&] {
        const auto lines = log.lines();
        std::vector<std::string> found;
        std::ranges::copy_if(lines, std::back_inserter(found),
                             [](const std::string& line) { return line.starts_with("tarvo: a press in process "); });
        return found;
    };
    const AXSnapshot snapshot = firstRead();
    ASSERT_EQ(outcome([&] { return actor->press(idOf(snapshot, "AXButton", "Arm"), operated); }), "done");
    ASSERT_TRUE(app().waitFor("pressed Arm\n")) << app().output();
    for (const PressFault& fault : faults) {
        const std::size_t before = pressLines().size();
        EXPECT_EQ(outcome([&] { return actor->press(idOf(snapshot, "AXButton", fault.label), operated); }), fault.sentence)
            << fault.label;
        const std::vector<std::string> lines = pressLines();
        ASSERT_EQ(lines.size(), before + 1) << fault.label;
        EXPECT_NE(lines.back().find(fault.logged), std::string::npos) << lines.back();
    }
    sendMarker();
    for (const PressFault& fault : faults) {
        EXPECT_EQ(app().output().find("pressed " + fault.label) != std::string::npos, fault.pressedLater)
            << fault.label << "\n" << app().output();
    }
}

// A form that hands its focus to its password field by a timer of its own once a field holds N
// characters, the timer firing at any moment, or while the next key is on its way (0 ms), the last
// key of the text too: the answer never counts a key that did not reach the field, and names the
// one that may have gone into the password field.
struct TimedHandOn {
    int at;
    int milliseconds;
    int length = 100;

    friend void PrintTo(const TimedHandOn& handOn, std::ostream* out) {
        *out << handOn.at << " after " << handOn.milliseconds << " ms of " << handOn.length;
    }
};

class MacActorHandOnTimedTests : public MacActorDesktopTests, public ::testing::WithParamInterface<TimedHandOn> {
protected:
    std::vector<std::string> appArguments() const override {
        return {"--hand-on-after", std::to_string(GetParam().at), std::to_string(GetParam().milliseconds)};
    }
};

TEST_P(MacActorHandOnTimedTests, NoKeyThatMayHaveGoneIntoThePasswordFieldIsCountedAsTyped) {
    const auto [at, milliseconds, length] = GetParam();
    const std::string handOn = idOf(firstRead(), "AXTextField", "Hand on");
    const std::string ended =
        outcome([&] { return actor->type(std::string(static_cast<std::size_t>(length), 'a'), handOn, operated, nullptr); });
    sendMarker();
    const std::string output = app().output();
    const std::size_t last = output.rfind("entry ");
    ASSERT_NE(last, std::string::npos) << output;
    const std::size_t inField = output.find('\n', last) - last - 6;
    const bool intoSecret = output.find("password ") != std::string::npos;

    const std::regex counted("The focus moved to a password field, so Tarvo stopped part way: it typed ([0-9]+) of "
                             "the " + std::to_string(length) +
                             " characters, and (no more|the ([0-9]+|one) after them may have gone into the password field)\\.");
    std::smatch found;
    ASSERT_TRUE(std::regex_match(ended, found, counted)) << ended;
    const std::size_t typed = std::stoul(found[1]);
    EXPECT_LE(typed, inField) << ended << "\n" << output;
    EXPECT_GE(typed, static_cast<std::size_t>(at)) << ended;
    EXPECT_TRUE(!intoSecret || found[2] != "no more") << ended << "\n" << output;
    if (milliseconds == 0) {
        EXPECT_EQ(ended, MacActor::focusOnSecretMayHaveSentence(at, at + 1, length));
        EXPECT_TRUE(intoSecret) << output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    AtAnyMoment, MacActorHandOnTimedTests,
    ::testing::Values(TimedHandOn{5, 0}, TimedHandOn{20, 0}, TimedHandOn{5, 0, 6}, TimedHandOn{5, 10}, TimedHandOn{5, 20},
                      TimedHandOn{20, 10}, TimedHandOn{21, 20}),
    [](const ::testing::TestParamInfo<TimedHandOn>& info) {
        return "At" + std::to_string(info.param.at) + "After" + std::to_string(info.param.milliseconds) + "msOf" +
               std::to_string(info.param.length);
    });

class MacActorOffTheBusTests : public MacActorDesktopTests {
protected:
    std::vector<std::string> appArguments() const override { return {"--on-the-bus-after", "600000"}; }
};

// An app whose focus nobody can find on the bus may have it on a password field: nothing is typed.
TEST_F(MacActorOffTheBusTests, AnAppWhoseFocusCannotBeFoundIsNeverTypedInto) {
    ASSERT_TRUE(becomesFront(operated.pid));
    // From "Send" on to "Message", which would show what reached it.
    ASSERT_EQ(outcome([&] { return actor->key("tab", {}, operated, nullptr); }), "done");
    EXPECT_EQ(outcome([&] { return actor->type("abc", std::nullopt, operated, nullptr); }),
              MacActor::focusUnknownSentence("Operated"));
    sendMarker();
    EXPECT_EQ(app().output().find("entry "), std::string::npos) << app().output();
}

class MacActorStoppedAppTests : public MacActorDesktopTests {
protected:
    // Stopped for longer than the actor waits for a key to be taken, and no longer than a few
    // looks at its focus take.
    std::vector<std::string> appArguments() const override {
        return {"--stop-at", "3", std::to_string((MacActor::takenLimit + std::chrono::milliseconds(1500)).count())};
    }
};

// The app stops as it takes the third key: it may yet move its focus on taking it, so the typing
// ends there, and nothing more reaches the app once it goes on.
TEST_F(MacActorStoppedAppTests, TypingEndsWhenTheAppHasNotTakenAKeyWithinTheLimit) {
    const std::string message = idOf(firstRead(), "AXTextField", "Message");
    EXPECT_EQ(outcome([&] { return actor->type(std::string(10, 'a'), message, operated, nullptr); }),
              MacActor::focusUnknownPartWaySentence(3, 10));
    sendMarker();
    EXPECT_EQ(app().output().find("entry aaaa"), std::string::npos) << app().output();
}

} // namespace
} // namespace tarvo
