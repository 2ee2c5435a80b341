#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TarvoBase/Task.h"
#include "TarvoClient/BodyStream.h"

namespace tarvo {

// One HTTP exchange, run off the main loop: the awaiting task resumes on the loop that awaited
// it. Implementations allow any number of transfers at once.
class HttpTransport {
public:
    // Header names and values in the order they go on the wire.
    using Headers = std::vector<std::pair<std::string, std::string>>;

    // The most of an answer's body any exchange takes.
    static constexpr std::size_t largestAnswer = std::size_t{64} * 1024 * 1024;

    struct Request {
        std::string method;
        std::string url;
        Headers headers;
        std::optional<std::string> body;
        // In place of `body`, one too large to hold whole, taken as it becomes ready. The exchange
        // is idle while it waits for the body's next bytes as while it waits for the network.
        std::shared_ptr<BodyStream> streamedBody{};
        // The exchange fails once no byte has been sent or received for this long.
        std::chrono::milliseconds timeout{std::chrono::seconds(60)};
        // A longer body fails the exchange with `AnswerTooLarge`, refused at the header when the
        // answer gives its length, and never held beyond this; at most `largestAnswer`.
        std::size_t answerLimit = largestAnswer;
    };

    struct Response {
        int status = 0;
        std::string body;
        // The values of the answer's Set-Cookie header fields, in the order they came.
        std::vector<std::string> setCookies{};

        bool operator==(const Response&) const = default;
    };

    // The exchange did not produce an HTTP answer; the text is the transport's own account.
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The answer's body is longer than the request's `answerLimit`.
    class AnswerTooLarge : public Failure {
    public:
        using Failure::Failure;
    };

    virtual ~HttpTransport() = default;

    // Answers whatever status the other end gave; redirects are answers, not followed. A
    // failed exchange throws `Failure`.
    virtual Task<Response> perform(Request request) = 0;
};

} // namespace tarvo
