#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace tarvo {

// A request body handed over piece by piece as it becomes ready, for one too large to hold whole
// (a file, or its Base64). Its length is known before its first byte. One taker takes from it, on
// one thread at a time.
class BodyStream {
public:
    // The body cannot be had whole; the text says why.
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    virtual ~BodyStream() = default;

    // The body's length in bytes, exactly.
    virtual std::uint64_t length() const = 0;
    // Copies up to `most` of the next bytes into `into` and answers their count: 0 when none is
    // ready yet (ask again later), never because the body ended (the taker stops at `length`).
    // Never blocks; throws `Failure`.
    virtual std::size_t take(char* into, std::size_t most) = 0;

    // The whole body, waiting for each piece: for a taker that may block, such as a transport that
    // answers in memory.
    static std::string readAll(BodyStream& stream);
};

// Makes the same body afresh, from its first byte, each time it is called: a request sent again
// (after its token was renewed) sends it again.
using BodySource = std::function<std::shared_ptr<BodyStream>()>;

} // namespace tarvo
