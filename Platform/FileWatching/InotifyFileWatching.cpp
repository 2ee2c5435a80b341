/*
 * Watches files through a background thread that polls an inotify descriptor and an eventfd.
 * `watch` adds a kernel watch on the file's folder, shared and counted per folder, and records an
 * entry keyed by a new id. Dropping the returned handle calls `stopWatching`. The thread gathers
 * the matching ids over a burst, then calls each callback with the mutex released, setting
 * `running_` so that a stop from another thread waits for that call to end.
 */
#include "Platform/FileWatching/InotifyFileWatching.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <set>
#include <system_error>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace tarvo {
namespace {

// A burst ends after 10 ms with no event, or 100 ms after it began.
constexpr int quietMilliseconds = 10;
constexpr std::chrono::milliseconds mostSettling{100};

// Creation and both halves of a rename are included, so a file replaced in place is heard.
constexpr std::uint32_t changes =
    IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB;

} // namespace

class InotifyFileWatching::FileWatch final : public Watch {
public:
    FileWatch(InotifyFileWatching& watching, int id) : watching_(watching), id_(id) {}
    ~FileWatch() override { watching_.stopWatching(id_); }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

private:
    InotifyFileWatching& watching_;
    int id_;
};

InotifyFileWatching::InotifyFileWatching()
    : inotify_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!inotify_.isOpen() || !wake_.isOpen()) throw std::system_error(errno, std::generic_category(), "inotify");
    thread_ = std::thread([this] { run(); });
}

InotifyFileWatching::~InotifyFileWatching() {
    // Writing to the eventfd wakes `poll`, and `run` returns. The thread is joined before the
    // members are destroyed, so the descriptors stay open while it runs.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
}

std::unique_ptr<FileWatching::Watch> InotifyFileWatching::watch(const std::filesystem::path& file,
                                                                 std::function<void()> changed) {
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    const std::lock_guard lock(mutex_);
    // The kernel gives one descriptor per watched folder, which is why `folders_` keeps counts. A
    // failure returns null rather than throwing.
    const int watched = ::inotify_add_watch(inotify_.get(), folder.c_str(), changes | IN_ONLYDIR);
    if (watched < 0) return nullptr;
    ++folders_[watched];
    const int id = nextId_++;
    entries_[id] = Entry{.folder = watched,
                         .name = file.filename().string(),
                         .changed = std::make_shared<const std::function<void()>>(std::move(changed))};
    return std::make_unique<FileWatch>(*this, id);
}

// On the callback thread itself it does not wait, since it would be waiting on its own call. On
// any other thread it waits until `run` has left this id's callback.
void InotifyFileWatching::stopWatching(int id) {
    std::unique_lock lock(mutex_);
    const auto entry = entries_.find(id);
    if (entry == entries_.end()) return;
    const int folder = entry->second.folder;
    entries_.erase(entry);
    if (--folders_[folder] == 0) {
        folders_.erase(folder);
        ::inotify_rm_watch(inotify_.get(), folder);
    }
    if (std::this_thread::get_id() != thread_.get_id()) callEnded_.wait(lock, [&] { return running_ != id; });
}

// Notes the watches the events waiting on the descriptor are for.
void InotifyFileWatching::drain(std::vector<char>& buffer, std::set<int>& called) {
    // The descriptor is nonblocking, so the loop ends once the queue is empty.
    for (ssize_t got; (got = ::read(inotify_.get(), buffer.data(), buffer.size())) > 0;) {
        const std::lock_guard lock(mutex_);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // An overflow means events were lost, so every watch is called.
            const bool everyWatch = (event->mask & IN_Q_OVERFLOW) != 0;
            const std::string name = event->len > 0 ? std::string(event->name) : std::string();
            for (const auto& [id, entry] : entries_) {
                if (everyWatch || (entry.folder == event->wd && entry.name == name)) called.insert(id);
            }
        }
    }
}

// The callbacks run with the lock let go, so that one may drop its own watch or another's; a
// watch dropped on another thread meanwhile waits for its call to end.
void InotifyFileWatching::run() {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        pollfd fds[] = {{.fd = inotify_.get(), .events = POLLIN, .revents = 0},
                        {.fd = wake_.get(), .events = POLLIN, .revents = 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        // A writer's one change is often many writes in a row (a transaction's frames, each a
        // write of its header and one of its page): they are heard as one once the files have
        // been quiet a moment, or after a longer while at most.
        std::set<int> called;
        // Events at 0, 5 and 12 ms end the burst near 22 ms. Writes every 5 ms are cut off at 100
        // ms, and the rest are heard in the next round.
        const auto latest = std::chrono::steady_clock::now() + mostSettling;
        do {
            drain(buffer, called);
            pollfd more{.fd = inotify_.get(), .events = POLLIN, .revents = 0};
            if (::poll(&more, 1, quietMilliseconds) <= 0) break;
        } while (std::chrono::steady_clock::now() < latest);
        drain(buffer, called);
        // Each watch is called at most once per burst.
        for (const int id : called) {
            std::unique_lock lock(mutex_);
            const auto entry = entries_.find(id);
            // A watch dropped during the burst, or by an earlier callback, is skipped.
            if (entry == entries_.end()) continue;
            // The callback is copied out, so it outlives its entry if that entry is erased during
            // the call.
            const std::shared_ptr<const std::function<void()>> changed = entry->second.changed;
            running_ = id;
            lock.unlock();
            (*changed)();
            lock.lock();
            running_ = -1;
            callEnded_.notify_all();
        }
    }
}

} // namespace tarvo
