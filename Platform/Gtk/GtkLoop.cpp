#include "Platform/Gtk/GtkLoop.h"

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <optional>
#include <string>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "TarvoBase/PlainLog.h"

namespace tarvo {
namespace {

// The companion draws nothing with OpenGL. With it, GDK loads the GL driver for each display it
// opens and unloads it as the display closes, and the driver loses what it keeps for the life of
// the process each time a display goes and comes back. GDK reads the setting only as it starts:
// what the user's environment held is put back for the programs the companion starts.
bool initWithoutOpenGL() {
    const gchar* chosen = g_getenv("GDK_GL");
    const std::optional<std::string> before = chosen ? std::optional<std::string>(chosen) : std::nullopt;
    g_setenv("GDK_GL", "disable", TRUE);
    const bool opened = gtk_init_check(nullptr, nullptr) == TRUE;
    if (before) {
        g_setenv("GDK_GL", before->c_str(), TRUE);
    } else {
        g_unsetenv("GDK_GL");
    }
    return opened;
}

// The program's formatting must not follow the user's locale because GTK opened.
bool openGtk(bool displayNamed) {
    static const bool opened = [displayNamed] {
        // An empty variable names no display either: GTK would fail to open it, having set up half
        // of itself.
        if (!displayNamed) return false;
        X11Display::prepareProcess();
        gtk_disable_setlocale();
        // The class every window of the companion carries, by which the desktop tells them apart.
        g_set_prgname("com.tarvo.companion");
        gdk_set_program_class("com.tarvo.companion");
        // What a taskbar shows for the program: GDK names its windows' group leader with it, and
        // it would otherwise be the class above.
        g_set_application_name("Tarvo");
        // With XInput 2, GDK asks the pointer's state with XIQueryPointer and frees the button mask
        // whether or not the call filled it: once the server has gone, that frees garbage. The
        // windows need nothing of XInput 2 (no touch, no tablets); core events ask nothing to free.
        gdk_disable_multidevice();
        const std::lock_guard opening(X11Display::openings());
        return initWithoutOpenGL();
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

std::shared_ptr<GtkLoop> GtkLoop::open(RunLoop& loop, const UserEnvironment& environment) {
    if (!openGtk(environment.hasDisplay())) return nullptr;
    std::shared_ptr<GtkLoop> made(new GtkLoop(loop));
    made->adoptDisplay();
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

// Only an X display can be kept from ending the process; on another kind GTK's own rules hold.
void GtkLoop::adoptDisplay() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    display_ = X11Display::adopt(gdk_x11_display_get_xdisplay(display));
    displayName_ = display_->name();
}

// Each window lets go of its widgets while GTK's display still stands; then the display closes,
// which takes its source off GLib's context, so that a dead connection wakes nobody.
void GtkLoop::closeLostDisplay() {
    PlainLog::write("tarvo: the display " + displayName_ +
                    " went away — the windows are closed until a display is there again; capture and relay go on");
    tellWatchers(&DisplayWatcher::lost);
    display_.reset();
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    // GTK lets go of the display's tooltip, made once the pointer first entered a window, only as
    // the display closes, after the display's settings have gone; its window's end then asks for
    // them and GLib complains. Let go of it while they still stand, as the close would.
    g_object_set_data(G_OBJECT(display), "gdk-display-current-tooltip", nullptr);
    gdk_display_close(display);
}

bool GtkLoop::displayOpen() {
    if (display_ && display_->lost()) closeLostDisplay();
    if (display_) return true;
    if (displayName_.empty()) return false;
    GdkDisplay* display = nullptr;
    {
        const std::lock_guard opening(X11Display::openings());
        display = gdk_display_open(displayName_.c_str());
    }
    if (!display) return false;
    gdk_display_manager_set_default_display(gdk_display_manager_get(), display);
    display_ = X11Display::adopt(gdk_x11_display_get_xdisplay(display));
    PlainLog::write("tarvo: the display " + displayName_ + " is there again — the windows show on it");
    tellWatchers(&DisplayWatcher::back);
    postTurn();
    return true;
}

// A watcher may go, or another come, while they are told.
void GtkLoop::tellWatchers(std::function<void()> DisplayWatcher::*which) {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, watcher] : watchers_) ids.push_back(id);
    for (const std::uint64_t id : ids) {
        const auto found = watchers_.find(id);
        if (found == watchers_.end() || !(found->second.*which)) continue;
        const std::function<void()> tell = found->second.*which;
        tell();
    }
}

std::uint64_t GtkLoop::watchDisplay(DisplayWatcher watcher) {
    const std::uint64_t id = nextWatcher_++;
    watchers_.emplace(id, std::move(watcher));
    return id;
}

void GtkLoop::unwatchDisplay(std::uint64_t id) { watchers_.erase(id); }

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
    if (display_ && display_->lost()) closeLostDisplay();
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
