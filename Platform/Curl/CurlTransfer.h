#pragma once

#include <curl/curl.h>

#include <atomic>
#include <coroutine>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Curl/CurlAnswerBody.h"
#include "Platform/Curl/CurlHandles.h"
#include "TarvoBase/Clock.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoClient/HttpTransport.h"

namespace tarvo {

// One exchange on the transport's I/O thread, shared by that thread and the task awaiting it.
// The I/O thread drives the curl side and hands the outcome back to the loop that awaited it;
// once the awaiting side has gone, the outcome goes nowhere.
class CurlTransfer : public std::enable_shared_from_this<CurlTransfer> {
public:
    // Refuses, before anything is sent, a header that would not reach the other end as given.
    // `heldAnswers` counts the body bytes held by every transfer of the transport; one whose
    // body would take it past `heldAnswersLimit` is refused as too large.
    CurlTransfer(HttpTransport::Request request, std::atomic<std::size_t>& heldAnswers);

    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // The awaiting side, on its loop's thread.
    void awaitOn(RunLoop& loop, std::coroutine_handle<> waiter);
    void abandon();
    HttpTransport::Response take();

    // The I/O thread. `prepare` readies a fresh or reset handle and starts the idle time.
    void prepare(CURL* easy, CURLSH* share, const std::optional<std::string>& caFile, const Clock& clock);
    Clock::Instant idleDeadline() const { return lastActivity_ + request_.timeout; }
    void finish(CURL* easy, CURLcode code);
    void fail(std::string text);
    // The request's limit on the answer's body, within the transport's own.
    std::size_t answerLimit() const;
    static constexpr std::size_t heldAnswersLimit = HttpTransport::largestAnswer + CurlAnswerBody::pieceSize;
    std::string idleFailure() const;
    // Whether the transfer paused because its streamed body had nothing ready; true once each
    // time, for the I/O thread to let curl ask again.
    bool takePausedForBody();
    bool pausedForBody() const { return pausedForBody_; }

private:
    using Outcome = std::variant<HttpTransport::Response, HttpTransport::Failure, HttpTransport::AnswerTooLarge>;

    void refuseTooLarge();
    bool fits(std::size_t length);
    static std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* transfer);
    static std::size_t sendBody(char* into, std::size_t size, std::size_t count, void* transfer);
    static std::size_t noteHeader(char* data, std::size_t size, std::size_t count, void* transfer);
    static int noteProgress(void* transfer, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                            curl_off_t upNow);
    void moved() { lastActivity_ = clock_->now(); }
    void deliver(Outcome outcome);
    void resumeWaiter();

    const HttpTransport::Request request_;
    const CurlHeaderList headers_;

    const Clock* clock_ = nullptr;
    Clock::Instant lastActivity_{};
    curl_off_t downloaded_ = 0;
    curl_off_t uploaded_ = 0;
    CurlAnswerBody body_;
    std::vector<std::string> setCookies_;
    bool tooLarge_ = false;
    bool othersTooLarge_ = false;
    bool pausedForBody_ = false;
    // Waiting for the body's next bytes since it last gave some.
    bool bodyStalled_ = false;
    std::optional<std::string> bodyFailure_;
    char errorText_[CURL_ERROR_SIZE] = {};
    std::optional<Outcome> outcome_;

    std::mutex mutex_;
    RunLoop* loop_ = nullptr;
    std::coroutine_handle<> waiter_;
};

} // namespace tarvo
