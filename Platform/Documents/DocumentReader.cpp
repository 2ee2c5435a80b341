/*
 * Runs a document through a separate reader process and turns its answer into pages. `read` makes
 * a close-on-exec pipe and starts `executable_` with `leading_`, `argument` and the kind. The
 * child gets the document as its input, the pipe's write end as its output and /dev/null for its
 * errors. The parent collects the output against a deadline and `answerLimit`, killing and reaping
 * the child when either is passed. It takes the answer only on exit status 0, and `pagesOf` then
 * splits it by its length prefixes.
 */
#include "Platform/Documents/DocumentReader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "Platform/Process/ChildProcess.h"
#include "TarvoBase/FileCalls.h"
#include "TarvoBase/FileDescriptor.h"

namespace tarvo {
namespace {

using Clock = std::chrono::steady_clock;

// Each page as its length in decimal, a line break and its bytes.
std::optional<std::vector<std::string>> pagesOf(std::string_view answer) {
    // Example: "3\nabc0\n" gives "abc" and then an empty page. An answer with no line break, or
    // with bytes left after the last page, is rejected whole.
    std::vector<std::string> pages;
    while (!answer.empty()) {
        const std::size_t newline = answer.find('\n');
        if (newline == std::string_view::npos) return std::nullopt;
        std::size_t length = 0;
        const auto [end, error] = std::from_chars(answer.data(), answer.data() + newline, length);
        // The digits must fill the whole prefix, so "3x\n" and an empty prefix fail. The page must
        // also fit in what follows the line break.
        if (error != std::errc() || end != answer.data() + newline || length > answer.size() - newline - 1)
            return std::nullopt;
        pages.emplace_back(answer.substr(newline + 1, length));
        answer.remove_prefix(newline + 1 + length);
    }
    // An empty answer is a failure, because a reader that succeeds always writes at least one
    // page.
    if (pages.empty()) return std::nullopt;
    return pages;
}

// Bounds each wait to between 0 and 1000 ms. With 2500 ms left it waits 1000, and once the
// deadline has passed it does not wait at all.
int pollMilliseconds(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1000));
}

} // namespace

DocumentReader::DocumentReader(std::string executable, std::vector<std::string> leading, std::chrono::nanoseconds limit)
    : executable_(std::move(executable)), leading_(std::move(leading)), limit_(limit) {}

std::optional<std::vector<std::string>> DocumentReader::read(std::string_view kind, int document) const {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    FileDescriptor answerEnd(ends[0]);
    FileDescriptor childEnd(ends[1]);
    const FileDescriptor silence = FileCalls::open("/dev/null", O_WRONLY);
    std::vector<std::string> arguments = leading_;
    arguments.emplace_back(argument);
    arguments.emplace_back(kind);
    ChildProcess child =
        ChildProcess::spawn(executable_, arguments, {.input = document, .output = childEnd.get(), .error = silence.get()}, true);
    // Dropping the parent's copy of the write end is what lets the read below see end of file once
    // the child's end closes. Without it the loop would run until the deadline.
    childEnd = FileDescriptor();

    const auto deadline = Clock::now() + limit_;
    std::string answer;
    char block[65536];
    while (true) {
        // Checked at the top of every pass, so a child that never writes is still killed at the
        // deadline.
        if (Clock::now() >= deadline || answer.size() > answerLimit) {
            child.signal(SIGKILL);
            child.reap();
            return std::nullopt;
        }
        pollfd watched{answerEnd.get(), POLLIN, 0};
        const int ready = ::poll(&watched, 1, pollMilliseconds(deadline));
        if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
        // A timeout or an interrupted poll goes back to the deadline check.
        if (ready <= 0) continue;
        const ssize_t got = ::read(answerEnd.get(), block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        // A read of 0 means every write end is closed. An error other than EINTR also ends the
        // loop, and the exit status then decides.
        if (got <= 0) break;
        answer.append(block, static_cast<std::size_t>(got));
    }
    // The answer is whole once the reader closed it; it still has to have ended well.
    const int status = child.reap();
    // A reader killed by a signal, or one exiting with any nonzero status, yields nothing even if
    // its output looked whole.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return pagesOf(answer);
}

} // namespace tarvo
