/*
 * Runs every transfer from a background I/O thread. perform wraps the request in a CurlTransfer,
 * and on suspension the Handover queues it under mutex_ and writes to an eventfd. The thread waits
 * in epoll on that eventfd and on the sockets curl asks it to watch. It adds queued transfers to
 * the multi handle and passes socket readiness and curl's timer to curl_multi_socket_action. It
 * then collects finished transfers and fails idle ones, so each outcome resumes its task on the
 * task's own RunLoop. Easy handles go back to a small spare pool after each transfer.
 */
#include "Platform/Curl/CurlHttpTransport.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <utility>

#include "Platform/Curl/CurlTransfer.h"
#include "TarvoBase/RunLoop.h"

namespace tarvo {
namespace {

// Handles kept for reuse once their transfers end; more are made when more run at once.
constexpr std::size_t spareLimit = 16;
// The failure given to a transfer queued after the destructor began, and to every transfer still
// running or queued when the thread stops.
const std::string shutDown = "the HTTP transport was shut down";
// How soon a streamed body that had nothing ready is asked again: a file read ahead on its own
// thread is rarely behind the network, and a hung one fails by the request's idle time.
constexpr std::chrono::milliseconds bodyLookInterval{5};

} // namespace

// Hands the transfer to the I/O thread once the task has suspended, and keeps the task's loop
// waiting for the outcome.
class CurlHttpTransport::Handover {
public:
    Handover(CurlHttpTransport& transport, std::shared_ptr<CurlTransfer> transfer)
        : transport_(transport), transfer_(std::move(transfer)) {}
    // Runs when the perform task's frame goes away, so an outcome arriving after that finds no
    // loop and resumes nothing.
    ~Handover() { transfer_->abandon(); }

    Handover(const Handover&) = delete;
    Handover& operator=(const Handover&) = delete;

    bool await_ready() const noexcept { return false; }
    // The loop and waiter are recorded before the transfer can reach the I/O thread, so even an
    // outcome delivered at once knows whom to resume. The hold lasts as long as this Handover.
    void await_suspend(std::coroutine_handle<> awaiting) {
        RunLoop& loop = RunLoop::current();
        hold_.emplace(loop);
        transfer_->awaitOn(loop, awaiting);
        transport_.start(transfer_);
    }
    // A Failure or AnswerTooLarge outcome is rethrown here, into the awaiting task.
    Response await_resume() { return transfer_->take(); }

private:
    CurlHttpTransport& transport_;
    std::shared_ptr<CurlTransfer> transfer_;
    std::optional<RunLoop::Hold> hold_;
};

CurlHttpTransport::CurlHttpTransport(std::optional<std::string> caFile, std::shared_ptr<Clock> clock)
    : caFile_(std::move(caFile)), clock_(std::move(clock)) {
    static std::once_flag initialised;
    // curl_global_init must run before any handle is made and is not thread-safe, so call_once
    // makes it run once per process.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Shares the DNS cache and TLS sessions among all easy handles, as the setopt calls below set
    // it up.
    share_.reset(curl_share_init());
    events_.reset(epoll_create1(EPOLL_CLOEXEC));
    multi_.reset(curl_multi_init());
    // Non-blocking, so a write from any thread only adds to its counter, and a single read clears
    // every wake at once.
    wakeup_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    epoll_event wakeup{};
    wakeup.events = EPOLLIN;
    wakeup.data.fd = wakeup_.get();
    // Any failed step throws; the handles and descriptors made so far are released by their
    // owners.
    if (!share_ || !multi_ || !events_.isOpen() || !wakeup_.isOpen() ||
        epoll_ctl(events_.get(), EPOLL_CTL_ADD, wakeup_.get(), &wakeup) != 0 ||
        curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
        curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK ||
        curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETFUNCTION, watchSocket) != CURLM_OK ||
        curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETDATA, this) != CURLM_OK ||
        curl_multi_setopt(multi_.get(), CURLMOPT_TIMERFUNCTION, setTimer) != CURLM_OK ||
        curl_multi_setopt(multi_.get(), CURLMOPT_TIMERDATA, this) != CURLM_OK) {
        throw Failure("could not start the HTTP transport");
    }
    // Started last, once every member the thread reads is set.
    thread_ = std::thread([this] { serve(); });
}

CurlHttpTransport::~CurlHttpTransport() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so any later start fails its transfer at once instead of queueing it
        // where nobody takes it.
        stopping_ = true;
    }
    wake();
    thread_.join();
}

Task<HttpTransport::Response> CurlHttpTransport::perform(Request request) {
    // The transfer is shared between this task and the I/O thread, and its body counts into
    // heldAnswers_.
    Handover handover(*this, std::make_shared<CurlTransfer>(std::move(request), heldAnswers_));
    co_return co_await handover;
}

void CurlHttpTransport::start(std::shared_ptr<CurlTransfer> transfer) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            arriving_.push_back(std::move(transfer));
            // Cleared once queued, so the check after the lock tells a queued transfer from a
            // refused one.
            transfer = nullptr;
        }
    }
    if (transfer) {
        // Failed outside the lock, since failing posts the resumption to the task's loop.
        transfer->fail(shutDown);
        return;
    }
    wake();
}

void CurlHttpTransport::wake() {
    const std::uint64_t one = 1;
    // The result is ignored: even if the write is refused, the counter is nonzero and the
    // descriptor stays readable, so the thread still wakes.
    static_cast<void>(::write(wakeup_.get(), &one, sizeof(one)));
}

int CurlHttpTransport::watchSocket(CURL*, curl_socket_t socket, int what, void* opaque, void*) {
    const int events = static_cast<CurlHttpTransport*>(opaque)->events_.get();
    // curl says so before it closes the socket, so the descriptor is still this socket's.
    if (what == CURL_POLL_REMOVE) {
        epoll_ctl(events, EPOLL_CTL_DEL, socket, nullptr);
        return 0;
    }
    epoll_event watch{};
    watch.events = (what & CURL_POLL_IN ? EPOLLIN : 0u) | (what & CURL_POLL_OUT ? EPOLLOUT : 0u);
    watch.data.fd = socket;
    // Adding is tried first; EEXIST means the socket is already watched, so its events are changed
    // instead. Any other error returns -1, which curl takes as a failure.
    if (epoll_ctl(events, EPOLL_CTL_ADD, socket, &watch) == 0) return 0;
    return errno == EEXIST && epoll_ctl(events, EPOLL_CTL_MOD, socket, &watch) == 0 ? 0 : -1;
}

int CurlHttpTransport::setTimer(CURLM*, long milliseconds, void* opaque) {
    auto* transport = static_cast<CurlHttpTransport*>(opaque);
    // curl passes -1 to drop its timer. Passing 0 sets the due time to now, so the next epoll_wait
    // waits 0 ms and the time-out action runs at once.
    transport->curlDue_.reset();
    if (milliseconds >= 0) transport->curlDue_ = transport->clock_->now() + std::chrono::milliseconds(milliseconds);
    return 0;
}

void CurlHttpTransport::serve() {
    std::array<epoll_event, 64> ready;
    for (;;) {
        const int count = epoll_wait(events_.get(), ready.data(), static_cast<int>(ready.size()), waitMilliseconds());
        for (int i = 0; i < count; ++i) {
            // Anything but the eventfd is a socket curl asked to watch.
            if (ready[i].data.fd != wakeup_.get()) {
                act(ready[i].data.fd, static_cast<int>(ready[i].events));
            } else if (!takeArriving()) {
                failAll(shutDown);
                return;
            }
        }
        if (curlDue_ && *curlDue_ <= clock_->now()) {
            curlDue_.reset();
            int active = 0;
            curl_multi_socket_action(multi_.get(), CURL_SOCKET_TIMEOUT, 0, &active);
        }
        // Finished transfers are collected before idle ones are failed, so one that ended in this
        // pass has already left running_ and is never failed as idle.
        resumeWaitingBodies();
        collectFinished();
        failIdle();
    }
}

void CurlHttpTransport::resumeWaitingBodies() {
    for (const auto& [easy, running] : running_) {
        // Taking the flag clears it, so each pause is continued once; curl then calls sendBody
        // again.
        if (running.transfer->takePausedForBody()) curl_easy_pause(easy, CURLPAUSE_CONT);
    }
}

// False once the transport is stopping.
bool CurlHttpTransport::takeArriving() {
    std::uint64_t wakes = 0;
    // Only clears the counter; how many wakes there were does not matter.
    static_cast<void>(::read(wakeup_.get(), &wakes, sizeof(wakes)));
    std::vector<std::shared_ptr<CurlTransfer>> arriving;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        // Swapped out so that begin runs without the mutex held.
        arriving.swap(arriving_);
    }
    for (auto& transfer : arriving) begin(std::move(transfer));
    return true;
}

void CurlHttpTransport::act(curl_socket_t socket, int events) {
    int flags = 0;
    if (events & EPOLLIN) flags |= CURL_CSELECT_IN;
    if (events & EPOLLOUT) flags |= CURL_CSELECT_OUT;
    // Errors and hang-ups are passed on so that curl notices the broken socket and ends its
    // transfer.
    if (events & (EPOLLERR | EPOLLHUP)) flags |= CURL_CSELECT_ERR;
    int active = 0;
    curl_multi_socket_action(multi_.get(), socket, flags, &active);
}

void CurlHttpTransport::begin(std::shared_ptr<CurlTransfer> transfer) {
    CurlEasy easy;
    if (spare_.empty()) {
        easy.reset(curl_easy_init());
    } else {
        easy = std::move(spare_.back());
        spare_.pop_back();
    }
    if (!easy) {
        transfer->fail("could not start a transfer");
        return;
    }
    try {
        // A rejected option or header throws Failure; the handle is still good for another
        // transfer, so it is kept.
        transfer->prepare(easy.get(), share_.get(), caFile_, *clock_);
    } catch (const Failure& failure) {
        transfer->fail(failure.what());
        recycle(std::move(easy));
        return;
    }
    if (curl_multi_add_handle(multi_.get(), easy.get()) != CURLM_OK) {
        transfer->fail("could not start a transfer");
        recycle(std::move(easy));
        return;
    }
    // Read before easy is moved into the map.
    CURL* key = easy.get();
    running_.emplace(key, Running{std::move(easy), std::move(transfer)});
}

void CurlHttpTransport::collectFinished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        // curl defines no other message kind today, but only DONE carries a result.
        if (message->msg != CURLMSG_DONE) continue;
        const CURLcode code = message->data.result;
        // Removed from the multi handle first; finish can still read the handle's status
        // afterwards.
        Running done = end(message->easy_handle);
        done.transfer->finish(done.easy.get(), code);
        recycle(std::move(done.easy));
    }
}

void CurlHttpTransport::failIdle() {
    const auto now = clock_->now();
    // Gathered first, because end erases from running_ and would invalidate the loop's iterators.
    std::vector<CURL*> idle;
    for (const auto& [easy, running] : running_) {
        if (running.transfer->idleDeadline() <= now) idle.push_back(easy);
    }
    for (CURL* easy : idle) {
        Running stalled = end(easy);
        stalled.transfer->fail(stalled.transfer->idleFailure());
        recycle(std::move(stalled.easy));
    }
}

void CurlHttpTransport::failAll(const std::string& text) {
    while (!running_.empty()) end(running_.begin()->first).transfer->fail(text);
    // Transfers queued but never begun are failed too, so no task waits forever.
    std::vector<std::shared_ptr<CurlTransfer>> arriving;
    {
        std::lock_guard lock(mutex_);
        arriving.swap(arriving_);
    }
    for (const auto& transfer : arriving) transfer->fail(text);
}

CurlHttpTransport::Running CurlHttpTransport::end(CURL* easy) {
    // extract keeps the Running alive after it leaves the map. The handle leaves the multi handle
    // before it can be recycled or freed.
    auto node = running_.extract(easy);
    curl_multi_remove_handle(multi_.get(), easy);
    return std::move(node.mapped());
}

void CurlHttpTransport::recycle(CurlEasy easy) {
    // Past spareLimit spares, the handle is dropped here and cleaned up by CurlEasy.
    if (spare_.size() >= spareLimit) return;
    // Clears every option set for the last request, so prepare starts afresh; the handle's
    // connections and caches stay.
    curl_easy_reset(easy.get());
    spare_.push_back(std::move(easy));
}

// Until curl's next time-out or the first idle deadline, or the next look at a body that had
// nothing ready, whichever is sooner; -1 for none.
int CurlHttpTransport::waitMilliseconds() const {
    std::optional<Clock::Instant> due = curlDue_;
    for (const auto& [easy, running] : running_) {
        auto deadline = running.transfer->idleDeadline();
        // A transfer paused for its body is looked at again within bodyLookInterval even when its
        // idle deadline is further off.
        if (running.transfer->pausedForBody()) deadline = std::min(deadline, clock_->now() + bodyLookInterval);
        if (!due || deadline < *due) due = deadline;
    }
    if (!due) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - clock_->now());
    // Rounded up so the wait never ends early: 2.3 ms left gives 3. A deadline already past gives
    // 0.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

} // namespace tarvo
