#include "Platform/Chromium/ChromiumPageHost.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string_view>
#include <system_error>
#include <utility>

#include "Platform/Chromium/AnswerWithin.h"
#include "Platform/Chromium/DevToolsMessageWriter.h"
#include "TarvoBase/Base64.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/PrivateFolder.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/SleepFor.h"

namespace tarvo {
namespace {

// A longer argument goes to the page ahead of its call, in pieces of about this many bytes.
constexpr std::size_t sentAheadAbove = 2 * 1024 * 1024;
constexpr std::size_t aheadPieceSize = 1024 * 1024;

using Failure = PageHost::Failure;

Failure browserFailure(const std::string& text) { return Failure(Failure::Kind::browser, text); }

// How long a start refused for a profile in use is tried again, and how often.
constexpr auto profileWait = std::chrono::seconds(5);
constexpr auto profileRetryPause = std::chrono::milliseconds(200);

// A page that stays up this long after it opened shows the browser works again: the next failed
// start pauses as the first did.
constexpr auto steadyAfter = std::chrono::seconds(60);

// The page's first tab shows this until something is loaded.
const std::string blankAddress = "about:blank";

bool isIdentifier(const std::string& name) {
    auto isStart = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; };
    auto isPart = [&](char c) { return isStart(c) || (c >= '0' && c <= '9'); };
    if (name.empty() || !isStart(name.front())) return false;
    for (const char c : name) {
        if (!isPart(c)) return false;
    }
    return true;
}

// What a person would read of the exception: a thrown string as it is, else the first line of
// the exception's description (its stack follows there), else the browser's own summary.
std::string exceptionMessage(const Json& details) {
    const Json exception = details.value("exception", Json::object());
    if (const auto value = exception.find("value"); value != exception.end() && value->is_string()) {
        return value->get<std::string>();
    }
    const std::string description = exception.value("description", std::string());
    if (!description.empty()) return description.substr(0, description.find('\n'));
    return details.value("text", std::string("the script failed"));
}

// The length of the values' JSON text at least, and exactly that for strings with nothing to
// escape: the expression around them then grows no more than once.
std::size_t listedLengthAtLeast(const Json& values) {
    std::size_t length = 2 + values.size();
    for (const Json& value : values) {
        if (!value.is_string()) continue;
        const std::size_t size = value.get_ref<const std::string&>().size();
        length += size > sentAheadAbove ? 200 : size + 2;
    }
    return length;
}

Json keyEvent(const std::string& type) {
    Json event;
    event["type"] = type;
    event["key"] = "Enter";
    event["code"] = "Enter";
    event["windowsVirtualKeyCode"] = 13;
    event["nativeVirtualKeyCode"] = 13;
    if (type == "keyDown") {
        event["text"] = "\r";
        event["unmodifiedText"] = "\r";
    }
    return event;
}

} // namespace

ChromiumPageHost::ChromiumPageHost(std::string profileFolder, std::string browser)
    : ChromiumPageHost(std::move(profileFolder), Launch{.browser = std::move(browser)}) {}

ChromiumPageHost::ChromiumPageHost(std::string profileFolder, Launch launch)
    : profileFolder_(std::move(profileFolder)), launch_(std::move(launch)) {}

ChromiumPageHost::~ChromiumPageHost() { alive_.reset(); }

void ChromiumPageHost::serve(std::string address, Response response) {
    served_.insert_or_assign(std::move(address), std::move(response));
}

void ChromiumPageHost::close() {
    if (starting_) {
        startClosed_ = true;
        starting_->close();
    }
    if (!page_) return;
    const std::shared_ptr<DevToolsPipe> browser = page_->browser;
    page_.reset();
    browser->close();
}

std::optional<pid_t> ChromiumPageHost::browserProcess() const {
    if (!page_ || !page_->browser->isRunning()) return std::nullopt;
    return page_->browser->browserProcess();
}

void ChromiumPageHost::setUserAgent(std::string userAgent) { userAgent_ = std::move(userAgent); }

void ChromiumPageHost::addScriptAtDocumentStart(std::string source) { scripts_.push_back(std::move(source)); }

void ChromiumPageHost::setPageSize(int width, int height) { size_ = PageSize{width, height}; }

void ChromiumPageHost::onPageEnd(std::function<void(PageEnd)> ended) { pageEnded_ = std::move(ended); }

void ChromiumPageHost::startAgainNow() {
    if (!pausedUntil_) return;
    pausedUntil_.reset();
    PlainLog::write("tarvo: " + launch_.name + " is started again now, as asked");
}

Task<void> ChromiumPageHost::navigate(std::string address, Duration within) {
    const auto due = dueAfter(within);
    const Target target = co_await readyPage(due);
    Json params;
    params["url"] = address;
    const Json navigated = co_await target.browser->call("Page.navigate", std::move(params), target.sessionId, due);
    if (const auto error = navigated.find("errorText"); error != navigated.end() && error->is_string()) {
        throw browserFailure("could not load " + address + ": " + error->get<std::string>());
    }
    // A navigation within the document makes no new document and has no load of its own.
    const std::string document = navigated.value("loaderId", std::string());
    if (document.empty() || document == loadedDocument_) co_return;
    // A navigation still waiting for its load will never see it: this one replaced its page.
    if (loaded_) {
        const auto replaced = browserFailure("the page went to " + address + " before it had loaded");
        std::exchange(loaded_, nullptr)->fail(std::make_exception_ptr(replaced));
    }
    auto loaded = std::make_shared<OneShotResult<void>>();
    awaitedDocument_ = document;
    loaded_ = loaded;
    co_await answerWithin(loaded, due, "the page at " + address + " had not loaded by its deadline");
}

Task<std::optional<std::string>> ChromiumPageHost::currentAddress(Duration within) {
    // A page that does not exist has loaded nothing; no browser is started to say so.
    if (!page_ || !page_->browser->isRunning()) co_return std::nullopt;
    const auto due = dueAfter(within);
    const Target target = co_await readyPage(due);
    Json params;
    params["targetId"] = target.targetId;
    const Json info = co_await target.browser->call("Target.getTargetInfo", std::move(params), "", due);
    const std::string address = info.value("targetInfo", Json::object()).value("url", std::string());
    if (address.empty() || address == blankAddress) co_return std::nullopt;
    co_return address;
}

Task<std::optional<std::string>> ChromiumPageHost::evaluate(std::string script, Duration within) {
    Json params;
    params["expression"] = std::move(script);
    params["returnByValue"] = true;
    co_return co_await runScript(std::move(params), dueAfter(within));
}

Task<std::optional<std::string>> ChromiumPageHost::evaluateAsTheUser(std::string script, Duration within) {
    Json params;
    params["expression"] = std::move(script);
    params["returnByValue"] = true;
    params["userGesture"] = true;
    co_return co_await runScript(std::move(params), dueAfter(within));
}

Task<std::optional<std::string>> ChromiumPageHost::callAsyncFunction(std::string body, Json arguments,
                                                                     Duration within) {
    if (arguments.is_null()) arguments = Json::object();
    if (!arguments.is_object()) {
        throw Failure(Failure::Kind::script, "the arguments of a page function are not an object");
    }
    std::string names;
    Json values = Json::array();
    for (auto& [name, value] : arguments.items()) {
        // The names become code: only plain identifiers may.
        if (!isIdentifier(name)) {
            throw Failure(Failure::Kind::script, "no page function takes an argument named " + name);
        }
        names += (names.empty() ? "" : ", ") + name;
        values.push_back(std::move(value));
    }
    const auto due = dueAfter(within);
    const std::string opening = "(async function(" + names + ") {\n" + body + "\n}).apply(undefined, [";
    const std::string closing = "])";
    std::string expression;
    expression.reserve(opening.size() + listedLengthAtLeast(values) + closing.size());
    DevToolsMessageWriter writer([&expression](std::string_view piece) { expression.append(piece); });
    writer.writeText(opening);
    for (std::size_t at = 0; at < values.size(); ++at) {
        if (at > 0) writer.writeText(",");
        Json& value = values[at];
        if (value.is_string() && value.get_ref<const std::string&>().size() > sentAheadAbove) {
            const Target target = co_await readyPage(due);
            writer.writeText(sendAhead(target, value.get_ref<const std::string&>()));
            continue;
        }
        try {
            writer.write(value);
        } catch (const Json::type_error& error) {
            throw Failure(Failure::Kind::script, error.what());
        }
    }
    writer.writeText(closing);
    writer.finish();
    // The expression holds the values now; a file's base64 is not kept twice while it goes out.
    values = Json();
    Json params;
    params["expression"] = std::move(expression);
    params["awaitPromise"] = true;
    params["returnByValue"] = true;
    co_return co_await runScript(std::move(params), due);
}

// One command of many megabytes is taken in by the browser and then by the page one stage after
// the other; in pieces, the stages work on different pieces at once. The pieces wait in the page
// under a name of their own, which the call takes and removes, refusing to run when any is missing
// (the page was loaded again on the way). Answers the expression that stands for the text.
std::string ChromiumPageHost::sendAhead(const Target& target, const std::string& text) {
    const std::string holder = "globalThis.__tarvoAhead" + std::to_string(nextHolder_++);
    std::size_t count = 0;
    for (std::size_t from = 0; from < text.size(); ++count) {
        std::size_t to = std::min(text.size(), from + aheadPieceSize);
        // A piece ends before a character's first byte, never inside the character.
        while (to < text.size() && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80) ++to;
        Json piece(text.substr(from, to - from));
        std::string dumped;
        try {
            dumped = piece.dump();
        } catch (const Json::type_error& error) {
            Json forget;
            forget["expression"] = "delete " + holder;
            target.browser->send("Runtime.evaluate", std::move(forget), target.sessionId);
            throw Failure(Failure::Kind::script, error.what());
        }
        Json params;
        params["expression"] = "(" + holder + " = " + holder + " || []).push(" + dumped + "), 0";
        target.browser->send("Runtime.evaluate", std::move(params), target.sessionId);
        from = to;
    }
    return "(() => { const held = " + holder + "; delete " + holder + "; if (!Array.isArray(held) || held.length !== " +
           std::to_string(count) + ") throw new Error('the page was loaded again while a page function\\'s arguments "
           "arrived'); return held.join(''); })()";
}

Task<void> ChromiumPageHost::insertText(std::string text, Duration within) {
    Json params;
    params["text"] = std::move(text);
    co_await run("Input.insertText", std::move(params), dueAfter(within));
}

Task<void> ChromiumPageHost::pressReturn(Duration within) {
    const auto due = dueAfter(within);
    co_await run("Input.dispatchKeyEvent", keyEvent("keyDown"), due);
    co_await run("Input.dispatchKeyEvent", keyEvent("keyUp"), due);
}

Task<std::string> ChromiumPageHost::captureScreenshot(Duration within) {
    Json params;
    params["format"] = "png";
    const Json shot = co_await run("Page.captureScreenshot", std::move(params), dueAfter(within));
    const auto picture = Base64::decode(shot.value("data", std::string()));
    if (!picture || picture->empty()) throw browserFailure("the browser gave no picture of the page");
    co_return *picture;
}

Task<ChromiumPageHost::Target> ChromiumPageHost::readyPage(Clock::Instant due) {
    if (page_ && !page_->browser->isRunning()) page_.reset();
    if ((!page_ || page_->crashed) && !opening_) refuseWhilePaused();
    std::shared_ptr<DevToolsPipe> afterCrash;
    if (page_ && page_->crashed) {
        afterCrash = page_->browser;
        page_.reset();
    }
    if (!page_) {
        // Calls that come while the page opens wait for that opening rather than start another.
        std::shared_ptr<OneShotResult<void>> opening = opening_;
        if (!opening) {
            opening = std::make_shared<OneShotResult<void>>();
            opening_ = opening;
            std::exception_ptr failed;
            std::optional<Failure> refused;
            try {
                if (afterCrash) {
                    starting_ = afterCrash;
                    Page page = co_await openTab(afterCrash, "", due);
                    page.afterCrash = true;
                    page_ = std::move(page);
                } else {
                    page_ = co_await openPage(due);
                }
                lastOpenedAt_ = page_->openedAt = RunLoop::current().clock().now();
            } catch (const Failure& failure) {
                refused = failure;
                failed = std::current_exception();
            } catch (...) {
                failed = std::current_exception();
            }
            // A browser's last words may be read after its end was heard: how it ended is told
            // once they are, so that one start that failed reads the same each time.
            if (refused && starting_ && !starting_->isRunning()) co_await starting_->ended(due);
            if (refused) failed = openingFailed(*refused, failed);
            starting_.reset();
            startClosed_ = false;
            opening_.reset();
            if (failed) {
                opening->fail(failed);
            } else {
                opening->succeed();
            }
        }
        co_await *opening;
    }
    if (!page_) throw browserFailure(launch_.name + " ended while the page opened");
    const Target target{page_->browser, page_->sessionId, page_->targetId};
    co_await bringUpToDate(target.browser, target.sessionId, due);
    co_return target;
}

void ChromiumPageHost::refuseWhilePaused() const {
    if (!pausedUntil_) return;
    const Clock::Instant now = RunLoop::current().clock().now();
    if (now >= *pausedUntil_) return;
    const auto left = std::chrono::ceil<std::chrono::seconds>(*pausedUntil_ - now);
    throw Failure(Failure::Kind::paused, launch_.name + " could not start (" + pauseCause_ +
                                             "), and it is started again in " + std::to_string(left.count()) + " s");
}

// A browser ends before the page opened when it cannot start (a missing library, a limit it
// cannot live under, a broken upgrade): started again at once it would end again at once.
std::exception_ptr ChromiumPageHost::openingFailed(const Failure& failure, std::exception_ptr thrown) {
    const bool closed = startClosed_;
    if (closed || failure.kind() != Failure::Kind::browser || (starting_ && starting_->isRunning())) return thrown;
    const std::string cause = starting_ ? starting_->howItEnded() : std::string(failure.what());
    return std::make_exception_ptr(startFailed("it ended before it answered: " + cause));
}

Failure ChromiumPageHost::startFailed(const std::string& cause) {
    const Clock::Instant now = RunLoop::current().clock().now();
    if (lastOpenedAt_ && now - *std::exchange(lastOpenedAt_, std::nullopt) >= steadyAfter) {
        startPause_.startOver();
        startFailureLine_.reset();
    }
    const std::chrono::seconds pause = startPause_.afterFailure();
    pausedUntil_ = now + pause;
    pauseCause_ = cause;
    if (startFailureLine_.isNew(cause)) {
        PlainLog::error("tarvo: " + launch_.name + " could not start — " + cause + ". It is started again in " +
                        std::to_string(pause.count()) + " s, and while it keeps failing after ever longer pauses, "
                        "up to " + std::to_string(RetryPause::last.count()) + " s");
    }
    return Failure(Failure::Kind::paused, launch_.name + " could not start — " + cause);
}

// The profile keeps the page's cookies and storage, signed-in sessions among them: it is the
// user's alone, and made only once a browser needs it.
void ChromiumPageHost::makeProfileFolder() const {
    try {
        PrivateFolder::make(profileFolder_);
    } catch (const std::system_error& failed) {
        throw browserFailure("could not make the browser's profile " + profileFolder_ + ": " +
                             failed.code().message());
    }
}

Task<ChromiumPageHost::Page> ChromiumPageHost::openPage(Clock::Instant due) {
    const std::weak_ptr<ChromiumPageHost*> host = alive_;
    auto onEvent = [host](const Json& event) {
        if (const auto alive = host.lock()) (*alive)->take(event);
    };
    auto onEnd = [host] {
        const auto alive = host.lock();
        if (!alive) return;
        ChromiumPageHost& self = **alive;
        if (self.loaded_) {
            const auto ended = browserFailure(self.launch_.name + " ended before the page had loaded");
            std::exchange(self.loaded_, nullptr)->fail(std::make_exception_ptr(ended));
        }
        const bool closed = self.startClosed_ || (!self.page_ && !self.starting_);
        if (self.pageEnded_) self.pageEnded_(closed ? PageEnd::closed : PageEnd::browserEnded);
    };
    // A browser that serves looks up no name either: it would ask for the served addresses'
    // names before it asks for their pages.
    std::vector<std::string> more = launch_.arguments;
    if (!served_.empty()) more.push_back("--host-resolver-rules=MAP * ~NOTFOUND");
    const Json none = Json::object();
    // A browser still ending on this profile (the one before, writing what it keeps) makes a new
    // one refuse at once; it is given a few moments to finish.
    const auto giveUp = std::min(due, RunLoop::current().clock().now() + profileWait);
    makeProfileFolder();
    std::shared_ptr<DevToolsPipe> browser;
    Json targets;
    for (;;) {
        browser = std::make_shared<DevToolsPipe>(launch_.browser, profileFolder_, more, onEvent, onEnd, launch_.window);
        starting_ = browser;
        std::optional<Failure> refused;
        try {
            targets = co_await browser->call("Target.getTargets", none, "", due);
            break;
        } catch (const Failure& failure) {
            refused = failure;
        }
        // A browser that could not be sent the command is ending, and its end says why.
        if (refused->kind() == Failure::Kind::browser) co_await browser->ended(due);
        if (!browser->refusedTheProfileInUse() || RunLoop::current().clock().now() >= giveUp) throw *refused;
        co_await sleepFor(profileRetryPause);
    }
    std::string targetId;
    for (const Json& info : targets.value("targetInfos", Json::array())) {
        if (info.value("type", std::string()) == "page") {
            targetId = info.value("targetId", std::string());
            break;
        }
    }
    co_return co_await openTab(std::move(browser), std::move(targetId), due);
}

Task<ChromiumPageHost::Page> ChromiumPageHost::openTab(std::shared_ptr<DevToolsPipe> browser, std::string targetId,
                                                      Clock::Instant due) {
    const Json none = Json::object();
    if (targetId.empty()) {
        Json params;
        params["url"] = blankAddress;
        const Json created = co_await browser->call("Target.createTarget", std::move(params), "", due);
        targetId = created.value("targetId", std::string());
    }
    Json attach;
    attach["targetId"] = targetId;
    attach["flatten"] = true;
    const Json attached = co_await browser->call("Target.attachToTarget", std::move(attach), "", due);
    const std::string sessionId = attached.value("sessionId", std::string());
    co_await browser->call("Page.enable", none, sessionId, due);
    // Without it the browser keeps a crashed renderer to itself, and a call waits out its deadline.
    co_await browser->call("Inspector.enable", none, sessionId, due);
    Json lifecycle;
    lifecycle["enabled"] = true;
    co_await browser->call("Page.setLifecycleEventsEnabled", std::move(lifecycle), sessionId, due);
    if (pageOpened_) {
        OpenedPage opened{browser, sessionId, targetId, due};
        Task<void> settingUp = pageOpened_(std::move(opened));
        co_await std::move(settingUp);
    }
    Page page;
    page.browser = browser;
    page.targetId = targetId;
    page.sessionId = sessionId;
    co_return page;
}

// Each setting is marked as given before it is sent, so two calls never give one twice.
Task<void> ChromiumPageHost::bringUpToDate(std::shared_ptr<DevToolsPipe> browser, std::string sessionId,
                                           Clock::Instant due) {
    auto stillThePage = [&] { return page_ && page_->sessionId == sessionId; };
    if (stillThePage() && !served_.empty() && !page_->serving) {
        page_->serving = true;
        Json pattern;
        pattern["urlPattern"] = "*";
        Json params;
        params["patterns"] = Json::array();
        params["patterns"].push_back(std::move(pattern));
        co_await browser->call("Fetch.enable", std::move(params), sessionId, due);
    }
    if (stillThePage() && page_->userAgentGiven != userAgent_) {
        page_->userAgentGiven = userAgent_;
        Json params;
        params["userAgent"] = userAgent_;
        co_await browser->call("Emulation.setUserAgentOverride", std::move(params), sessionId, due);
    }
    if (stillThePage() && size_ && page_->sizeGiven != size_) {
        page_->sizeGiven = size_;
        Json params;
        params["width"] = size_->width;
        params["height"] = size_->height;
        params["deviceScaleFactor"] = 1;
        params["mobile"] = false;
        co_await browser->call("Emulation.setDeviceMetricsOverride", std::move(params), sessionId, due);
    }
    while (stillThePage() && page_->scriptsGiven < scripts_.size()) {
        Json params;
        params["source"] = scripts_[page_->scriptsGiven++];
        co_await browser->call("Page.addScriptToEvaluateOnNewDocument", std::move(params), sessionId, due);
    }
}

Task<Json> ChromiumPageHost::run(std::string method, Json params, Clock::Instant due) {
    const Target target = co_await readyPage(due);
    co_return co_await target.browser->call(std::move(method), std::move(params), target.sessionId, due);
}

Task<std::optional<std::string>> ChromiumPageHost::runScript(Json params, Clock::Instant due) {
    const Json reply = co_await run("Runtime.evaluate", std::move(params), due);
    if (const auto details = reply.find("exceptionDetails"); details != reply.end()) {
        throw Failure(Failure::Kind::script, exceptionMessage(*details));
    }
    const Json result = reply.value("result", Json::object());
    if (result.value("type", std::string()) != "string") co_return std::nullopt;
    co_return result.value("value", std::string());
}

void ChromiumPageHost::take(const Json& event) {
    const bool ofThePage = page_ && event.value("sessionId", std::string()) == page_->sessionId;
    const std::string method = event.value("method", std::string());
    const Json params = event.value("params", Json::object());
    if (ofThePage && page_->serving && method == "Fetch.requestPaused") {
        answerRequest(params);
        return;
    }
    if (ofThePage && method == "Page.lifecycleEvent" && params.value("name", std::string()) == "load" &&
        params.value("frameId", std::string()) == page_->targetId) {
        loadedDocument_ = params.value("loaderId", std::string());
        if (loaded_ && loadedDocument_ == awaitedDocument_) std::exchange(loaded_, nullptr)->succeed();
    }
    if (const auto crash = crashOf(method, event, params)) pageCrashed(*crash);
    if (eventListener_) eventListener_(event);
}

std::optional<std::string> ChromiumPageHost::crashOf(const std::string& method, const Json& event,
                                                     const Json& params) const {
    if (!page_ || page_->crashed) return std::nullopt;
    if (method == "Inspector.targetCrashed" && event.value("sessionId", std::string()) == page_->sessionId) {
        return "its renderer process ended";
    }
    if (method == "Target.targetCrashed" && params.value("targetId", std::string()) == page_->targetId) {
        return "its renderer process ended (" + params.value("status", std::string("crashed")) + ")";
    }
    if (method == "Target.detachedFromTarget" && params.value("sessionId", std::string()) == page_->sessionId) {
        return "the browser let go of it";
    }
    return std::nullopt;
}

void ChromiumPageHost::pageCrashed(const std::string& how) {
    page_->crashed = true;
    const std::string what = "the page crashed: " + how;
    if (page_->afterCrash && RunLoop::current().clock().now() - page_->openedAt < steadyAfter) {
        startFailed("its page crashed again soon after it was opened again (" + how + ")");
    } else {
        PlainLog::error("tarvo: the browser's page crashed — " + how + "; it is opened again on its next use");
    }
    page_->browser->failSession(page_->sessionId, what);
    if (loaded_) std::exchange(loaded_, nullptr)->fail(std::make_exception_ptr(browserFailure(what)));
    Json close;
    close["targetId"] = page_->targetId;
    try {
        page_->browser->send("Target.closeTarget", std::move(close), "");
    } catch (const Failure&) {
        // The browser is going too; its end is on its way to the loop.
    }
    if (pageEnded_) pageEnded_(PageEnd::crashed);
}

void ChromiumPageHost::answerRequest(const Json& paused) {
    Json params;
    params["requestId"] = paused.value("requestId", std::string());
    const auto served = served_.find(paused.value("request", Json::object()).value("url", std::string()));
    std::string method = "Fetch.failRequest";
    if (served == served_.end()) {
        params["errorReason"] = "BlockedByClient";
    } else {
        method = "Fetch.fulfillRequest";
        Json contentType;
        contentType["name"] = "Content-Type";
        contentType["value"] = served->second.contentType;
        params["responseCode"] = served->second.status;
        params["responseHeaders"] = Json::array();
        params["responseHeaders"].push_back(std::move(contentType));
        params["body"] = Base64::encode(served->second.body);
    }
    try {
        page_->browser->send(method, std::move(params), page_->sessionId);
    } catch (const Failure&) {
        // The browser is going; its end is on its way to the loop.
    }
}

Clock::Instant ChromiumPageHost::dueAfter(Duration within) const { return RunLoop::current().clock().now() + within; }

} // namespace tarvo
