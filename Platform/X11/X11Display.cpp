#include "Platform/X11/X11Display.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include <X11/Xlibint.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tarvo {

struct X11Display::Record {
    std::atomic<bool> lost = false;
    // Guarded by `registryMutex`.
    std::deque<X11Error> errors;
};

namespace {

// The records of the open connections, by the Display pointer Xlib hands its handlers.
std::mutex registryMutex;
std::map<Display*, std::shared_ptr<X11Display::Record>>& registry() {
    static std::map<Display*, std::shared_ptr<X11Display::Record>> records;
    return records;
}

std::shared_ptr<X11Display::Record> recordOf(Display* display) {
    const std::lock_guard lock(registryMutex);
    const auto found = registry().find(display);
    return found == registry().end() ? nullptr : found->second;
}

// Xlib calls the error handler with the connection locked: it must make no Xlib call.
int recordError(Display* display, XErrorEvent* event) {
    const std::lock_guard lock(registryMutex);
    const auto found = registry().find(display);
    if (found == registry().end()) return 0;
    auto& errors = found->second->errors;
    errors.push_back({.errorCode = event->error_code,
                      .requestCode = event->request_code,
                      .minorCode = event->minor_code,
                      .serial = event->serial,
                      .resource = event->resourceid});
    if (errors.size() > X11Display::keptErrors) errors.pop_front();
    return 0;
}

// Where a connection being made on this thread goes back to when its server goes meanwhile.
thread_local std::jmp_buf* opening = nullptr;

bool markLost(Display* display) {
    const auto record = recordOf(display);
    if (record) record->lost = true;
    return record != nullptr;
}

// Xlib's own says so on standard error; the companion notices through `lost()` instead.
// XOpenDisplay makes a round trip of its own, before the connection can be told not to end the
// process: a server gone then would end it once this returns. The half-made connection is left
// behind instead, its socket closed; no one else holds it, and closing it would take Xlib through
// a connection it had not finished making.
int connectionLost(Display* display) {
    if (!markLost(display) && opening) {
        std::jmp_buf* back = std::exchange(opening, nullptr);
        ::close(ConnectionNumber(display));
        std::longjmp(*back, 1);
    }
    return 0;
}

// The leak checker of a sanitized build leaves out what a connection being made allocates: one
// whose server went meanwhile is left behind on purpose. One made whole is closed with its
// `X11Display`, and an `X11Display` left behind is still reported.
void checkLeaksOfOpening(bool check) {
#if defined(__SANITIZE_ADDRESS__)
    if (check) {
        __lsan_enable();
    } else {
        __lsan_disable();
    }
#else
    (void)check;
#endif
}

// No C++ object lives between the jump's two ends.
Display* openOrNothing(const char* name) {
    std::jmp_buf gone;
    checkLeaksOfOpening(false);
    if (setjmp(gone) != 0) {
        checkLeaksOfOpening(true);
        return nullptr;
    }
    opening = &gone;
    Display* display = XOpenDisplay(name);
    opening = nullptr;
    checkLeaksOfOpening(true);
    return display;
}

// Xlib's own lock of a connection, the same for every one of them.
std::atomic<void (*)(Display*)> xlibLock = nullptr;

// Every call on a connection takes its lock first. Once the connection has met its loss, Xlib no
// longer empties its buffer of requests, as it would send none: they pile up, call after call,
// until one does not fit, and Xlib then hands its caller no room to write it in, which ends the
// process. So a lost connection's buffer is emptied as each call begins, and what a single call
// asks fits.
void lockEmptyingWhenLost(Display* display) {
    static const xReq nothingPending{};
    xlibLock.load()(display);
    if ((display->flags & XlibDisplayIOError) == 0) return;
    display->bufptr = display->buffer;
    display->last_req = reinterpret_cast<char*>(const_cast<xReq*>(&nothingPending));
}

// Xlib's own naming of a connection's next resource, the same for every one of them.
std::atomic<XID (*)(Display*)> xlibNaming = nullptr;

// Once the connection has met its loss, Xlib names every resource made on it alike (XCB hands out
// no more names, and Xlib passes that on as one), and a toolkit that keeps its windows by name
// loses track of all but one of them. A lost connection's resources are named from the top of the
// connection's own range instead, each apart from the others, never a name the connection used
// before (those count up from its base) nor another client's. Called with the connection locked.
XID nameEvenWhenLost(Display* display) {
    if ((display->flags & XlibDisplayIOError) == 0) return xlibNaming.load()(display);
    static std::atomic<XID> named = 0;
    const XID mask = display->resource_mask;
    const XID step = mask & (~mask + 1);
    return display->resource_base | ((mask - named++ * step) & mask);
}

// Called where Xlib would otherwise end the process; Xlib returns from here into the call that
// met the loss. Xlib took the connection's user lock for the thread that met the loss, expecting
// never to return; it is given back, or every other thread's next call on the connection (its
// closing too) would wait for ever. Xlib also let go of the connection's own lock, which the call
// it returns into holds and lets go of again: it is taken back, or that second letting go would
// free it from under whichever thread holds it by then.
void connectionLostExit(Display* display, void*) {
    markLost(display);
    XUnlockDisplay(display);
    LockDisplay(display);
}

} // namespace

void X11Display::prepareProcess() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        // XCB writes to the server's socket without holding SIGPIPE back: a server that ends
        // between XCB's wait and its write would end the process with it, where XCB reads the
        // write's failure as the loss. The programs the companion starts get the signal back.
        std::signal(SIGPIPE, SIG_IGN);
        XInitThreads();
        XSetErrorHandler(recordError);
        XSetIOErrorHandler(connectionLost);
    });
}

std::mutex& X11Display::openings() {
    static std::mutex held;
    return held;
}

std::shared_ptr<X11Display> X11Display::open(const std::string& name) {
    prepareProcess();
    Display* display = nullptr;
    {
        const std::lock_guard opening(openings());
        display = openOrNothing(name.empty() ? nullptr : name.c_str());
    }
    if (display == nullptr) return nullptr;
    return track(display, XDisplayString(display), true);
}

std::shared_ptr<X11Display> X11Display::adopt(Display* display) {
    prepareProcess();
    XSetIOErrorHandler(connectionLost);
    return track(display, DisplayString(display), false);
}

std::shared_ptr<X11Display> X11Display::track(Display* display, std::string name, bool owned) {
    auto record = std::make_shared<Record>();
    {
        const std::lock_guard lock(registryMutex);
        registry()[display] = record;
    }
    XSetIOErrorExitHandler(display, connectionLostExit, nullptr);
    // A connection opened before Xlib was made thread-safe has no lock to stand in for.
    if (display->lock_fns && display->lock_fns->lock_display != lockEmptyingWhenLost) {
        xlibLock = display->lock_fns->lock_display;
        display->lock_fns->lock_display = lockEmptyingWhenLost;
    }
    if (display->resource_alloc != nameEvenWhenLost) {
        xlibNaming = display->resource_alloc;
        display->resource_alloc = nameEvenWhenLost;
    }
    return std::shared_ptr<X11Display>(new X11Display(display, std::move(name), std::move(record), owned));
}

X11Display::~X11Display() {
    // Forgotten before it is freed: a connection opened meanwhile may get the same address.
    {
        const std::lock_guard lock(registryMutex);
        registry().erase(display_);
    }
    // A lost connection is closed too: Xlib then skips the server and frees what it holds.
    if (owned_) XCloseDisplay(display_);
}

bool X11Display::lost() const { return record_->lost; }

std::vector<X11Error> X11Display::checked(const std::function<void(Display*)>& requests) {
    if (lost()) return {};
    const unsigned long first = NextRequest(display_);
    requests(display_);
    const unsigned long end = NextRequest(display_);
    XSync(display_, False);
    std::vector<X11Error> caused;
    const std::lock_guard lock(registryMutex);
    auto& errors = record_->errors;
    for (auto error = errors.begin(); error != errors.end();) {
        if (error->serial >= first && error->serial < end) {
            caused.push_back(*error);
            error = errors.erase(error);
        } else {
            ++error;
        }
    }
    return caused;
}

std::vector<X11Error> X11Display::takeErrors() {
    const std::lock_guard lock(registryMutex);
    std::vector<X11Error> taken(record_->errors.begin(), record_->errors.end());
    record_->errors.clear();
    return taken;
}

Atom X11Display::atom(const char* name) const {
    if (lost()) return None;
    return XInternAtom(display_, name, False);
}

} // namespace tarvo
