#include "Platform/Program/TerminalInput.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace tarvo {

bool TerminalInput::isTerminal() const { return ::isatty(descriptor_) == 1; }

// A byte at a time, so that nothing typed after the line is taken from whoever reads next.
std::optional<std::string> TerminalInput::line(std::chrono::steady_clock::time_point deadline) const {
    std::string typed;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd watched{descriptor_, POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char byte = 0;
        const ssize_t count = ::read(descriptor_, &byte, 1);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) return std::nullopt;
        if (byte == '\n') return typed;
        typed.push_back(byte);
    }
}

} // namespace tarvo
