#include "Platform/Xclip/XclipClipboard.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Process/ChildProcess.h"
#include "Platform/Process/SearchPath.h"
#include "TarvoBase/FileDescriptor.h"

namespace tarvo {
namespace {

bool writeAll(const FileDescriptor& to, std::string_view bytes) {
    // An xclip that ended before reading (no display after all) must not end this program with
    // SIGPIPE: the signal is held back for this write and taken if it came.
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &brokenPipe, &before);
    bool whole = true;
    while (!bytes.empty()) {
        const ssize_t written = ::write(to.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            whole = false;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (!whole) {
        const timespec none{0, 0};
        while (::sigtimedwait(&brokenPipe, nullptr, &none) == SIGPIPE) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return whole;
}

// What xclip says once it owns the selection and waits for programs to ask for the text.
constexpr std::string_view serving = "Waiting for selection request";

// Whether xclip came to serve the selection within `patience`: it said so on `said` before it
// ended. Nothing when it did neither in time.
std::optional<bool> servesWithin(const ChildProcess& child, const FileDescriptor& said,
                                 std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::string heard;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd watched[2] = {{said.get(), POLLIN, 0}, {child.endedDescriptor(), POLLIN, 0}};
        const int ready = ::poll(watched, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (watched[0].revents != 0) {
            char chunk[256];
            const ssize_t read = ::read(said.get(), chunk, sizeof chunk);
            if (read > 0) {
                heard.append(chunk, static_cast<std::size_t>(read));
                if (heard.find(serving) != std::string::npos) return true;
                continue;
            }
            if (read < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        }
        if (watched[1].revents != 0 || watched[0].revents != 0) return false;
    }
}

} // namespace

XclipClipboard::XclipClipboard(std::optional<std::string> xclip, std::optional<std::string> display)
    : xclip_(std::move(xclip)), display_(std::move(display)) {}

XclipClipboard XclipClipboard::current(const char* searchPath, const char* display) {
    std::optional<std::string> named;
    if (display && *display) named = display;
    return XclipClipboard(SearchPath::find(searchPath ? searchPath : "", "xclip"), std::move(named));
}

void XclipClipboard::put(const std::string& text) {
    if (!exists()) throw std::runtime_error("this computer has no clipboard");
    // The xclip serving the last text ends: the new one takes the selection from it anyway.
    serving_.reset();
    said_.reset();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("could not make a pipe for xclip");
    FileDescriptor input(ends[0]);
    FileDescriptor feed(ends[1]);
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("could not make a pipe for xclip");
    FileDescriptor said(ends[0]);
    FileDescriptor saying(ends[1]);
    // xclip says a line at each request it serves, and nobody reads past the first: a full pipe
    // must not stop it serving.
    ::fcntl(saying.get(), F_SETFL, ::fcntl(saying.get(), F_GETFL) | O_NONBLOCK);
    const FileDescriptor nowhere(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!nowhere.isOpen()) throw std::runtime_error("could not open /dev/null for xclip");
    // In the foreground, where it says when it serves; in its own session, so that a stop
    // signal meant for this program reaches it only through this program's end.
    ChildProcess child = ChildProcess::spawn(*xclip_, {"-verbose", "-selection", "clipboard"},
                                             {input.get(), nowhere.get(), saying.get()}, true);
    input.reset();
    saying.reset();
    const bool fed = writeAll(feed, text);
    feed.reset();
    const std::optional<bool> serves = servesWithin(child, said, patience);
    if (!serves) {
        child.signal(SIGKILL);
        child.reap();
        throw std::runtime_error("xclip did not take the text within " + std::to_string(patience.count()) + " s");
    }
    if (!fed || !*serves) {
        child.signal(SIGKILL);
        child.reap();
        throw std::runtime_error("xclip could not put the text on the clipboard of display " + *display_);
    }
    serving_.emplace(std::move(child));
    said_ = std::move(said);
}

} // namespace tarvo
