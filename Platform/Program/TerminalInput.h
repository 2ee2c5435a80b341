#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace tarvo {

// What a person types at a terminal, a line at a time, read from a descriptor this does not own
// (the program's standard input by default).
class TerminalInput {
public:
    explicit TerminalInput(int descriptor = 0) : descriptor_(descriptor) {}

    // Whether a person sits at it: the descriptor is a terminal.
    bool isTerminal() const;

    // One line typed before `deadline`, without its line break; nothing when the input ends
    // before a line does, or the deadline passes first.
    std::optional<std::string> line(std::chrono::steady_clock::time_point deadline) const;

private:
    int descriptor_;
};

} // namespace tarvo
