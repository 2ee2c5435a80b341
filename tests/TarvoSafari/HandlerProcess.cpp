/*
 * Runs a handler executable as a child process whose standard input, output and error are three
 * pipes, and lets a test exchange frames with it: a four-byte length in host byte order, then that
 * many bytes. Two drainer threads copy output and error into strings under one mutex and signal
 * `grew_` on each growth or end of file; `nextFrame` and `exitStatus` wait on that signal. A test
 * writes frames, may close input, reads replies, then calls `exitStatus` before `standardError` or
 * `unreadOutput`, so both streams are complete. If `exitStatus` never ran, the destructor kills
 * and reaps the child.
 */
#include "TarvoSafari/HandlerProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <csignal>
#include <cstring>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvo::testing {
namespace {

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

// Both ends are close-on-exec, so the child keeps only the copies that dup2 places on 0, 1 and 2.
// Otherwise the child would inherit the input write end and never see end of input.
Pipe makePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

} // namespace

HandlerProcess::HandlerProcess(const std::filesystem::path& executable) {
    // A write to a handler that has ended must fail, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    Pipe input = makePipe();
    Pipe output = makePipe();
    Pipe error = makePipe();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error.write.get(), STDERR_FILENO);
    std::string path = executable.string();
    std::vector<char*> argv{path.data(), nullptr};
    // argv holds only the path, and the child inherits this process's environment.
    const int failed = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::system_error(failed, std::generic_category(), "posix_spawn " + path);
    // The child-side ends left in `input`, `output` and `error` close when these locals go out of
    // scope, so each drainer reads end of file once the child exits.
    input_ = std::move(input.write);
    output_ = std::move(output.read);
    error_ = std::move(error.read);
    outputDrainer_ = std::thread([this] { drain(output_.get(), outputBytes_, outputEnded_); });
    errorDrainer_ = std::thread([this] { drain(error_.get(), errorBytes_, errorEnded_); });
}

HandlerProcess::~HandlerProcess() {
    // Closing input first lets a handler that is waiting on input end. `pid_` is still positive
    // only if `exitStatus` has not reaped the child.
    input_.reset();
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    outputDrainer_.join();
    errorDrainer_.join();
}

// Runs on its own thread until read returns 0 or fails with anything but EINTR, and both count as
// ended. Each chunk is appended under `mutex_`, and every waiter is woken.
void HandlerProcess::drain(int fd, std::string& into, bool& ended) {
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        std::lock_guard lock(mutex_);
        if (count <= 0) {
            ended = true;
            grew_.notify_all();
            return;
        }
        into.append(buffer, static_cast<std::size_t>(count));
        grew_.notify_all();
    }
}

// Retries partial writes and EINTR. Any other error returns false, such as EPIPE once the handler
// has gone, which ignoring SIGPIPE turns into an error instead of a signal.
bool HandlerProcess::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(input_.get(), bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

void HandlerProcess::closeInput() { input_.reset(); }

// Returns the first complete frame's body and removes it from the buffer. With header 5 and seven
// bytes after it, the size is 11, which is at least 4 + 5, so five bytes come back and two stay.
// Returns nullopt when output has ended without a complete frame, or when `silence` passes with no
// new bytes. The wait restarts whenever bytes arrive, and a partial frame stays in the buffer for
// `unreadOutput`.
std::optional<std::string> HandlerProcess::nextFrame(std::chrono::seconds silence) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (outputBytes_.size() >= sizeof(std::uint32_t)) {
            std::uint32_t length = 0;
            std::memcpy(&length, outputBytes_.data(), sizeof length);
            if (outputBytes_.size() >= sizeof length + length) {
                std::string message = outputBytes_.substr(sizeof length, length);
                outputBytes_.erase(0, sizeof length + length);
                return message;
            }
        }
        if (outputEnded_) return std::nullopt;
        const std::size_t before = outputBytes_.size();
        if (!grew_.wait_for(lock, silence, [&] { return outputEnded_ || outputBytes_.size() != before; })) {
            return std::nullopt;
        }
    }
}

// Polls every 10 ms for up to 30 s, then kills the child. It returns the exit code, or -1 if the
// child ended by a signal, and only after both drainers have reached end of file.
int HandlerProcess::exitStatus() {
    // A handler that never ends by itself fails the test rather than hanging it.
    constexpr auto patience = std::chrono::seconds(30);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            ADD_FAILURE() << "the handler did not end within " << patience.count() << " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Stops the destructor from killing or reaping the child a second time.
    pid_ = -1;
    std::unique_lock lock(mutex_);
    grew_.wait(lock, [&] { return outputEnded_ && errorEnded_; });
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string HandlerProcess::unreadOutput() const {
    std::lock_guard lock(mutex_);
    return outputBytes_;
}

std::string HandlerProcess::standardError() const {
    std::lock_guard lock(mutex_);
    return errorBytes_;
}

// Uses host byte order, the same way `nextFrame` reads lengths.
std::string HandlerProcess::header(std::uint32_t length) {
    std::string bytes(sizeof length, '\0');
    std::memcpy(bytes.data(), &length, sizeof length);
    return bytes;
}

std::string HandlerProcess::frame(std::string_view message) {
    return header(static_cast<std::uint32_t>(message.size())) + std::string(message);
}

} // namespace tarvo::testing
