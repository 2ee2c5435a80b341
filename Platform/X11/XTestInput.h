#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <X11/X.h>

#include "Platform/X11/X11Display.h"
#include "Platform/X11/X11Reconnecting.h"

namespace tarvo {

// Keyboard and wheel input made with the XTest extension on a connection of its own. XTest
// input goes to whatever has the keyboard focus, not to a process, so the caller asks
// `keysReach` right before it sends anything. A key arrives with every modifier held on the
// keyboard at that moment, the user's own too (Control, Alt and Super on their way to the stop
// key), so no key is sent while a modifier this input did not press itself is down. For one
// thread at a time. Without a display (or once it is lost) nothing is sent and nothing is in
// front, until `reconnect` finds a server on the display again.
class XTestInput {
public:
    // `displayName` is the display `display` was opened on, or is to be opened on when it was not
    // there yet; empty, the display's own name.
    explicit XTestInput(std::shared_ptr<X11Display> display, std::string displayName = {})
        : connection_(display ? display->name() : std::move(displayName), display), display_(display.get()) {}
    ~XTestInput();
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    // Opens the display again when its server went away and one is there now: called before an
    // act, never during one, so an act that lost its server ends with it.
    void reconnect();
    // The server went away (or there never was one).
    bool displayGone() const { return !reachable(); }

    // Whether the server takes synthetic input at all.
    bool available() const;

    // The process of the active top-level window (`_NET_WM_PID`), when there is one.
    std::optional<std::int32_t> frontPid() const;
    // Whether keys sent now go to process `pid`: its window is the active one and the keyboard
    // focus is in one of its windows. The window manager moves the focus first and names the new
    // active window only after, so in between the active window alone points at the app the keys
    // no longer reach.
    bool keysReach(std::int32_t pid) const;

    // A modifier key (Shift, Control, Alt, Super and the like) is held down on the keyboard.
    bool modifiersHeld() const;

    // Each character by its keysym, with Shift where its key wants it. A character the keymap
    // lacks is typed through a spare key mapped to it, which stays mapped until `restoreSpares`.
    // Stops before a character while a modifier is held: how many characters went.
    std::size_t type(const std::u32string& characters);
    // Whether a spare key is mapped now.
    bool sparesMapped() const { return !spares_.empty(); }
    // Gives the spare keys back their empty mapping.
    void restoreSpares();

    // The key, with the modifier keys held around it; nothing while a modifier is held already.
    // Whether it went.
    bool key(KeySym key, const std::vector<KeySym>& modifiers);

    // The pointer to (x, y) on the screen, then `clicks` presses of wheel button `button` (4 to 7).
    // False when the server has gone.
    bool scroll(int x, int y, unsigned button, int clicks);

    // The windows the dialogs of process `pid` titled `title` stand over (their
    // WM_TRANSIENT_FOR), each by its title and id, a line each in the order of the ids; none when
    // the process has no such dialog over a window.
    std::optional<std::string> dialogOwners(std::int32_t pid, const std::string& title) const;

    // Waits, at most `limit`, until the app of the active window has taken every input sent
    // before: the server has delivered it once `XSync` returns, but the app may still have it
    // queued, and what it has queued cannot be called back. Asks the window the window manager's
    // way (`_NET_WM_PING`, answered in turn with the input); a window that does not take the
    // question is waited for no further than the server. False when the window took the
    // question but gave no answer within `limit`, or the server went.
    bool waitUntilTaken(std::chrono::milliseconds limit);

private:
    bool reachable() const;
    // The process of the nearest window from the keyboard focus up that names one.
    std::optional<std::int32_t> focusPid() const;
    std::optional<std::int32_t> pidOf(Window window) const;
    struct Press {
        KeyCode code = 0;
        bool shifted = false;
    };
    std::optional<Press> pressFor(KeySym symbol);
    std::optional<KeyCode> spareFor(KeySym symbol);
    void tap(const Press& press);

    X11Reconnecting connection_;
    // `connection_`'s connection as of the last `reconnect`.
    X11Display* display_;
    // The spare keys mapped by this input, and the keysym each carries.
    std::map<KeyCode, KeySym> spares_;
    // Tells one question to the active window from another.
    long asked_ = 0;
};

} // namespace tarvo
