#include "Platform/X11/X11EventThread.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <X11/Xlibint.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tarvo {
namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

// Each connection whose queued events wake its reader, with Xlib's own conversions it wraps.
struct QueuedEvents {
    int wake = -1;
    std::array<WireToEvent, 128> previous{};
};

std::mutex queuedMutex;
std::map<Display*, QueuedEvents>& queued() {
    static std::map<Display*, QueuedEvents> connections;
    return connections;
}

void wakeReader(int wake) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
}

// Xlib converts every event it reads off the connection, on whichever thread read it, with the
// connection locked: the reader learns of events another thread's round trip left in the queue.
Bool eventQueued(Display* display, XEvent* event, xEvent* wire) {
    WireToEvent previous = nullptr;
    int wake = -1;
    {
        const std::lock_guard lock(queuedMutex);
        const auto found = queued().find(display);
        if (found == queued().end()) return False;
        previous = found->second.previous[wire->u.u.type & 0x7f];
        wake = found->second.wake;
    }
    const Bool kept = previous ? previous(display, event, wire) : False;
    if (kept) wakeReader(wake);
    return kept;
}

void hearQueuedEvents(Display* display, int wake) {
    QueuedEvents events{.wake = wake, .previous = {}};
    const std::lock_guard lock(queuedMutex);
    for (int type = KeyPress; type < 128; ++type) {
        events.previous[type] = XESetWireToEvent(display, type, eventQueued);
    }
    queued()[display] = events;
}

// Xlib's own conversions are put back while the connection is there to take them.
void stopHearingQueuedEvents(Display* display, bool connectionLost) {
    const std::lock_guard lock(queuedMutex);
    const auto found = queued().find(display);
    if (found == queued().end()) return;
    if (!connectionLost) {
        for (int type = KeyPress; type < 128; ++type) XESetWireToEvent(display, type, found->second.previous[type]);
    }
    queued().erase(found);
}

} // namespace

// Lives on the loop: only the loop's thread touches it.
struct X11EventThread::Hub {
    struct Watcher {
        Window window;
        OnEvent onEvent;
        OnLost onLost;
    };

    std::map<std::uint64_t, Watcher> watchers;
    std::uint64_t nextId = 1;
    bool lost = false;

    // Watchers may come and go while one of them runs, itself too: each is looked up again
    // before its turn, and runs from a copy.
    template <typename Call>
    void each(Call call) {
        std::vector<std::uint64_t> ids;
        for (const auto& [id, watcher] : watchers) ids.push_back(id);
        for (const std::uint64_t id : ids) {
            const auto found = watchers.find(id);
            if (found == watchers.end()) continue;
            const Watcher watcher = found->second;
            call(watcher);
        }
    }

    void dispatch(const XEvent& event) {
        each([&](const Watcher& watcher) {
            if (watcher.window == event.xany.window && watcher.onEvent) watcher.onEvent(event);
        });
    }

    void connectionLost() {
        if (lost) return;
        lost = true;
        each([](const Watcher& watcher) {
            if (watcher.onLost) watcher.onLost();
        });
    }
};

X11EventThread::X11EventThread(std::shared_ptr<X11Display> display, RunLoop& loop)
    : display_(std::move(display)), loop_(loop), hub_(std::make_shared<Hub>()),
      stop_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), queued_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!stop_.isOpen() || !queued_.isOpen()) {
        throw std::system_error(errno, std::generic_category(), "eventfd for the X event thread");
    }
    if (!display_->lost()) hearQueuedEvents(display_->get(), queued_.get());
    thread_ = std::thread([this] { read(); });
}

X11EventThread::~X11EventThread() {
    wakeReader(stop_.get());
    thread_.join();
    stopHearingQueuedEvents(display_->get(), display_->lost());
}

bool X11EventThread::lost() const { return hub_->lost; }

X11EventThread::Watch X11EventThread::watch(Window window, OnEvent onEvent, OnLost onLost) {
    const std::uint64_t id = hub_->nextId++;
    hub_->watchers.emplace(id, Hub::Watcher{window, std::move(onEvent), std::move(onLost)});
    return Watch(hub_, id);
}

void X11EventThread::read() {
    Display* display = display_->get();
    const std::weak_ptr<Hub> hub = hub_;
    // Events another thread's round trip read into Xlib's queue are told of by `eventQueued`;
    // the slow check is for those of an extension whose own conversion replaced it later.
    constexpr int queueCheckMilliseconds = 1000;
    pollfd waits[3] = {{ConnectionNumber(display), POLLIN, 0}, {stop_.get(), POLLIN, 0}, {queued_.get(), POLLIN, 0}};
    while (true) {
        std::uint64_t told = 0;
        [[maybe_unused]] const auto drained = ::read(queued_.get(), &told, sizeof told);
        while (!display_->lost() && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            loop_.post([hub, event] {
                if (const auto alive = hub.lock()) alive->dispatch(event);
            });
        }
        if (display_->lost()) {
            loop_.post([hub] {
                if (const auto alive = hub.lock()) alive->connectionLost();
            });
            return;
        }
        waits[0].revents = waits[1].revents = waits[2].revents = 0;
        if (poll(waits, 3, queueCheckMilliseconds) < 0 && errno != EINTR) return;
        if (waits[1].revents != 0) return;
    }
}

X11EventThread::Watch& X11EventThread::Watch::operator=(Watch&& other) noexcept {
    if (this != &other) {
        reset();
        hub_ = std::move(other.hub_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void X11EventThread::Watch::reset() {
    if (id_ == 0) return;
    if (const auto hub = hub_.lock()) hub->watchers.erase(id_);
    id_ = 0;
}

} // namespace tarvo
