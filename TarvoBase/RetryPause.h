#pragma once

#include <algorithm>
#include <chrono>

namespace tarvo {

// How long to wait before trying again something that keeps failing: `first` after the first
// failure, twice the pause before after each further one, never longer than `last`. A success
// starts it over.
class RetryPause {
public:
    static constexpr std::chrono::seconds first{5};
    static constexpr std::chrono::seconds last{300};

    // The pause that follows this failure; the next one is twice as long.
    std::chrono::seconds afterFailure() {
        const std::chrono::seconds pause = next_;
        next_ = std::min(next_ * 2, last);
        return pause;
    }

    // The pause the next failure would be given.
    std::chrono::seconds next() const { return next_; }

    void startOver() { next_ = first; }

private:
    std::chrono::seconds next_ = first;
};

} // namespace tarvo
