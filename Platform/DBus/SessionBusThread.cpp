#include "Platform/DBus/SessionBusThread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tarvo {
namespace {

// Until the earliest deadline of a call under way, in milliseconds; -1 for none.
int pollTimeout(sd_bus* bus) {
    std::uint64_t due = 0;
    if (sd_bus_get_timeout(bus, &due) < 0 || due == UINT64_MAX) return -1;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowMicros = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
    return due <= nowMicros ? 0 : static_cast<int>((due - nowMicros + 999) / 1000);
}

} // namespace

std::unique_ptr<SessionBusThread> SessionBusThread::connect(const std::optional<std::string>& address) {
    FileDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.isOpen()) return nullptr;
    SdBus bus;
    if (address) {
        bus = connectToBus(address);
    } else {
        sd_bus* opened = nullptr;
        if (sd_bus_open_user(&opened) >= 0) bus.reset(opened);
    }
    if (!bus) return nullptr;
    std::unique_ptr<SessionBusThread> thread(new SessionBusThread(std::move(bus), std::move(wake)));
    // The address the connection was made to, where a bus that went is looked for again.
    const char* reached = nullptr;
    if (address) {
        thread->address_ = address;
    } else if (sd_bus_get_address(thread->bus(), &reached) >= 0 && reached) {
        thread->address_ = std::string(reached);
    }
    return thread;
}

SessionBusThread::SessionBusThread(SdBus bus, FileDescriptor wake) : bus_(std::move(bus)), wake_(std::move(wake)) {}

SessionBusThread::~SessionBusThread() {
    if (thread_.joinable()) {
        stopping_ = true;
        const std::uint64_t one = 1;
        while (::write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    slots_.clear();
}

void SessionBusThread::keep(sd_bus_slot* slot) { slots_.emplace_back(slot); }

void SessionBusThread::whenLost(std::function<void()> onLost, std::function<bool()> onReconnected) {
    onLost_ = std::move(onLost);
    onReconnected_ = std::move(onReconnected);
}

void SessionBusThread::start() {
    thread_ = std::thread([this] { serve(); });
}

void SessionBusThread::post(std::function<void()> work) {
    {
        std::lock_guard guard(lock_);
        if (stopping_) return;
        posted_.push_back(std::move(work));
    }
    const std::uint64_t one = 1;
    while (::write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void SessionBusThread::runPosted() {
    std::uint64_t count = 0;
    while (::read(wake_.get(), &count, sizeof count) < 0 && errno == EINTR) {
    }
    std::deque<std::function<void()>> work;
    {
        std::lock_guard guard(lock_);
        work.swap(posted_);
    }
    for (auto& each : work) each();
}

// Until it is stopped; a bus that goes away is looked for again.
void SessionBusThread::serve() {
    while (!stopping_) {
        if (serveConnection()) return;
        // The old connection's objects and matches go with it; the closed connection stays, so
        // that posted work finds calls failing rather than no connection at all.
        slots_.clear();
        if (onLost_) onLost_();
        reconnect();
    }
}

bool SessionBusThread::serveConnection() {
    while (!stopping_) {
        runPosted();
        int processed = 0;
        // A connection that ends answers each call under way with an error before it says so.
        while ((processed = sd_bus_process(bus_.get(), nullptr)) > 0) {
        }
        if (processed < 0) return false;
        sd_bus_flush(bus_.get());
        pollfd watched[2] = {{wake_.get(), POLLIN, 0},
                             {sd_bus_get_fd(bus_.get()), static_cast<short>(sd_bus_get_events(bus_.get())), 0}};
        if (::poll(watched, 2, pollTimeout(bus_.get())) < 0 && errno != EINTR) return false;
    }
    return true;
}

// Runs posted work meanwhile, and tries the address again at each interval until a connection
// is made and set up, or until stopping.
void SessionBusThread::reconnect() {
    auto nextTry = std::chrono::steady_clock::now() + std::chrono::milliseconds(retryMilliseconds);
    while (!stopping_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextTry - std::chrono::steady_clock::now());
        pollfd watched{wake_.get(), POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (stopping_) return;
        if (ready > 0) runPosted();
        if (std::chrono::steady_clock::now() < nextTry) continue;
        nextTry = std::chrono::steady_clock::now() + std::chrono::milliseconds(retryMilliseconds);
        if (!address_ || !onReconnected_) continue;
        SdBus fresh = connectToBus(address_);
        if (!fresh) continue;
        SdBus old = std::exchange(bus_, std::move(fresh));
        if (onReconnected_()) return;
        slots_.clear();
        bus_ = std::move(old);
    }
}

} // namespace tarvo
