/*
 * Tests `TerminalInput`, which reads one line per call from a descriptor until a deadline. A line
 * comes back without its newline, and the call gives `std::nullopt` when the input ends mid-line
 * or the deadline passes. `isTerminal` is false on a pipe and true on a pseudo-terminal.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

#include <pty.h>
#include <unistd.h>

#include "Platform/Program/TerminalInput.h"
#include "TarvoBase/FileDescriptor.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

// Owns both ends of a pipe; resetting `writing` closes the write end, giving the reader
// end-of-file.
struct Pipe {
    Pipe() {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        reading.reset(ends[0]);
        writing.reset(ends[1]);
    }
    void write(std::string_view bytes) const {
        EXPECT_EQ(::write(writing.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    FileDescriptor reading;
    FileDescriptor writing;
};

// A deadline far enough off that only a hang would reach it.
std::chrono::steady_clock::time_point soon() { return std::chrono::steady_clock::now() + 30s; }

TEST(TerminalInput, ALineAtATimeAndNothingPastItIsTaken) {
    Pipe pipe;
    const TerminalInput input(pipe.reading.get());
    // Everything arrives in one write, so the first call may see more than its line; the later
    // calls must still get what follows.
    pipe.write("yes\nsecond line\nunfinished");
    EXPECT_EQ(input.line(soon()), "yes");
    EXPECT_EQ(input.line(soon()), "second line");
    pipe.writing.reset();
    // "unfinished" was never ended by a newline, so end-of-input returns nothing rather than the
    // partial text.
    EXPECT_EQ(input.line(soon()), std::nullopt) << "the input ended before the line did";
    EXPECT_FALSE(input.isTerminal());
}

TEST(TerminalInput, NothingWhenTheDeadlinePassesFirst) {
    Pipe pipe;
    const TerminalInput input(pipe.reading.get());
    pipe.write("half a li");
    EXPECT_EQ(input.line(std::chrono::steady_clock::now() + 50ms), std::nullopt);
    // A deadline already in the past gives nothing at once.
    EXPECT_EQ(input.line(std::chrono::steady_clock::now() - 1s), std::nullopt);
}

TEST(TerminalInput, APseudoTerminalIsOneAndGivesWhatIsTypedAtIt) {
    int controller = -1;
    int terminal = -1;
    ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
    const FileDescriptor controllerEnd(controller);
    const FileDescriptor terminalEnd(terminal);
    const TerminalInput input(terminalEnd.get());
    EXPECT_TRUE(input.isTerminal());
    // Bytes written to the controller end arrive on the terminal end as typed input.
    ASSERT_EQ(::write(controllerEnd.get(), "2\n", 2), 2);
    EXPECT_EQ(input.line(soon()), "2");
}

} // namespace
} // namespace tarvo
