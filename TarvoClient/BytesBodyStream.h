/*
 * Declares a body stream over a string held by shared pointer, whose length is the string's size
 * and whose read position taken_ only advances.
 */
#pragma once

#include <string>

#include "TarvoClient/BodyStream.h"

namespace tarvo {

// Bytes already in memory, always ready.
class BytesBodyStream final : public BodyStream {
public:
    explicit BytesBodyStream(std::shared_ptr<const std::string> bytes);

    std::uint64_t length() const override { return bytes_->size(); }
    std::size_t take(char* into, std::size_t most) override;

private:
    const std::shared_ptr<const std::string> bytes_;
    std::size_t taken_ = 0;
};

} // namespace tarvo
