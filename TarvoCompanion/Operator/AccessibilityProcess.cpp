/*
 * Asks a child process about the accessibility bus, one question at a time. Each question is a
 * JSON object that `ask` sends as one line over a socket pair, and it reads one line back before a
 * deadline. A callback then picks the fields it needs out of the answer. The mutex guards the
 * shared state (`child_`, `socket_`, `received_`), which `forget` clears together. A child that
 * ended between questions, could not be asked, answered late, answered too much, or answered what
 * cannot be read is killed or reaped and forgotten, and the next question starts a fresh one
 * through `start`.
 */
#include "TarvoCompanion/Operator/AccessibilityProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TarvoBase/PlainLog.h"
#include "TarvoCompanion/Operator/AccessibilityWire.h"

namespace tarvo {
namespace {

using Steady = std::chrono::steady_clock;

// A killed child gives its signal, for example "ended by signal 9" after the SIGKILL of `end`;
// otherwise its exit status.
std::string howItEnded(int status) {
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "ended with status " + std::to_string(WEXITSTATUS(status));
}

// The step a press stopped at, for the log.
std::string stoppedAt(AXUISource::Pressing::Step step) {
    using Step = AXUISource::Pressing::Step;
    // `pressed` breaks out to the return after the switch, which also covers a value outside the
    // enum.
    switch (step) {
    case Step::stale: return "found the control from an earlier connection to the bus, so nothing was pressed";
    case Step::noAction: return "found no action on the control, so nothing was pressed";
    case Step::noActions: return "could not count the control's actions, or it has none, so nothing was pressed";
    case Step::stateUnread: return "could not read whether the control is enabled, so nothing was pressed";
    case Step::disabled: return "found the control disabled, so nothing was pressed";
    case Step::declined: return "was declined by the app";
    case Step::unanswered: return "got no answer from the app to the action, which it may have done";
    case Step::pressed: break;
    }
    return "pressed";
}

// Truncates toward zero: 1.9 ms is sent as 1.
std::int64_t milliseconds(std::chrono::nanoseconds time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
}

} // namespace

AccessibilityProcess::AccessibilityProcess(std::string executable, std::vector<std::string> leading)
    : executable_(std::move(executable)), leading_(std::move(leading)) {}

AccessibilityProcess::~AccessibilityProcess() {
    // A question under way finishes first: it uses this object.
    thread_->shutdown();
    // The process holds nothing worth waiting for: letting it go ends it.
}

std::optional<AXSnapshot> AccessibilityProcess::snapshot(const RunningApp& app, std::int64_t generation,
                                                         std::size_t budget, std::chrono::nanoseconds walkTime) {
    // The app's name stays here: it is the desktop's, and need not be text JSON can carry.
    const Json question{{"question", "snapshot"},
                        {"pid", app.pid},
                        {"generation", generation},
                        {"budget", budget},
                        {"walkMilliseconds", milliseconds(walkTime)}};
    // Stays empty when the answer holds no "snapshot", which the caller takes as no window on the
    // bus yet.
    std::optional<AXSnapshot> read;
    const Asked asked = ask(question, walkTime + answerMargin, [&](const Json& answer) {
        if (answer.contains("snapshot")) read = AccessibilityWire::snapshot(answer.at("snapshot"));
    });
    // Both a process that could not be started or asked and one that did not answer throw, so the
    // caller cannot tell them apart.
    if (asked != Asked::answered) throw Unanswered();
    // Set here because the name is never sent to the process.
    if (read) read->app = app.name;
    return read;
}

// The outcome of `ask` is ignored: every failure leaves `described` empty.
std::optional<ActTarget> AccessibilityProcess::describe(const std::string& id, std::int32_t pid) {
    std::optional<ActTarget> described;
    ask(Json{{"question", "describe"}, {"pid", pid}, {"id", id}}, actTime, [&](const Json& answer) {
        if (answer.contains("target")) described = AccessibilityWire::target(answer.at("target"));
    });
    return described;
}

AccessibilityProcess::Press AccessibilityProcess::press(const std::string& id, std::int32_t pid) {
    using Step = AXUISource::Pressing::Step;
    bool missing = false;
    std::optional<AXUISource::Pressing> pressing;
    const Asked asked = ask(Json{{"question", "press"}, {"pid", pid}, {"id", id}}, actTime, [&](const Json& answer) {
        missing = answer.contains("missing");
        if (answer.contains("press")) pressing = AccessibilityWire::pressing(answer.at("press"));
    });
    // The process may have asked the app for the action before it went: its end was logged.
    if (asked == Asked::unanswered) return Press::unknown;
    // "missing" is checked before "press", so an answer holding both counts as missing.
    if (missing) return Press::missing;
    if (!pressing) return Press::refused;
    if (pressing->step == Step::pressed) return Press::pressed;
    PlainLog::error("tarvo: a press in process " + std::to_string(pid) + " " + stoppedAt(pressing->step) +
                    (pressing->error.empty() ? "" : ": " + pressing->error));
    // A stale id belongs to an earlier connection, so it reads as missing; noAction, noActions,
    // stateUnread and declined all become refused.
    switch (pressing->step) {
    case Step::stale: return Press::missing;
    case Step::disabled: return Press::disabled;
    case Step::unanswered: return Press::unknown;
    default: return Press::refused;
    }
}

std::optional<AccessibilityProcess::Focus> AccessibilityProcess::focusForTyping(const std::optional<std::string>& id,
                                                                                std::int32_t pid) {
    Json question{{"question", "focus"}, {"pid", pid}};
    // Without an id the key is left out, and the process reports on the app's focused element
    // instead.
    if (id) question["id"] = *id;
    std::optional<Focus> focus;
    ask(question, actTime, [&](const Json& answer) {
        if (answer.contains("missing")) focus = Focus::missing;
        if (answer.contains("unfocused")) focus = Focus::unknown;
        // The keys are checked in this order, so if an answer held several, "secret" decides.
        if (answer.contains("secret")) focus = answer.at("secret").get<bool>() ? Focus::secret : Focus::ready;
    });
    return focus;
}

std::optional<std::int64_t> AccessibilityProcess::characterCount(const std::string& id, std::int32_t pid) {
    std::optional<std::int64_t> count;
    ask(Json{{"question", "characterCount"}, {"pid", pid}, {"id", id}}, actTime, [&](const Json& answer) {
        if (answer.contains("count")) count = answer.at("count").get<std::int64_t>();
    });
    return count;
}

std::optional<Point> AccessibilityProcess::windowCentre(std::int32_t pid) {
    std::optional<Point> centre;
    ask(Json{{"question", "windowCentre"}, {"pid", pid}}, actTime, [&](const Json& answer) {
        // An answer with "x" but no "y" makes `at` throw inside `take`; `ask` catches it and ends
        // the process.
        if (answer.contains("x")) centre = Point{answer.at("x").get<double>(), answer.at("y").get<double>()};
    });
    return centre;
}

std::optional<pid_t> AccessibilityProcess::processId() {
    // Locked so the pid is never read while another thread is restarting or forgetting the child.
    const std::lock_guard lock(mutex_);
    if (!child_) return std::nullopt;
    return child_->pid();
}

AccessibilityProcess::Asked AccessibilityProcess::ask(const Json& question, std::chrono::nanoseconds limit,
                               const std::function<void(const Json&)>& take) {
    // Held through both the send and the wait, so a second question from another thread blocks
    // until this one is answered or its deadline passes.
    const std::lock_guard lock(mutex_);
    // A zero wait only looks at whether the child has ended; it does not block.
    if (child_ && child_->endsWithin(std::chrono::milliseconds(0))) {
        // Its ids went with it: the process started now knows none of them.
        PlainLog::error("tarvo: the accessibility reader " + howItEnded(child_->reap()) +
                        " between two reads; it is started again");
        forget();
    }
    if (!child_ && !start()) return Asked::notAsked;
    // The deadline covers the send as well as the wait for the answer.
    const auto deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(limit);
    // Compact output holds no raw newline, so the trailing newline alone ends the question;
    // invalid UTF-8 is replaced rather than thrown.
    const std::string line = question.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    for (std::string_view left = line; !left.empty();) {
        // MSG_NOSIGNAL turns a closed peer into an error here instead of a SIGPIPE sent to the
        // companion.
        const ssize_t sent = ::send(socket_.get(), left.data(), left.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        // A partial send loops on the rest; an error or a send of zero bytes ends the process.
        if (sent <= 0) {
            end("could not be asked");
            return Asked::notAsked;
        }
        left.remove_prefix(static_cast<std::size_t>(sent));
    }
    const auto answer = answerLine(deadline);
    if (!answer) return Asked::unanswered;
    try {
        const Json parsed = Json::parse(*answer);
        if (!parsed.is_object()) throw std::invalid_argument("not an object");
        // The process could not make sense of the question: it asked nothing of the bus, and the
        // process can go on.
        if (parsed.contains("error")) {
            PlainLog::error("tarvo: the accessibility reader did not take a question: " +
                            parsed.at("error").get<std::string>());
            // `take` is not called, so the caller's result stays empty, as if nothing was found.
            return Asked::answered;
        }
        take(parsed);
        return Asked::answered;
    } catch (const std::exception& failure) {
        // This also catches whatever `take` throws while it reads the answer.
        end(std::string("answered what is not an answer (") + failure.what() + ")");
        return Asked::unanswered;
    }
}

std::optional<std::string> AccessibilityProcess::answerLine(Steady::time_point deadline) {
    char block[65536];
    while (true) {
        // Bytes after the newline stay in `received_` for the next answer.
        if (const std::size_t end = received_.find('\n'); end != std::string::npos) {
            std::string line = received_.substr(0, end);
            received_.erase(0, end + 1);
            return line;
        }
        // Checked only when no full line is buffered, so the buffer can reach 8 MiB plus up to one
        // block before the process is ended.
        if (received_.size() > answerLimit) {
            end("answered more than " + std::to_string(answerLimit) + " bytes");
            return std::nullopt;
        }
        // Rounded down to whole milliseconds, so less than 1 ms left counts as time up; each poll
        // waits at most 1 s before the time left is worked out again.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
        if (left <= 0) {
            end("did not answer in time");
            return std::nullopt;
        }
        pollfd watched{socket_.get(), POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
        if (ready <= 0) continue;
        const ssize_t got = ::recv(socket_.get(), block, sizeof block, 0);
        if (got < 0 && errno == EINTR) continue;
        // End of file means the child closed its end, so it is reaped rather than killed.
        if (got <= 0) {
            const int status = child_->reap();
            forget();
            PlainLog::error("tarvo: the accessibility reader " + howItEnded(status) +
                            " before it answered; the next read starts it again");
            return std::nullopt;
        }
        received_.append(block, static_cast<std::size_t>(got));
    }
}

bool AccessibilityProcess::start() {
    int ends[2];
    // Close-on-exec keeps both ends out of any other child this process starts.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        PlainLog::error("tarvo: could not start the accessibility reader: " + std::system_category().message(errno));
        return false;
    }
    FileDescriptor ours(ends[0]);
    // `theirs` becomes the child's input and output; only `ours` outlives `start`.
    const FileDescriptor theirs(ends[1]);
    std::vector<std::string> arguments = leading_;
    arguments.emplace_back(argument);
    try {
        child_.emplace(ChildProcess::spawn(executable_, arguments, {.input = theirs.get(), .output = theirs.get()}, true));
    } catch (const std::system_error& failure) {
        PlainLog::error(std::string("tarvo: could not start the accessibility reader: ") + failure.what());
        return false;
    }
    // `socket_` is set only once the spawn has succeeded, and the buffer is emptied so nothing
    // left from an earlier process is read as an answer.
    socket_ = std::move(ours);
    received_.clear();
    return true;
}

void AccessibilityProcess::end(const std::string& why) {
    PlainLog::error("tarvo: the accessibility reader " + why + ", so it was ended; the next read starts it again");
    // Killed and then reaped, so no exited child is left unreaped.
    child_->signal(SIGKILL);
    child_->reap();
    forget();
}

void AccessibilityProcess::forget() {
    socket_ = FileDescriptor();
    child_.reset();
    received_.clear();
}

} // namespace tarvo
