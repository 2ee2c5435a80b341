/*
 * Exercises the curl-based HTTP transport end to end against local servers. Each exchange is
 * started with perform() as a coroutine and driven on the fixture's RunLoop by outcome(), which
 * turns a Failure into its text. The test then compares that outcome, and often the raw bytes a
 * capture server received. The tests cover what goes on the wire, which headers are refused,
 * streamed bodies, idle time-outs and answer size limits. They also cover held requests running
 * side by side, shutdown while transfers run, a loop that goes away, and the memory that refused
 * answers hold. Tests that need special server timing start their own httplib server on a thread
 * and stop and join it before returning.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <sys/socket.h>

#include "Platform/Curl/CurlHttpTransport.h"
#include "Support/FakeService.h"
#include "Support/RawHttpCapture.h"
#include "Support/TricklingStream.h"
#include "Support/UnmeasuredAnswer.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"

using namespace std::chrono_literals;
using tarvo::CurlHttpTransport;
using tarvo::HttpTransport;
using tarvo::RunLoop;
using tarvo::Task;
using tarvo::testing::FakeService;
using tarvo::testing::Gate;
using tarvo::testing::RawHttpCapture;
using tarvo::testing::UnmeasuredAnswer;
using tarvo::testing::RecordedRequest;
using tarvo::testing::ScriptedAnswer;
using tarvo::testing::TricklingStream;

namespace {

// 64 MiB: the test at /big shows an answer of exactly this many bytes is accepted and one more
// byte is refused.
constexpr std::size_t answerLimit = std::size_t{64} * 1024 * 1024;

// The response, or the failure's text.
using Outcome = std::variant<HttpTransport::Response, std::string>;

// Only HttpTransport::Failure is caught and stored as its text; any other exception leaves the
// slot empty and propagates. The slot belongs to the caller and must outlive the task.
Task<void> keep(Task<HttpTransport::Response> transfer, std::optional<Outcome>* into) {
    try {
        into->emplace(co_await std::move(transfer));
    } catch (const HttpTransport::Failure& failure) {
        into->emplace(failure.what());
    }
}

// Builds a request with no headers; the body is absent unless given.
HttpTransport::Request request(std::string method, std::string url, std::optional<std::string> body = {}) {
    return {std::move(method), std::move(url), {}, std::move(body)};
}

// A body that never has anything ready.
class StalledStream final : public tarvo::BodyStream {
public:
    explicit StalledStream(std::uint64_t length) : length_(length) {}
    std::uint64_t length() const override { return length_; }
    // Returning 0 on every call is how the body never becomes ready. The stated length still lets
    // the transport announce a size up front.
    std::size_t take(char*, std::size_t) override { return 0; }

private:
    std::uint64_t length_;
};

// Compares prefixes without regard to case, since the case of header names on the wire is not
// fixed.
bool hasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.size() >= start.size() && strncasecmp(line.c_str(), start.c_str(), start.size()) == 0;
    });
}

// The text the transport gives for an idle time-out; seconds is passed as it should appear, such
// as "0.2".
std::string idleFailure(const std::string& seconds) {
    return "Timeout was reached: Operation too slow. Less than 1 bytes/sec transferred the last " + seconds +
           " seconds";
}

// Answers from the fake service's threads once each request has arrived, so that a test can wait
// for requests that are being held.
class Arrivals {
public:
    // The count is raised under the lock and waiters are woken after it is released. The answer is
    // returned unchanged, so note can wrap a handler's return value.
    ScriptedAnswer note(ScriptedAnswer answer) {
        {
            std::lock_guard lock(mutex_);
            ++count_;
        }
        arrived_.notify_all();
        return answer;
    }
    // Waits at most 10 seconds and returns false on time-out, so a caller's ASSERT fails instead
    // of hanging.
    bool waitFor(int count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, 10s, [&] { return count_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    int count_ = 0;
};

struct CurlHttpTransportTest : ::testing::Test {
    // Made first and so gone last: the server waits for the connections the client keeps open.
    FakeService service;
    RunLoop loop;
    // Held by shared_ptr so a test can reset it to shut the transport down while transfers are
    // still running.
    std::shared_ptr<CurlHttpTransport> transport = std::make_shared<CurlHttpTransport>();

    // Runs the transfer to completion on the fixture's loop. kept is set whenever perform ends in
    // a response or a Failure.
    Outcome outcome(HttpTransport::Request sent) {
        std::optional<Outcome> kept;
        tarvo::runUntilDone(loop, keep(transport->perform(std::move(sent)), &kept));
        return *kept;
    }
};

} // namespace

TEST_F(CurlHttpTransportTest, SendsTheBodyAsGivenWithNoHeadersOfItsOwnChoosing) {
    struct Case {
        std::string method;
        std::optional<std::string> body;
        std::string requestLine;
    };
    // Covers a 3 MiB body, a small one, and two bodies that are absent. In each case the request
    // line must be exact, an absent body must arrive as empty, and the caller's x-a header must be
    // sent. The transport must add neither content-type nor expect.
    const Case cases[] = {
        {"POST", std::string(3 * 1024 * 1024, 'x'), "POST /upload HTTP/1.1"},
        {"PUT", std::string("{}"), "PUT /upload HTTP/1.1"},
        {"POST", std::nullopt, "POST /upload HTTP/1.1"},
        {"GET", std::nullopt, "GET /upload HTTP/1.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requestLine);
        RawHttpCapture raw;
        HttpTransport::Request sent{c.method, raw.baseURL() + "/upload", {{"x-a", "1"}}, c.body};
        EXPECT_EQ(outcome(std::move(sent)), Outcome(HttpTransport::Response{200, "{}"}));
        auto captured = raw.captured();
        ASSERT_EQ(captured.size(), 1u);
        EXPECT_EQ(captured[0].lines.front(), c.requestLine);
        EXPECT_EQ(captured[0].body, c.body.value_or(""));
        EXPECT_TRUE(hasLineStarting(captured[0].lines, "x-a: 1"));
        EXPECT_FALSE(hasLineStarting(captured[0].lines, "content-type"));
        EXPECT_FALSE(hasLineStarting(captured[0].lines, "expect"));
    }
}

// A body taken as it becomes ready, pausing while it has nothing, goes out as the same bytes
// given whole would: the same request line, headers and length.
TEST_F(CurlHttpTransportTest, SendsAStreamedBodyAsTheSameBytesGivenWhole) {
    // A patterned 3 MiB + 1 body, so that a byte sent out of place or dropped would not still
    // compare equal.
    std::string bytes(3 * 1024 * 1024 + 1, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
    // Host is dropped before comparing, because the two captures listen on different ports.
    const auto withoutHost = [](std::vector<std::string> lines) {
        std::erase_if(lines, [](const std::string& line) { return strncasecmp(line.c_str(), "host:", 5) == 0; });
        return lines;
    };
    for (const std::string method : {"POST", "PUT"}) {
        SCOPED_TRACE(method);
        const HttpTransport::Headers headers{{"content-type", "application/json"}, {"x-a", "1"}};
        RawHttpCapture whole;
        RawHttpCapture streamed;
        EXPECT_EQ(outcome({method, whole.baseURL() + "/upload", headers, bytes}),
                  Outcome(HttpTransport::Response{200, "{}"}));
        HttpTransport::Request sent{method, streamed.baseURL() + "/upload", headers, std::nullopt};
        // The same bytes handed over a little at a time, with pauses, must yield the same request
        // lines and body as the whole string did.
        sent.streamedBody = std::make_shared<TricklingStream>(bytes);
        EXPECT_EQ(outcome(std::move(sent)), Outcome(HttpTransport::Response{200, "{}"}));
        ASSERT_EQ(whole.captured().size(), 1u);
        ASSERT_EQ(streamed.captured().size(), 1u);
        EXPECT_EQ(withoutHost(streamed.captured()[0].lines), withoutHost(whole.captured()[0].lines));
        EXPECT_TRUE(streamed.captured()[0].body == bytes);
    }
}

TEST_F(CurlHttpTransportTest, AStreamedBodyThatFailsOrStallsFailsTheExchangeSayingSo) {
    RawHttpCapture raw;
    const std::string bytes(1024 * 1024, 'b');
    HttpTransport::Request failing{"POST", raw.baseURL() + "/upload", {}, std::nullopt};
    // A body failing part way must fail the exchange with the stream's own message behind a fixed
    // prefix.
    failing.streamedBody = std::make_shared<TricklingStream>(bytes, 300000, "the disk went away");
    EXPECT_EQ(outcome(std::move(failing)), Outcome("the request's body could not be sent: the disk went away"));

    HttpTransport::Request stalled{"POST", raw.baseURL() + "/upload", {}, std::nullopt};
    // A body with nothing ready for the 300 ms time-out must fail with the time-out given in
    // seconds.
    stalled.timeout = 300ms;
    stalled.streamedBody = std::make_shared<StalledStream>(bytes.size());
    EXPECT_EQ(outcome(std::move(stalled)), Outcome("the request's body had nothing ready for 0.3 seconds"));
}

TEST_F(CurlHttpTransportTest, SendsAnEmptyValueAsAnEmptyHeader) {
    RawHttpCapture raw;
    // Both an empty value and a value of only blanks must arrive as the bare name and a colon, and
    // in the order given.
    const HttpTransport::Headers headers{{"x-tarvo-device", ""}, {"x-blank", " \t"}, {"x-a", "1"}};
    HttpTransport::Request sent{"GET", raw.baseURL() + "/x", headers, {}};
    EXPECT_EQ(outcome(std::move(sent)), Outcome(HttpTransport::Response{200, "{}"}));
    auto captured = raw.captured();
    ASSERT_EQ(captured.size(), 1u);
    const std::vector<std::string> expected{"x-tarvo-device:", "x-blank:", "x-a: 1"};
    auto& lines = captured[0].lines;
    // The three expected headers must appear next to each other, starting where the first is
    // found.
    auto first = std::find(lines.begin(), lines.end(), expected.front());
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(std::vector<std::string>(first, std::min(first + 3, lines.end())), expected);
}

TEST_F(CurlHttpTransportTest, RefusesAHeaderThatWouldNotArriveAsGivenAndSendsNothing) {
    // Each entry puts a CR, LF or NUL into the name or the value, a colon into the name, or leaves
    // the name empty.
    const std::pair<std::string, std::string> headers[] = {
        {"authorization", "Bearer a\r\nx-evil: 1"},
        {"authorization", "Bearer a\rx-evil: 1"},
        {"authorization", "Bearer a\nx-evil: 1"},
        {"x-tarvo-device", std::string("device\0x-evil", 13)},
        {"x-evil: 1\r\nx-a", "1"},
        {"x-evil\r", "1"},
        {"x-evil\n", "1"},
        {std::string("x-a\0b", 5), "1"},
        {"x-a: 1\r\nx-b", ""},
        {"x-a:b", "1"},
        {"", "1"},
    };
    RawHttpCapture raw;
    // One capture server serves every case. Each request also carries a valid x-a header, yet none
    // may be sent at all.
    for (const auto& header : headers) {
        SCOPED_TRACE(header.first + "=" + header.second);
        HttpTransport::Request sent{"GET", raw.baseURL() + "/x", {{"x-a", "1"}, header}, {}};
        EXPECT_TRUE(std::holds_alternative<std::string>(outcome(std::move(sent))));
    }
    EXPECT_TRUE(raw.captured().empty());
}

TEST_F(CurlHttpTransportTest, AHeldRequestHoldsUpNoOther) {
    constexpr int polls = 5;
    auto held = std::make_shared<Gate>();
    Arrivals arrivals;
    // Five polls are held at one gate, and each is noted as it reaches the service.
    service.answerBy("GET", "/v1/operator/next", [&](const RecordedRequest&) {
        return arrivals.note(ScriptedAnswer{.body = "held", .gate = held});
    });
    service.answer("POST", "/v1/relay/heartbeat", 200, "beat");

    std::vector<std::optional<Outcome>> outcomes(polls);
    auto answered = [](const std::optional<Outcome>& slot) { return slot.has_value(); };
    for (auto& slot : outcomes) {
        tarvo::spawn(keep(transport->perform(request("GET", service.baseURL() + "/v1/operator/next")), &slot));
    }
    // runReady starts the five transfers. Waiting for five arrivals proves all of them are in
    // flight before the heartbeat is sent.
    loop.runReady();
    ASSERT_TRUE(arrivals.waitFor(polls));

    // The heartbeat must be answered while the polls are still held, and none of them may have
    // finished.
    EXPECT_EQ(outcome(request("POST", service.baseURL() + "/v1/relay/heartbeat", "{}")),
              Outcome(HttpTransport::Response{200, "beat"}));
    EXPECT_TRUE(std::none_of(outcomes.begin(), outcomes.end(), answered));

    // Once the gate opens, the loop is driven until every poll has its answer.
    held->open();
    while (!std::all_of(outcomes.begin(), outcomes.end(), answered)) ASSERT_TRUE(loop.runOnce());
    for (const auto& slot : outcomes) EXPECT_EQ(*slot, Outcome(HttpTransport::Response{200, "held"}));
}

TEST_F(CurlHttpTransportTest, FailsOnceNothingHasMovedForTheTimeOut) {
    auto held = std::make_shared<Gate>();
    Arrivals arrivals;
    auto holdIt = [&](const RecordedRequest&) { return arrivals.note(ScriptedAnswer{.gate = held}); };
    service.answerBy("GET", "/held", holdIt);
    service.answerBy("POST", "/held", holdIt);
    // The gate never opens, so both a GET and a POST with a body must fail with the idle text
    // after 200 ms.
    for (auto sent : {request("GET", service.baseURL() + "/held"),
                      request("POST", service.baseURL() + "/held", std::string(R"({"a":1})"))}) {
        SCOPED_TRACE(sent.method);
        sent.timeout = 200ms;
        EXPECT_EQ(outcome(std::move(sent)), Outcome(idleFailure("0.2")));
    }
    // Both reached the service, so what never came was the answer.
    EXPECT_TRUE(arrivals.waitFor(2));
}

// Twenty bytes, each after 50 ms, take about a second against a 500 ms time-out. Bytes never stop
// for that long, so the whole answer must arrive.
TEST_F(CurlHttpTransportTest, AnAnswerThatKeepsMovingOutlastsTheTimeOut) {
    constexpr std::size_t pieces = 20;
    httplib::Server trickling;
    trickling.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Connection", "close");
        response.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
            if (offset == pieces) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(50ms);
            return sink.write("x", 1);
        });
    });
    const int port = trickling.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { trickling.listen_after_bind(); });
    while (!trickling.is_running()) std::this_thread::yield();

    auto sent = request("GET", "http://127.0.0.1:" + std::to_string(port) + "/slow");
    sent.timeout = 500ms;
    EXPECT_EQ(outcome(std::move(sent)), Outcome(HttpTransport::Response{200, std::string(pieces, 'x')}));
    trickling.stop();
    serving.join();
}

TEST_F(CurlHttpTransportTest, ABodyTheServerTakesInSlowlyButSteadilyOutlastsTheTimeOut) {
    // The first part a piece every 50 ms, for three times the time-out; then the rest at once,
    // since what the sockets hold once the client has handed over its last byte must not linger
    // there for a whole time-out. The rest is more than the sockets can hold.
    constexpr std::size_t piece = 64 * 1024;
    // 24 pieces of 64 KiB with a 50 ms pause each take about 1.2 s, three times the 400 ms
    // time-out, before 8 MiB more follow at once.
    constexpr std::size_t slowly = 24 * piece;
    constexpr std::size_t size = slowly + std::size_t{8} * 1024 * 1024;
    httplib::Server sipping;
    // A 16 KiB receive buffer keeps the sockets from soaking up the slow part ahead of the server.
    sipping.set_socket_options([](int socket) {
        const int buffer = 16 * 1024;
        ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    });
    sipping.Post("/slow", [](const httplib::Request&, httplib::Response& response,
                             const httplib::ContentReader& read) {
        std::size_t received = 0;
        read([&](const char*, std::size_t length) {
            // Sleeps only when a chunk crosses into a new 64 KiB piece, and only within the first
            // slowly bytes.
            if (received < slowly && (received + length) / piece != received / piece) {
                std::this_thread::sleep_for(50ms);
            }
            received += length;
            return true;
        });
        response.set_header("Connection", "close");
        // The answer is the count received, so a body cut short shows up as a wrong number.
        response.set_content(std::to_string(received), "text/plain");
    });
    const int port = sipping.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { sipping.listen_after_bind(); });
    while (!sipping.is_running()) std::this_thread::yield();

    auto sent = request("POST", "http://127.0.0.1:" + std::to_string(port) + "/slow", std::string(size, 'u'));
    sent.timeout = 400ms;
    EXPECT_EQ(outcome(std::move(sent)), Outcome(HttpTransport::Response{200, std::to_string(size)}));
    sipping.stop();
    serving.join();
}

TEST_F(CurlHttpTransportTest, AnAnswerLargerThanTheLimitFailsTheTransfer) {
    // The first queued answer is exactly at the limit and must pass; the second is one byte over
    // and must fail.
    service.queue("GET", "/big", 200, std::string(answerLimit, 'a'));
    service.queue("GET", "/big", 200, std::string(answerLimit + 1, 'b'));

    auto read = outcome(request("GET", service.baseURL() + "/big"));
    ASSERT_TRUE(std::holds_alternative<HttpTransport::Response>(read));
    EXPECT_EQ(std::get<HttpTransport::Response>(read).body.size(), answerLimit);
    EXPECT_EQ(outcome(request("GET", service.baseURL() + "/big")), Outcome("the answer is larger than 64 MiB"));
}

TEST_F(CurlHttpTransportTest, AnAnswerPastTheRequestsLimitIsRefusedAtItsHeaderWhenItGivesItsLength) {
    // Each answer states its length and then ends without a byte of its body, so an exchange
    // that waited for the body would fail with the cut instead.
    httplib::Server stating;
    for (const auto& [path, length] : {std::pair{"/80mib", std::size_t{80} * 1024 * 1024}, std::pair{"/1025", std::size_t{1025}}}) {
        stating.Get(path, [length](const httplib::Request&, httplib::Response& response) {
            response.set_header("Connection", "close");
            // The provider writes nothing and returns false, so the stated length is all the
            // client ever gets.
            response.set_content_provider(length, "application/json",
                                          [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        });
    }
    stating.Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Connection", "close");
        response.set_chunked_content_provider("application/json", [](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= 2048) {
                sink.done();
                return true;
            }
            return sink.write(std::string(256, 'c').data(), 256);
        });
    });
    const int port = stating.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { stating.listen_after_bind(); });
    while (!stating.is_running()) std::this_thread::yield();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    struct Case {
        std::string path;
        std::size_t limit;
        std::string failure;
    };
    // The 80 MiB answer fails with the 64 MiB text even when the request asks for a 100 MiB limit.
    // The 1025-byte answer fails against a 1 KiB limit. The chunked answer is 2048 bytes in
    // 256-byte writes: it fails past 1 KiB and passes with a limit of exactly 2048.
    for (const Case& c : {Case{"/80mib", answerLimit, "the answer is larger than 64 MiB"},
                          Case{"/80mib", std::size_t{100} * 1024 * 1024, "the answer is larger than 64 MiB"},
                          Case{"/1025", 1024, "the answer is larger than 1 KiB"},
                          Case{"/chunked", 1024, "the answer is larger than 1 KiB"},
                          Case{"/chunked", 2048, ""}}) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.limit));
        auto sent = request("GET", base + c.path);
        sent.answerLimit = c.limit;
        sent.timeout = 5s;
        const Outcome read = outcome(std::move(sent));
        if (c.failure.empty()) {
            EXPECT_EQ(read, Outcome(HttpTransport::Response{200, std::string(2048, 'c')}));
        } else {
            EXPECT_EQ(read, Outcome(c.failure));
        }
    }
    stating.stop();
    serving.join();
}

TEST_F(CurlHttpTransportTest, ShuttingDownFailsTheTransfersStillRunning) {
    // A gate that is never opened holds the transfer.
    service.answer("GET", "/held", ScriptedAnswer{.gate = std::make_shared<Gate>()});
    std::optional<Outcome> held;
    tarvo::spawn(keep(transport->perform(request("GET", service.baseURL() + "/held")), &held));
    loop.runReady();

    // Dropping the last reference must still finish the held transfer, with a failure the loop
    // delivers.
    transport.reset();
    while (!held) ASSERT_TRUE(loop.runOnce());
    EXPECT_EQ(*held, Outcome("the HTTP transport was shut down"));
}

TEST_F(CurlHttpTransportTest, ATransferWhoseLoopIsGoneResumesNothing) {
    auto held = std::make_shared<Gate>();
    service.answer("GET", "/held", ScriptedAnswer{.body = "late", .gate = held});
    service.answer("GET", "/now", 200, "now");
    std::optional<Outcome> late;
    {
        RunLoop gone;
        tarvo::spawn(keep(transport->perform(request("GET", service.baseURL() + "/held")), &late));
        gone.runReady();
    }
    held->open();
    // A later exchange on the fixture loop completes normally. After shutdown, late is still
    // empty, so the first task was never resumed.
    EXPECT_EQ(outcome(request("GET", service.baseURL() + "/now")), Outcome(HttpTransport::Response{200, "now"}));
    transport.reset();
    EXPECT_FALSE(late);
}

namespace {

// Returns the numeric value, in kB, of the named line in /proc/self/status, or -1 if there is no
// such line. stoll skips the leading blanks and stops before " kB".
long long residentKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return std::stoll(line.substr(field.size() + 1));
    }
    return -1;
}

} // namespace

// An answer that gives no length is refused only once its body passes the limit; what it held
// until then must stay within the limit, also when two such answers come at once, and go back.
TEST_F(CurlHttpTransportTest, RefusedAnswersWithoutALengthHoldNoMoreThanTheLimitAndGiveItBack) {
    const UnmeasuredAnswer endless;
    const std::string& url = endless.url();

    // One refusal first, so that the threads and buffers every transfer needs are in the base.
    EXPECT_EQ(outcome(request("GET", url)), Outcome("the answer is larger than 64 MiB"));
    // Writing 5 to clear_refs resets the process's peak resident size, so VmHWM below measures
    // only what follows.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long long baseKiB = residentKiB("VmRSS");
    // Four refusals, one after another, must not add up.
    for (int round = 0; round < 4; ++round) {
        EXPECT_EQ(outcome(request("GET", url)), Outcome("the answer is larger than 64 MiB"));
    }
    std::optional<Outcome> first;
    std::optional<Outcome> second;
    // Two endless answers run at once. Either may fail on its own size or on the total the two
    // hold together.
    tarvo::spawn(keep(transport->perform(request("GET", url)), &first));
    tarvo::spawn(keep(transport->perform(request("GET", url)), &second));
    while (!first || !second) ASSERT_TRUE(loop.runOnce());
    // Which one passes the shared cap first depends on how their chunks interleave.
    for (const Outcome& refused : {*first, *second}) {
        EXPECT_TRUE(refused == Outcome("the answer is larger than 64 MiB") ||
                    refused == Outcome("the answers under way are larger than 64 MiB together"));
    }

    const long long peakKiB = residentKiB("VmHWM");
    const long long afterKiB = residentKiB("VmRSS");
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps freed memory in quarantine and shadows all of it: what the
    // transport holds cannot be told from the resident size there.
    static_cast<void>(peakKiB);
    static_cast<void>(afterKiB);
    static_cast<void>(baseKiB);
#else
    // The peak may exceed the base by at most the 64 MiB limit, counted in KiB, plus 16 MiB of
    // slack. Afterwards the resident size must be back within the slack.
    constexpr long long slackKiB = 16 * 1024;
    EXPECT_LE(peakKiB - baseKiB, static_cast<long long>(answerLimit / 1024) + slackKiB);
    EXPECT_LE(afterKiB - baseKiB, slackKiB);
#endif
}
