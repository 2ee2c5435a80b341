#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tarvo {

// A line that a state lasting many ticks would repeat every tick: it is said again only when it
// changes, or after the state ended. What changes from one tick to the next (a count, a time
// left) is no new cause: the caller hands in the cause, and writes what it likes with it.
class SaidOnce {
public:
    // Whether the line of `cause` is to be written: it differs from the last one said.
    bool isNew(const std::string& cause) {
        if (cause == last_) return false;
        last_ = cause;
        return true;
    }

    // The state ended, so the next line is said even when it is the last one again.
    void reset() { last_.reset(); }
    // The same, answering whether a line was said while it lasted: its end is then worth a line.
    bool ended() { return std::exchange(last_, std::nullopt).has_value(); }

private:
    std::optional<std::string> last_;
};

} // namespace tarvo
