/*
 * Carries one request through a curl easy handle. The constructor checks the headers and builds
 * curl's header list, and prepare sets the URL, method, body and callbacks on a handle. On the I/O
 * thread the callbacks collect the body within the size limits, feed a streamed body, record
 * cookies and note progress. finish or fail then stores one outcome, and deliver posts its
 * resumption to the loop given by awaitOn, unless abandon has cleared it. mutex_ guards only the
 * loop and waiter, which the task's thread and the I/O thread both touch.
 */
#include "Platform/Curl/CurlTransfer.h"

#include <fmt/format.h>

#include <strings.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace tarvo {
namespace {

void append(CurlHeaderList& list, const std::string& line) {
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    // On failure the old list is left whole and still owned by list.
    if (!longer) throw HttpTransport::Failure("out of memory while forming the request");
    static_cast<void>(list.release());
    // The longer list contains the old nodes, so ownership moves to it without freeing the old
    // head.
    list.reset(longer);
}

bool holdsLineBreakOrNul(const std::string& text) {
    // The explicit length of 3 keeps the NUL in the set of characters looked for.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// curl reads "name:" with nothing after it as "leave this header out"; "name;" is its way of
// sending a header whose value is empty.
std::string headerLine(const std::string& name, const std::string& value) {
    // A value of "  " for X-Empty gives "X-Empty;", so curl still sends the header with an empty
    // value.
    return isBlank(value) ? name + ";" : name + ": " + value;
}

CurlHeaderList headerList(const HttpTransport::Headers& headers) {
    CurlHeaderList list;
    bool hasContentType = false;
    for (const auto& [name, value] : headers) {
        // A colon in a name would end the name early on the wire.
        if (name.empty() || holdsLineBreakOrNul(name) || name.find(':') != std::string::npos) {
            throw HttpTransport::Failure("a header name holds a line break, a NUL byte or a colon");
        }
        if (holdsLineBreakOrNul(value)) {
            throw HttpTransport::Failure("the header " + name + " holds a line break or a NUL byte");
        }
        // Matched without regard to case, as header names are.
        if (curl_strequal(name.c_str(), "content-type")) hasContentType = true;
        append(list, headerLine(name, value));
    }
    // curl would otherwise add a form content type to every body and ask large ones to wait
    // for a "100 Continue".
    if (!hasContentType) append(list, "Content-Type:");
    // With nothing after the colon, curl leaves its own Expect header out.
    append(list, "Expect:");
    return list;
}

// "64 MiB", "64 KiB" or "1000 bytes".
std::string sizeText(std::size_t bytes) {
    // 67108864 gives "64 MiB", 2048 gives "2 KiB", 1536 gives "1536 bytes", and 0 gives "0 bytes".
    if (bytes > 0 && bytes % (1024 * 1024) == 0) return fmt::format("{} MiB", bytes / (1024 * 1024));
    if (bytes > 0 && bytes % 1024 == 0) return fmt::format("{} KiB", bytes / 1024);
    return fmt::format("{} bytes", bytes);
}

void check(CURLcode code) {
    if (code != CURLE_OK) throw HttpTransport::Failure(curl_easy_strerror(code));
}

} // namespace

CurlTransfer::CurlTransfer(HttpTransport::Request request, std::atomic<std::size_t>& heldAnswers)
    : request_(std::move(request)), headers_(headerList(request_.headers)), body_(heldAnswers) {}

void CurlTransfer::awaitOn(RunLoop& loop, std::coroutine_handle<> waiter) {
    // Locked, because deliver reads these fields on the I/O thread.
    std::lock_guard lock(mutex_);
    loop_ = &loop;
    waiter_ = waiter;
}

void CurlTransfer::abandon() {
    std::lock_guard lock(mutex_);
    loop_ = nullptr;
    waiter_ = {};
}

HttpTransport::Response CurlTransfer::take() {
    // Called only after resumption, when deliver has set outcome_.
    if (auto* failure = std::get_if<HttpTransport::Failure>(&*outcome_)) throw *failure;
    if (auto* tooLarge = std::get_if<HttpTransport::AnswerTooLarge>(&*outcome_)) throw *tooLarge;
    return std::move(std::get<HttpTransport::Response>(*outcome_));
}

void CurlTransfer::prepare(CURL* curl, CURLSH* share, const std::optional<std::string>& caFile,
                           const Clock& clock) {
    clock_ = &clock;
    moved();
    check(curl_easy_setopt(curl, CURLOPT_SHARE, share));
    check(curl_easy_setopt(curl, CURLOPT_URL, request_.url.c_str()));
    // Only HTTP and HTTPS URLs are accepted.
    check(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
    // Stops libcurl from using signals, which a program with several threads needs.
    check(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L));
    check(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L));
    // 2 makes curl check that the certificate names the host.
    check(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L));
    if (caFile) check(curl_easy_setopt(curl, CURLOPT_CAINFO, caFile->c_str()));

    const auto& body = request_.body;
    // A streamed body is read through sendBody with its length stated up front. A method other
    // than POST keeps the POST body but sends its own verb.
    if (const auto& stream = request_.streamedBody) {
        check(curl_easy_setopt(curl, CURLOPT_POST, 1L));
        check(curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(stream->length())));
        check(curl_easy_setopt(curl, CURLOPT_READFUNCTION, sendBody));
        check(curl_easy_setopt(curl, CURLOPT_READDATA, this));
        if (request_.method != "POST") check(curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request_.method.c_str()));
    } else if (body) {
        check(curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size())));
        // curl does not copy POSTFIELDS; the data lives in request_, which lasts as long as this
        // transfer.
        check(curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data()));
        if (request_.method != "POST") check(curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request_.method.c_str()));
    } else if (request_.method == "GET") {
        check(curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L));
    } else if (request_.method == "POST") {
        check(curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0}));
        // A POST with no body is sent with an empty body of stated length 0.
        check(curl_easy_setopt(curl, CURLOPT_POSTFIELDS, ""));
    } else {
        check(curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request_.method.c_str()));
    }
    // headers_ is a member, so the list outlives the handle's use of it.
    check(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_.get()));
    check(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody));
    check(curl_easy_setopt(curl, CURLOPT_WRITEDATA, this));
    check(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, noteHeader));
    check(curl_easy_setopt(curl, CURLOPT_HEADERDATA, this));
    // Setting this to 0 turns on the noteProgress callback.
    check(curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L));
    check(curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, noteProgress));
    check(curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this));
    // errorText_ is a member, so curl's detail stays readable in finish.
    check(curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText_));
    // curl refuses at the header an answer whose stated length is over this, before its body.
    check(curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(answerLimit())));
}

std::size_t CurlTransfer::answerLimit() const {
    return std::min(request_.answerLimit, HttpTransport::largestAnswer);
}

std::size_t CurlTransfer::collectBody(char* data, std::size_t size, std::size_t count, void* opaque) {
    auto* transfer = static_cast<CurlTransfer*>(opaque);
    const std::size_t length = size * count;
    transfer->moved();
    if (!transfer->fits(length)) {
        // Returning 0 rather than length makes curl abort the transfer; finish then sees the flag
        // that fits set.
        transfer->body_.release();
        return 0;
    }
    try {
        transfer->body_.append(data, length);
    } catch (const std::bad_alloc&) {
        transfer->tooLarge_ = true;
        transfer->body_.release();
        return 0;
    }
    return length;
}

// Never blocks the I/O thread: with nothing ready the transfer pauses, and the transport lets curl
// ask again a moment later.
std::size_t CurlTransfer::sendBody(char* into, std::size_t size, std::size_t count, void* opaque) {
    auto* transfer = static_cast<CurlTransfer*>(opaque);
    try {
        const std::size_t given = transfer->request_.streamedBody->take(into, size * count);
        // Records whether this call gave nothing, so an idle failure can say the body was behind.
        transfer->bodyStalled_ = given == 0;
        if (given > 0) return given;
        transfer->pausedForBody_ = true;
        return CURL_READFUNC_PAUSE;
    } catch (const std::exception& failure) {
        // Any exception aborts the transfer; finish reports the recorded text.
        transfer->bodyFailure_ = failure.what();
        return CURL_READFUNC_ABORT;
    }
}

// Reads the flag and clears it in one step.
bool CurlTransfer::takePausedForBody() { return std::exchange(pausedForBody_, false); }

// Within the request's own limit, and within what all the answers under way may hold together,
// so that two large answers at once cost no more than one.
bool CurlTransfer::fits(std::size_t length) {
    // Subtracting first avoids overflow, and body_.size() stays within the limit because earlier
    // chunks passed this check. With a 64 MiB limit and 63.5 MiB held, a 1 MiB chunk is refused.
    if (length > answerLimit() - body_.size()) {
        tooLarge_ = true;
        return false;
    }
    // The min keeps the subtraction from wrapping when the bodies already held pass the joint
    // limit.
    if (length > heldAnswersLimit - std::min(heldAnswersLimit, body_.heldByAll())) {
        othersTooLarge_ = true;
        return false;
    }
    return true;
}

// curl hands over every header line of every answer, interim ones (100 Continue) included: a
// status line starts the fields afresh, so only the final answer's cookies are kept.
std::size_t CurlTransfer::noteHeader(char* data, std::size_t size, std::size_t count, void* opaque) {
    auto* transfer = static_cast<CurlTransfer*>(opaque);
    transfer->moved();
    const std::size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    // A status line begins a new answer, so cookies from an interim answer are dropped.
    if (line.starts_with("HTTP/")) {
        transfer->setCookies_.clear();
        return length;
    }
    constexpr std::string_view name = "set-cookie:";
    // Header names are matched without regard to case.
    if (line.size() >= name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0) {
        line.remove_prefix(name.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        transfer->setCookies_.emplace_back(line);
    }
    return length;
}

int CurlTransfer::noteProgress(void* opaque, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t upNow) {
    auto* transfer = static_cast<CurlTransfer*>(opaque);
    // curl calls this even when nothing moves, so only a change in the byte counts counts as
    // movement.
    if (downNow != transfer->downloaded_ || upNow != transfer->uploaded_) {
        transfer->downloaded_ = downNow;
        transfer->uploaded_ = upNow;
        transfer->moved();
    }
    return 0;
}

void CurlTransfer::finish(CURL* curl, CURLcode code) {
    // FILESIZE_EXCEEDED is curl's own refusal of a stated length over the limit set by prepare.
    if (tooLarge_ || othersTooLarge_ || code == CURLE_FILESIZE_EXCEEDED) {
        refuseTooLarge();
        return;
    }
    // Checked before the code, because an aborted read also ends with a curl error code.
    if (bodyFailure_) {
        fail("the request's body could not be sent: " + *bodyFailure_);
        return;
    }
    if (code != CURLE_OK) {
        // curl's own detail already says what its code says, and more (the host, the port, the
        // time taken): the code's words are only for when it gave none.
        fail(errorText_[0] != '\0' ? std::string(errorText_) : std::string(curl_easy_strerror(code)));
        return;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // A status of 0 means no response line ever arrived.
    if (status == 0) {
        fail("no HTTP response");
        return;
    }
    deliver(HttpTransport::Response{static_cast<int>(status), body_.take(), std::move(setCookies_)});
}

void CurlTransfer::fail(std::string text) {
    // The body is released before delivering, so its bytes leave the shared count at once.
    body_.release();
    deliver(HttpTransport::Failure(text));
}

void CurlTransfer::refuseTooLarge() {
    body_.release();
    // The joint wording is used only when this answer stayed within its own limit.
    if (othersTooLarge_ && !tooLarge_) {
        deliver(HttpTransport::AnswerTooLarge(
            fmt::format("the answers under way are larger than {} together", sizeText(HttpTransport::largestAnswer))));
        return;
    }
    deliver(HttpTransport::AnswerTooLarge(fmt::format("the answer is larger than {}", sizeText(answerLimit()))));
}

// Worded as curl words its own low-speed time-out, which this replaces.
std::string CurlTransfer::idleFailure() const {
    if (bodyStalled_) {
        // The timeout is in milliseconds: 30000 prints as "30" through {:g}.
        return fmt::format("the request's body had nothing ready for {:g} seconds", request_.timeout.count() / 1000.0);
    }
    return fmt::format("{}: Operation too slow. Less than 1 bytes/sec transferred the last {:g} seconds",
                       curl_easy_strerror(CURLE_OPERATION_TIMEDOUT), request_.timeout.count() / 1000.0);
}

void CurlTransfer::deliver(Outcome outcome) {
    // Set before the loop is told, so the resumed task finds the outcome in take.
    outcome_.emplace(std::move(outcome));
    std::lock_guard lock(mutex_);
    if (!loop_) return;
    // The posted work keeps its own reference, so the transfer lives until it runs even after the
    // transport has let it go.
    loop_->post([this, keep = shared_from_this()] { resumeWaiter(); });
}

void CurlTransfer::resumeWaiter() {
    std::coroutine_handle<> waiter;
    {
        std::lock_guard lock(mutex_);
        // Exchanged, so the waiter is resumed at most once. It is resumed outside the lock because
        // the resumed task may call abandon, which takes the same mutex.
        waiter = std::exchange(waiter_, {});
    }
    if (waiter) waiter.resume();
}

} // namespace tarvo
