#include "Platform/Gtk/GtkLoop.h"

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <cstdlib>

#include <gtk/gtk.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>


namespace tarvo {
namespace {

// The program's formatting must not follow the user's locale because GTK opened.
bool openGtk() {
    static const bool opened = [] {
        // An empty variable names no display either: GTK would fail to open it, having set up half
        // of itself.
        const auto named = [](const char* variable) {
            const char* value = std::getenv(variable);
            return value && *value;
        };
        if (!named("DISPLAY") && !named("WAYLAND_DISPLAY")) return false;
        gtk_disable_setlocale();
        // The class every window of the companion carries, by which the desktop tells them apart.
        g_set_prgname("com.tarvo.companion");
        gdk_set_program_class("com.tarvo.companion");
        return gtk_init_check(nullptr, nullptr) == TRUE;
    }();
    return opened;
}

void pollNow(std::vector<GPollFD>& fds) {
    std::vector<pollfd> polled(fds.size());
    for (std::size_t index = 0; index < fds.size(); ++index) {
        polled[index] = {fds[index].fd, static_cast<short>(fds[index].events), 0};
    }
    int ready;
    do {
        ready = ::poll(polled.data(), polled.size(), 0);
    } while (ready < 0 && errno == EINTR);
    for (std::size_t index = 0; index < fds.size(); ++index) {
        fds[index].revents = ready > 0 ? static_cast<gushort>(polled[index].revents) : 0;
    }
}

} // namespace

std::shared_ptr<GtkLoop> GtkLoop::open(RunLoop& loop) {
    if (!openGtk()) return nullptr;
    std::shared_ptr<GtkLoop> made(new GtkLoop(loop));
    made->start();
    return made;
}

GtkLoop::GtkLoop(RunLoop& loop)
    : loop_(loop), context_(g_main_context_default()), hold_(loop), interrupt_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    g_main_context_acquire(context_);
}

GtkLoop::~GtkLoop() {
    close();
    g_main_context_release(context_);
}

void GtkLoop::close() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    handed_.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(interrupt_.get(), &one, sizeof one);
    if (waiter_.joinable()) waiter_.join();
}

void GtkLoop::start() {
    waiter_ = std::thread([this] { wait(); });
    postTurn();
}

void GtkLoop::nudge() { postTurn(); }

void GtkLoop::postTurn() {
    if (turnPosted_) return;
    turnPosted_ = true;
    loop_.post([weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->turnPosted_ = false;
            self->turn();
        }
    });
}

// Check and dispatch what the last query's descriptors and time-out made ready, then prepare
// and query for the wait that follows. A turn asked for while one dispatches runs after it.
void GtkLoop::turn() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
    }
    if (turning_) {
        postTurn();
        return;
    }
    turning_ = true;
    if (queried_) {
        pollNow(fds_);
        if (g_main_context_check(context_, maxPriority_, fds_.data(), static_cast<gint>(fds_.size()))) {
            g_main_context_dispatch(context_);
        }
    }
    const bool ready = g_main_context_prepare(context_, &maxPriority_) == TRUE;
    gint timeout = -1;
    fds_.resize(std::max<std::size_t>(fds_.size(), 8));
    for (;;) {
        const gint needed =
            g_main_context_query(context_, maxPriority_, &timeout, fds_.data(), static_cast<gint>(fds_.size()));
        if (static_cast<std::size_t>(needed) <= fds_.size()) {
            fds_.resize(static_cast<std::size_t>(needed));
            break;
        }
        fds_.resize(static_cast<std::size_t>(needed));
    }
    queried_ = true;
    turning_ = false;
    if (ready || timeout == 0) {
        postTurn();
    } else {
        handOver(timeout);
    }
}

void GtkLoop::handOver(int timeout) {
    {
        std::lock_guard lock(mutex_);
        waitFds_ = fds_;
        waitTimeout_ = timeout;
        ++generation_;
    }
    handed_.notify_one();
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(interrupt_.get(), &one, sizeof one);
}

// Waits on the descriptors last handed over, or their time-out, and posts one turn; then waits
// for the descriptors of the next query. Descriptors handed over meanwhile are waited on afresh.
void GtkLoop::wait() {
    std::uint64_t seen = 0;
    for (;;) {
        std::vector<pollfd> polled;
        int timeout;
        {
            std::unique_lock lock(mutex_);
            handed_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            for (const GPollFD& fd : waitFds_) polled.push_back({fd.fd, static_cast<short>(fd.events), 0});
            timeout = waitTimeout_;
        }
        polled.push_back({interrupt_.get(), POLLIN, 0});
        const int ready = ::poll(polled.data(), polled.size(), timeout);
        if (ready < 0 && errno == EINTR) {
            std::lock_guard lock(mutex_);
            --seen;
            continue;
        }
        if (polled.back().revents != 0) {
            std::uint64_t count;
            [[maybe_unused]] const auto read = ::read(interrupt_.get(), &count, sizeof count);
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            // Only the hand-over woke it: wait on the newest descriptors.
            if (ready == 1) {
                if (generation_ == seen) --seen;
                continue;
            }
        }
        loop_.post([weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->turn();
        });
    }
}

} // namespace tarvo
