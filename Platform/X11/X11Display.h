#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace tarvo {

// An error the X server sent back for one request.
struct X11Error {
    unsigned char errorCode = 0;   // BadAccess, BadWindow, ...
    unsigned char requestCode = 0; // the request's major opcode
    unsigned char minorCode = 0;
    unsigned long serial = 0;      // the request's serial number on its connection
    XID resource = 0;              // the resource the request named
};

// One connection to an X server, closed when it goes. Every connection the companion opens is
// one of these, because of what they share process-wide:
// - an error the server sends back is recorded against its connection instead of ending the
//   program (Xlib's own handler exits): a grab another client holds gives BadAccess, a window
//   that went away BadWindow, and neither is fatal;
// - a lost server (it ended, or the connection broke) marks its connection lost instead of ending
//   the program: from then on `lost()` is true, nothing should be asked of it any more, and only
//   the X side of the companion stops. A call made on it all the same, by a thread that has not
//   heard of the loss yet or by the toolkit finishing what it was drawing, is answered with
//   nothing and ends nothing; the windows and other resources it makes are still each named
//   apart, as the toolkit, which keeps its windows by name, needs.
// Xlib is made thread-safe before the first connection opens, so one connection may serve the
// main thread's requests and an event thread's reading at once.
class X11Display {
public:
    // Opens the display `name` names, Xlib's default display (the one the program's environment
    // names) when it is empty; nothing when there is none or the display does not open.
    static std::shared_ptr<X11Display> open(const std::string& name = {});

    // Makes Xlib thread-safe and puts the process-wide handlers in place; before any connection
    // opens, a toolkit's too. `open` does it on its first call.
    static void prepareProcess();

    // Held while a connection is being made, by `open` and around a toolkit's opening of its
    // display. Xlib holds a process-wide lock while it waits for a new connection's setup, and a
    // server grabbed by another connection of the process answers no setup until that connection
    // lets go: GTK grabs the server as it opens its display, then asks for Xlib's lock before it
    // lets go, and a connection being made on a worker meanwhile would hold both for ever.
    static std::mutex& openings();

    // A connection another library opened (the toolkit's), made to outlive its server as the
    // companion's own do. The toolkit's own handler for a lost server ends the process; it is
    // replaced for every connection, so this is called after each one the toolkit opens. The
    // connection stays open when this goes: its opener closes it, after this has gone.
    static std::shared_ptr<X11Display> adopt(Display* display);

    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    Display* get() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    int screen() const { return DefaultScreen(display_); }
    // The name the connection was opened with, such as ":7".
    const std::string& name() const { return name_; }

    // Whether the connection to the server was lost. Safe from any thread.
    bool lost() const;

    // Sends the requests `requests` makes, waits until the server has handled them all, and gives
    // the errors they caused, in order; those are taken out of the connection's record. Nothing
    // (and no errors) when the connection is lost. For one thread at a time: the serial numbers
    // of the requests are what ties an error to them.
    std::vector<X11Error> checked(const std::function<void(Display*)>& requests);

    // The errors recorded against this connection that no `checked` took, oldest first, and
    // forgets them. At most `keptErrors` are kept.
    std::vector<X11Error> takeErrors();
    static constexpr std::size_t keptErrors = 64;

    // An atom of this server, made when it does not exist yet; `None` when the connection is lost.
    Atom atom(const char* name) const;

    // The state that the process-wide handlers reach through the Display pointer.
    struct Record;

private:
    X11Display(Display* display, std::string name, std::shared_ptr<Record> record, bool owned)
        : display_(display), name_(std::move(name)), record_(std::move(record)), owned_(owned) {}

    static std::shared_ptr<X11Display> track(Display* display, std::string name, bool owned);

    Display* display_;
    std::string name_;
    std::shared_ptr<Record> record_;
    bool owned_;
};

} // namespace tarvo
