#include "Platform/Chromium/DevToolsPipe.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Chromium/AnswerWithin.h"
#include "Platform/Chromium/BrowserSingleton.h"
#include "Platform/Chromium/DevToolsMessage.h"
#include "Platform/Chromium/DevToolsMessageWriter.h"
#include "Platform/Chromium/NulSeparatedMessages.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoCore/WhatsApp/PageHost.h"

namespace tarvo {
namespace {

using Failure = PageHost::Failure;

// How long a browser told to end may take to write its profile before it is killed.
constexpr std::chrono::milliseconds closeGrace{10000};
// How long a killed browser is given to be gone.
constexpr std::chrono::milliseconds killedWithin{2000};
// How long the browser's helpers (renderers, its network and GPU processes, its crash handlers) are
// given to follow it, after its end, before they are killed: moments, as a rule.
constexpr std::chrono::milliseconds leftWithin{2000};
// Longer than any browser that still reads its commands takes to make room for one.
constexpr timeval sendTimeout{10, 0};
constexpr std::size_t readChunk = 256 * 1024;
// The browser's exit status when another browser holds the profile folder.
constexpr int profileInUseStatus = 21;

// Anything the browser calls out to on its own is pointed at a port where nothing listens.
const std::string nowhere = "http://127.0.0.1:9";

Failure browserFailure(const std::string& text) { return Failure(Failure::Kind::browser, text); }

std::pair<FileDescriptor, FileDescriptor> socketPair() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw browserFailure(std::string("could not make the browser's pipe: ") + std::strerror(errno));
    }
    return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

// What of the browser's standard error is kept: its last line is all that is told.
constexpr std::size_t errorTailSize = 4096;
constexpr std::size_t lastWordsLimit = 300;

// The last line of `tail` with anything in it, cut to a length a log line can carry. The
// browser's own prefix ("[pid:thread:date/time:LEVEL:file(line)] ") changes from one start to
// the next, so it is left out: the same cause reads the same each time.
std::string lastLine(std::string_view tail) {
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' ')) tail.remove_suffix(1);
    if (const auto lineStart = tail.rfind('\n'); lineStart != std::string_view::npos) tail.remove_prefix(lineStart + 1);
    if (tail.starts_with('[')) {
        if (const auto prefixEnd = tail.find("] "); prefixEnd != std::string_view::npos) tail.remove_prefix(prefixEnd + 2);
    }
    return std::string(tail.substr(0, lastWordsLimit));
}

// The reader thread. `take` and `end` run on the loop, through posts. The end is told when the
// browser closes its pipe and again, whole, once it has ended; what it wrote on either stream
// before is read first.
void readMessages(int events, int errors, int ended, int stop, RunLoop* loop,
                  std::function<void(DevToolsMessage)> take, std::function<void(std::string, bool)> end) {
    NulSeparatedMessages messages;
    std::string chunk(readChunk, '\0');
    std::string errorTail;
    bool eventsOpen = true;
    bool errorsOpen = true;
    for (;;) {
        pollfd watched[] = {{eventsOpen ? events : -1, POLLIN, 0},
                            {errorsOpen ? errors : -1, POLLIN, 0},
                            {ended, POLLIN, 0},
                            {stop, POLLIN, 0}};
        if (::poll(watched, std::size(watched), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watched[3].revents != 0) return;
        if (watched[0].revents != 0) {
            const ssize_t got = ::read(events, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                eventsOpen = false;
                loop->post([end, said = lastLine(errorTail)] { end(said, false); });
                continue;
            }
            messages.append(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
            while (auto message = messages.next()) {
                std::optional<DevToolsMessage> read = DevToolsMessage::read(*message);
                if (!read) continue;
                loop->post([take, read = std::move(*read)]() mutable { take(std::move(read)); });
            }
            continue;
        }
        if (watched[1].revents != 0) {
            const ssize_t got = ::read(errors, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                errorsOpen = false;
                continue;
            }
            errorTail.append(chunk.data(), static_cast<std::size_t>(got));
            if (errorTail.size() > errorTailSize) errorTail.erase(0, errorTail.size() - errorTailSize);
            continue;
        }
        if (watched[2].revents != 0) break;
    }
    loop->post([end, said = lastLine(errorTail)] { end(said, true); });
}

std::string endStatusText(int status) {
    if (WIFEXITED(status)) return "it exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int number = WTERMSIG(status);
        return "it was ended by signal " + std::to_string(number) + " (" + ::strsignal(number) + ")";
    }
    return "it ended";
}

} // namespace

std::vector<std::string> DevToolsPipe::browserArguments(const std::string& profileFolder, bool asRoot,
                                                        const std::vector<std::string>& more,
                                                        const std::optional<AppWindow>& window) {
    std::vector<std::string> arguments = {
        "--remote-debugging-pipe",
        "--user-data-dir=" + profileFolder,
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--component-updater=url-source=" + nowhere,
        "--disable-sync",
        "--gaia-url=" + nowhere,
        "--apps-gallery-update-url=" + nowhere,
        "--disable-extensions",
        "--disable-default-apps",
        "--disable-domain-reliability",
        "--disable-client-side-phishing-detection",
        "--disable-breakpad",
        "--disable-crash-reporter",
        "--metrics-recording-only",
        "--password-store=basic",
        "--disable-background-timer-throttling",
        "--disable-backgrounding-occluded-windows",
        "--disable-renderer-backgrounding",
        "--disable-site-isolation-trials",
        // The browser heeds only the last of these, so there is one.
        "--disable-features=NetworkTimeServiceQuerying,OptimizationHints,MediaRouter,Translate,"
        "IsolateOrigins,site-per-process",
    };
    // The browser's own sandbox refuses to start for the superuser.
    if (asRoot) arguments.push_back("--no-sandbox");
    arguments.insert(arguments.end(), more.begin(), more.end());
    if (!window) {
        arguments.insert(arguments.begin(), "--headless");
        arguments.push_back("about:blank");
        return arguments;
    }
    // An application window has no tabs, address bar or menus: the page is all there is of it.
    // Given about:blank the browser opens its ordinary tabbed window instead; a data: page gets
    // the application window.
    arguments.push_back("--class=" + window->className);
    arguments.push_back("--window-size=" + std::to_string(window->width) + "," + std::to_string(window->height));
    arguments.push_back("--app=data:text/html,");
    return arguments;
}

DevToolsPipe::Started DevToolsPipe::start(const std::string& executable, const std::string& profileFolder,
                                          const std::vector<std::string>& more, const std::optional<AppWindow>& window) {
    auto [commands, theirCommands] = socketPair();
    auto [events, theirEvents] = socketPair();
    auto [errors, theirErrors] = socketPair();
    ::setsockopt(commands.get(), SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    const FileDescriptor nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!nothing.isOpen()) throw browserFailure("could not open /dev/null for the browser");
    try {
        ChildProcess browser = ChildProcess::spawnWithHelpers(
            executable, browserArguments(profileFolder, ::geteuid() == 0, more, window),
            {.input = nothing.get(), .output = nothing.get(), .error = theirErrors.get(),
             .extra = {theirCommands.get(), theirEvents.get()}});
        return {std::move(commands), std::move(events), std::move(errors), std::move(browser), profileFolder};
    } catch (const std::runtime_error& error) {
        // It could not be started, or not given a mark of its own.
        throw browserFailure(error.what());
    }
}

DevToolsPipe::DevToolsPipe(const std::string& executable, const std::string& profileFolder,
                           const std::vector<std::string>& more, EventHandler onEvent, EndHandler onEnd,
                           const std::optional<AppWindow>& window)
    : DevToolsPipe(start(executable, profileFolder, more, window), std::move(onEvent), std::move(onEnd)) {}

DevToolsPipe::DevToolsPipe(Started started, EventHandler onEvent, EndHandler onEnd)
    : state_(std::make_shared<State>(std::move(started.browser))),
      profileFolder_(std::move(started.profileFolder)),
      commands_(std::move(started.commands)),
      events_(std::move(started.events)),
      errors_(std::move(started.errors)),
      stopReading_(::eventfd(0, EFD_CLOEXEC)) {
    state_->onEvent = std::move(onEvent);
    state_->onEnd = std::move(onEnd);
    if (!stopReading_.isOpen()) throw browserFailure("could not make the browser's reader");
    std::weak_ptr<State> weak = state_;
    auto take = [weak](DevToolsMessage message) {
        if (auto state = weak.lock()) state->take(std::move(message));
    };
    auto end = [weak](std::string said, bool whole) {
        if (auto state = weak.lock()) state->end(std::move(said), whole);
    };
    reader_ = std::thread(readMessages, events_.get(), errors_.get(), state_->browser.endedDescriptor(),
                          stopReading_.get(), &RunLoop::current(), take, end);
}

DevToolsPipe::~DevToolsPipe() { close(); }

void DevToolsPipe::close() {
    if (std::exchange(closed_, true)) return;
    // Asked to close, the browser ends sooner than when it only finds its commands ended.
    try {
        send("Browser.close", Json::object(), "");
    } catch (const Failure&) {
        // It has stopped reading already; closing its commands is all there is left to say.
    }
    commands_.reset();
    // Nothing of a closed browser outlives its close.
    if (!state_->browser.endsWithin(closeGrace)) {
        state_->browser.signal(SIGKILL);
        state_->browser.endsWithin(killedWithin);
    }
    const std::uint64_t one = 1;
    static_cast<void>(::write(stopReading_.get(), &one, sizeof one));
    reader_.join();
    // Nobody reads it any more: whatever of the browser is left is told so at once.
    errors_.reset();
    // The reader stopped before it could tell the loop of the end.
    state_->end(state_->lastWords, true);
    state_->browser.endItsHelpersWithin(leftWithin);
    if (state_->endStatus) BrowserSingleton::removeLeftBy(profileFolder_, state_->number);
}

Task<Json> DevToolsPipe::call(std::string method, Json params, std::string sessionId, Clock::Instant due) {
    if (!state_->running) throw browserFailure("the browser has ended");
    const std::int64_t id = write(method, std::move(params), sessionId);
    auto answer = std::make_shared<OneShotResult<Json>>();
    state_->waiting.emplace(id, State::Waiting{method, sessionId, answer});
    const std::shared_ptr<State> state = state_;
    try {
        co_return co_await answerWithin(answer, due, "the browser had not answered " + method + " by its deadline");
    } catch (const Failure&) {
        state->waiting.erase(id);
        throw;
    }
}

// Once the loop heard of the end, the browser has closed its pipe and is ending: reaping it waits
// for no more than that.
const std::optional<int>& DevToolsPipe::endStatus() {
    if (!state_->running && !state_->endStatus) state_->endStatus = state_->browser.reap();
    return state_->endStatus;
}

Task<void> DevToolsPipe::ended(Clock::Instant due) {
    const std::shared_ptr<OneShotResult<void>> heard = state_->wholeEndHeard;
    if (heard->isSettled()) co_return;
    try {
        co_await answerWithin(heard, due, "the browser had not ended by its deadline");
    } catch (const Failure&) {
        // Still running: whoever waited goes on without its end.
    }
}

bool DevToolsPipe::refusedTheProfileInUse() {
    const std::optional<int>& status = endStatus();
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == profileInUseStatus;
}

std::string DevToolsPipe::howItEnded() {
    const std::optional<int>& status = endStatus();
    std::string how = status ? endStatusText(*status) : "it still runs";
    if (!state_->lastWords.empty()) how += ", saying \"" + state_->lastWords + "\"";
    return how;
}

void DevToolsPipe::send(const std::string& method, Json params, const std::string& sessionId) {
    if (state_->running) write(method, std::move(params), sessionId);
}

std::int64_t DevToolsPipe::write(const std::string& method, Json params, const std::string& sessionId) {
    const std::int64_t id = nextId_++;
    Json message;
    message["id"] = id;
    message["method"] = method;
    message["params"] = std::move(params);
    if (!sessionId.empty()) message["sessionId"] = sessionId;
    bool begun = false;
    DevToolsMessageWriter writer([&](std::string_view piece) {
        begun = true;
        sendAll(piece, method);
    });
    try {
        writer.write(message);
    } catch (const Json::type_error& error) {
        // A message cut short would run into the next one.
        if (begun) state_->browser.signal(SIGKILL);
        throw Failure(Failure::Kind::script, error.what());
    }
    writer.writeText(std::string_view("\0", 1));
    writer.finish();
    return id;
}

void DevToolsPipe::sendAll(std::string_view bytes, const std::string& method) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t wrote = ::send(commands_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            // Part of a message may have gone out, and whatever followed it would be misread:
            // this browser is done, and its end fails whatever still waits on it.
            state_->browser.signal(SIGKILL);
            throw browserFailure("could not send " + method + " to the browser: " + std::strerror(error));
        }
        sent += static_cast<std::size_t>(wrote);
    }
}

void DevToolsPipe::failSession(const std::string& sessionId, const std::string& why) {
    std::vector<State::Waiting> failing;
    for (auto at = state_->waiting.begin(); at != state_->waiting.end();) {
        if (at->second.sessionId != sessionId) {
            ++at;
            continue;
        }
        failing.push_back(std::move(at->second));
        at = state_->waiting.erase(at);
    }
    for (const State::Waiting& call : failing) {
        call.answer->fail(std::make_exception_ptr(browserFailure(why + " while " + call.method + " waited")));
    }
}

void DevToolsPipe::State::take(DevToolsMessage message) {
    if (!message.replyTo) {
        if (onEvent) onEvent(message.body);
        return;
    }
    const auto found = waiting.find(*message.replyTo);
    if (found == waiting.end()) return;
    Waiting call = std::move(found->second);
    waiting.erase(found);
    if (message.refusal) {
        const auto refused = browserFailure("the browser refused " + call.method + ": " + *message.refusal);
        call.answer->fail(std::make_exception_ptr(refused));
        return;
    }
    call.answer->succeed(std::move(message.body));
}

void DevToolsPipe::State::end(std::string said, bool whole) {
    if (!said.empty()) lastWords = std::move(said);
    if (!endStatus && browser.endsWithin(std::chrono::milliseconds(0))) endStatus = browser.reap();
    // A pipe closed on the loop heard of its end before the reader's word of it arrived.
    if (running) {
        running = false;
        for (auto& [id, entry] : std::exchange(waiting, {})) {
            const auto ended = browserFailure("the browser ended while " + entry.method + " waited");
            entry.answer->fail(std::make_exception_ptr(ended));
        }
        if (onEnd) onEnd();
    }
    if (whole) wholeEndHeard->succeed();
}

} // namespace tarvo
