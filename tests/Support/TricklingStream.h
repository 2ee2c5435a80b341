#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "TarvoClient/BodyStream.h"

namespace tarvo::testing {

// A body that gives its bytes in uneven pieces, with nothing ready every other time it is asked;
// it fails with `failure` once `failAfter` bytes are taken, when given one.
class TricklingStream final : public BodyStream {
public:
    explicit TricklingStream(std::string bytes, std::optional<std::size_t> failAfter = std::nullopt,
                             std::string failure = "")
        : bytes_(std::move(bytes)), failAfter_(failAfter), failure_(std::move(failure)) {}

    std::uint64_t length() const override { return bytes_.size(); }

    std::size_t take(char* into, std::size_t most) override {
        if (failAfter_ && taken_ >= *failAfter_) throw Failure(failure_);
        if (++asked_ % 2 == 0) return 0;
        const std::size_t count = std::min({most, bytes_.size() - taken_, std::size_t{1} + asked_ * 7919 % 70000});
        std::copy_n(bytes_.data() + taken_, count, into);
        taken_ += count;
        return count;
    }

private:
    std::string bytes_;
    std::optional<std::size_t> failAfter_;
    std::string failure_;
    std::size_t taken_ = 0;
    std::size_t asked_ = 0;
};

} // namespace tarvo::testing
