#include "Platform/X11/XTestInput.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include <poll.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "Platform/X11/EwmhWorkspace.h"
#include "Platform/X11/X11Free.h"
#include "Platform/X11/X11Property.h"

namespace tarvo {
namespace {

// A character's keysym: Latin-1 characters are their own, every other one is the Unicode keysym.
KeySym keysymOf(char32_t character) {
    if (character == U'\t') return XK_Tab;
    if ((character >= 0x20 && character <= 0x7e) || (character >= 0xa0 && character <= 0xff)) return character;
    return 0x01000000 | character;
}

} // namespace

XTestInput::~XTestInput() { restoreSpares(); }

bool XTestInput::reachable() const { return display_ && !display_->lost(); }

void XTestInput::reconnect() {
    const std::uint64_t before = connection_.opened();
    display_ = connection_.get();
    // The keys a lost server had mapped went with it.
    if (connection_.opened() != before) spares_.clear();
}

bool XTestInput::available() const {
    if (!reachable()) return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XTestQueryExtension(display_->get(), &eventBase, &errorBase, &major, &minor) == True;
}

std::optional<std::int32_t> XTestInput::frontPid() const {
    if (!reachable()) return std::nullopt;
    const std::optional<Window> active = EwmhWorkspace::activeWindow(*display_);
    if (!active) return std::nullopt;
    std::optional<std::int32_t> pid;
    // The window may go between the two questions; its error is taken here, not left behind.
    display_->checked([&](Display*) { pid = pidOf(*active); });
    return pid;
}

std::optional<std::int32_t> XTestInput::pidOf(Window window) const {
    const std::vector<long> pid = X11Property::read(*display_, window, "_NET_WM_PID", XA_CARDINAL).items<long>();
    if (pid.empty()) return std::nullopt;
    return static_cast<std::int32_t>(pid.front());
}

// The focus is usually on a client's own top-level window, but may be on a window inside it;
// the frame a window manager draws around a client names no process, nor does the root.
std::optional<std::int32_t> XTestInput::focusPid() const {
    Display* display = display_->get();
    Window focus = None;
    int revertTo = 0;
    std::optional<std::int32_t> pid;
    display_->checked([&](Display*) {
        XGetInputFocus(display, &focus, &revertTo);
        Window window = focus;
        while (window != None && window != PointerRoot && window != display_->root()) {
            pid = pidOf(window);
            if (pid) return;
            Window root = None, parent = None;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
            const X11Owned<Window> owned(children);
            window = parent;
        }
    });
    return pid;
}

bool XTestInput::keysReach(std::int32_t pid) const {
    if (frontPid() != pid) return false;
    return focusPid() == pid;
}

std::optional<XTestInput::Press> XTestInput::pressFor(KeySym symbol) {
    Display* display = display_->get();
    if (const KeyCode code = XKeysymToKeycode(display, symbol); code != 0) {
        if (XkbKeycodeToKeysym(display, code, 0, 0) == symbol) return Press{code, false};
        if (XkbKeycodeToKeysym(display, code, 0, 1) == symbol) return Press{code, true};
    }
    const auto spare = spareFor(symbol);
    if (!spare) return std::nullopt;
    return Press{*spare, false};
}

// A key with nothing on it, mapped to `symbol` at every level; when every spare key is taken,
// the one mapped first is mapped again.
std::optional<KeyCode> XTestInput::spareFor(KeySym symbol) {
    for (const auto& [code, carried] : spares_)
        if (carried == symbol) return code;
    Display* display = display_->get();
    int lowest = 0, highest = 0;
    XDisplayKeycodes(display, &lowest, &highest);
    int perCode = 0;
    const X11Owned<KeySym> map(
        XGetKeyboardMapping(display, static_cast<KeyCode>(lowest), highest - lowest + 1, &perCode));
    if (!map || perCode <= 0) return std::nullopt;
    std::optional<KeyCode> chosen;
    for (int code = highest; code >= lowest && !chosen; --code) {
        const KeySym* syms = map.get() + (code - lowest) * perCode;
        if (std::all_of(syms, syms + perCode, [](KeySym s) { return s == NoSymbol; })) chosen = code;
    }
    if (!chosen && !spares_.empty()) chosen = spares_.begin()->first;
    if (!chosen) return std::nullopt;
    std::vector<KeySym> carried(static_cast<std::size_t>(perCode), symbol);
    XChangeKeyboardMapping(display, *chosen, perCode, carried.data(), 1);
    XSync(display, False);
    spares_[*chosen] = symbol;
    return chosen;
}

void XTestInput::tap(const Press& press) {
    Display* display = display_->get();
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    if (press.shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, press.code, True, CurrentTime);
    XTestFakeKeyEvent(display, press.code, False, CurrentTime);
    if (press.shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
}

// The modifiers of the keys held down now, whatever holds them; the locked ones (Caps Lock, Num
// Lock) are not held. A round trip, so every input sent before is counted.
bool XTestInput::modifiersHeld() const {
    if (!reachable()) return false;
    XkbStateRec state{};
    if (XkbGetState(display_->get(), XkbUseCoreKbd, &state) != Success) return false;
    return state.base_mods != 0;
}

// The server is held while the modifiers are read and the key goes, so no other client's input
// (another program's XTest keys) comes between the two.
std::size_t XTestInput::type(const std::u32string& characters) {
    if (!reachable()) return 0;
    Display* display = display_->get();
    std::size_t sent = 0;
    for (const char32_t character : characters) {
        XGrabServer(display);
        const bool held = modifiersHeld();
        if (!held) {
            if (const auto press = pressFor(keysymOf(character))) tap(*press);
        }
        XUngrabServer(display);
        if (held) break;
        ++sent;
    }
    XSync(display, False);
    return sent;
}

void XTestInput::restoreSpares() {
    if (spares_.empty() || !reachable()) {
        spares_.clear();
        return;
    }
    Display* display = display_->get();
    int perCode = 0;
    for (const auto& [code, carried] : spares_) {
        (void)carried;
        const X11Owned<KeySym> current(XGetKeyboardMapping(display, code, 1, &perCode));
        if (perCode <= 0) continue;
        std::vector<KeySym> empty(static_cast<std::size_t>(perCode), NoSymbol);
        XChangeKeyboardMapping(display, code, perCode, empty.data(), 1);
    }
    XSync(display, False);
    spares_.clear();
}

bool XTestInput::key(KeySym key, const std::vector<KeySym>& modifiers) {
    if (!reachable()) return false;
    Display* display = display_->get();
    std::vector<KeyCode> held;
    for (const KeySym modifier : modifiers) {
        if (const KeyCode code = XKeysymToKeycode(display, modifier); code != 0) held.push_back(code);
    }
    const auto press = pressFor(key);
    XGrabServer(display);
    const bool free = !modifiersHeld();
    if (free && press) {
        for (const KeyCode code : held) XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, press->code, True, CurrentTime);
        XTestFakeKeyEvent(display, press->code, False, CurrentTime);
        for (auto code = held.rbegin(); code != held.rend(); ++code) XTestFakeKeyEvent(display, *code, False, CurrentTime);
    }
    XUngrabServer(display);
    XSync(display, False);
    return free;
}

bool XTestInput::scroll(int x, int y, unsigned button, int clicks) {
    if (!reachable()) return false;
    Display* display = display_->get();
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    for (int click = 0; click < clicks; ++click) {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
    }
    XSync(display, False);
    return reachable();
}

std::optional<std::string> XTestInput::dialogOwners(std::int32_t pid, const std::string& title) const {
    if (!reachable()) return std::nullopt;
    std::set<Window> owners;
    for (const EwmhWorkspace::Client& client : EwmhWorkspace::read(*display_).clients) {
        if (client.pid != pid || client.title != title) continue;
        Window owner = None;
        display_->checked([&](Display* display) {
            if (!XGetTransientForHint(display, client.window, &owner)) owner = None;
        });
        if (owner != None) owners.insert(owner);
    }
    if (owners.empty()) return std::nullopt;
    std::string named;
    for (const Window owner : owners) {
        EwmhWorkspace::Client window;
        display_->checked([&](Display*) { window = EwmhWorkspace::client(*display_, owner); });
        if (!named.empty()) named += '\n';
        named += window.title + " (" + std::to_string(owner) + ")";
    }
    return named;
}

bool XTestInput::waitUntilTaken(std::chrono::milliseconds limit) {
    if (!reachable()) return false;
    Display* display = display_->get();
    XSync(display, False);
    const std::optional<Window> active = EwmhWorkspace::activeWindow(*display_);
    if (!active) return true;
    const Atom protocols = display_->atom("WM_PROTOCOLS");
    const Atom ping = display_->atom("_NET_WM_PING");
    bool answers = false;
    display_->checked([&](Display*) {
        for (const long offered : X11Property::read(*display_, *active, protocols, XA_ATOM).items<long>()) {
            answers = answers || static_cast<Atom>(offered) == ping;
        }
    });
    if (!answers) return true;
    // The answer goes to the root window for its substructure's listeners: this connection is
    // one only while it waits.
    XSelectInput(display, display_->root(), SubstructureNotifyMask);
    XEvent question{};
    question.xclient.type = ClientMessage;
    question.xclient.window = *active;
    question.xclient.message_type = protocols;
    question.xclient.format = 32;
    question.xclient.data.l[0] = static_cast<long>(ping);
    question.xclient.data.l[1] = ++asked_;
    question.xclient.data.l[2] = static_cast<long>(*active);
    display_->checked([&](Display*) { XSendEvent(display, *active, False, NoEventMask, &question); });
    const auto due = std::chrono::steady_clock::now() + limit;
    bool answered = false;
    while (!answered && reachable()) {
        while (!answered && XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
            answered = event.type == ClientMessage && event.xclient.message_type == protocols &&
                       event.xclient.data.l[0] == static_cast<long>(ping) && event.xclient.data.l[1] == asked_;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        if (answered || left.count() <= 0) break;
        pollfd socket{ConnectionNumber(display), POLLIN, 0};
        ::poll(&socket, 1, static_cast<int>(left.count()));
    }
    XSelectInput(display, display_->root(), NoEventMask);
    XSync(display, True);
    return answered;
}

} // namespace tarvo
