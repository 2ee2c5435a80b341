#pragma once

#include <memory>
#include <string>

#include "TarvoClient/BodyStream.h"

namespace tarvo {

// A JSON object of one member whose value is another body's bytes in standard Base64, byte for
// byte as `requestBody` writes that object, encoded a piece at a time as the bytes come.
class Base64JsonBody final : public BodyStream {
public:
    // The most of the bytes held at once, a whole number of Base64 groups.
    static constexpr std::size_t pieceSize = 3 * 16 * 1024;

    Base64JsonBody(const std::string& member, std::shared_ptr<BodyStream> bytes);

    std::uint64_t length() const override { return length_; }
    std::size_t take(char* into, std::size_t most) override;

private:
    bool refill();

    const std::string opening_;
    const std::shared_ptr<BodyStream> bytes_;
    const std::uint64_t length_;
    // What is ready to be taken, from `ready_[readyAt_]` on.
    std::string ready_;
    std::size_t readyAt_ = 0;
    // Bytes taken from `bytes_` and not yet encoded: fewer than a group, until more come.
    std::string unencoded_;
    std::uint64_t bytesTaken_ = 0;
    bool opened_ = false;
    bool closed_ = false;
};

} // namespace tarvo
