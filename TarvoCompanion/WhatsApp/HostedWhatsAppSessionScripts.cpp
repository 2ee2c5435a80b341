/*
 * Runs JavaScript in the hosted WhatsApp page and lets only one job drive the page at a time.
 * evaluate is a short probe that records its failure kind in lastScriptFailure_. evaluateReporting
 * runs a longer script in the background through runReporting and tracks it as a PageScript in
 * scriptsInPage_; it answers with the script's result or with a deadline answer, and raises the
 * page's stop flag when the script is still going. takeThePage and letGoOfThePage form a
 * first-come queue over driving_ and waitingToDrive_. A release first waits, through
 * handOverWhenQuiet, for tracked scripts to end, and loads the page again when one outran its page
 * limit.
 */
#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "TarvoBase/PlainLog.h"
#include "TarvoBase/Spawn.h"
#include "TarvoCompanion/WhatsApp/HostedWhatsAppSession.h"
#include "TarvoCore/WhatsApp/FirstAnswer.h"

namespace tarvo {
namespace {

using ScriptAnswer = HostedWhatsAppSession::ScriptAnswer;
using Seconds = HostedWhatsAppSession::Seconds;
using Kind = PageHost::Failure::Kind;

// A missing `within` is written as 0 seconds, so nullopt gives "after 0 seconds".
std::string notAnsweredReason(std::optional<Seconds> within) {
    const long long seconds = within ? static_cast<long long>(within->count()) : 0;
    return fmt::format("the script had not answered after {} seconds, so Tarvo stopped waiting for it", seconds);
}

} // namespace

// Runs the script to its end, whenever that is, and gives what it came to.
Task<void> HostedWhatsAppSession::runReporting(std::shared_ptr<PageHost> page, std::string body, Json arguments,
                                               Clock::Duration limit, std::optional<Seconds> within,
                                               std::function<void(ScriptAnswer)> give,
                                               std::shared_ptr<PageScript> script) {
    ScriptAnswer answer;
    try {
        answer.answer = co_await page->callAsyncFunction(std::move(body), std::move(arguments), limit);
    } catch (const PageHost::Failure& failure) {
        answer.failure = failure.kind();
        // A page-host deadline gets the same not-answered sentence as the caller's own deadline;
        // every other failure keeps the host's message.
        answer.reason = failure.kind() == Kind::deadline ? notAnsweredReason(within) : std::string(failure.what());
    } catch (const std::exception& failure) {
        answer.failure = Kind::script;
        answer.reason = failure.what();
    }
    give(answer);
    // Only a page-host deadline leaves the script possibly still running in the page; an answer or
    // any other failure means it has ended, so scriptsStillRunning can drop it.
    script->mayRunOn = answer.failure == Kind::deadline;
    script->ended->succeed();
}

Task<void> HostedWhatsAppSession::raise(std::shared_ptr<PageHost> page, std::shared_ptr<PageScript> flag) {
    try {
        co_await page->evaluate(fmt::format("window.{} = true;", stopFlag), probeLimit);
    } catch (const PageHost::Failure&) {
        // A page too busy to take the flag is loaded again once its script runs out of time.
    }
    // Settled even when the flag could not be set, so a hand-over waiting on it is never held.
    flag->ended->succeed();
}

Task<std::optional<std::string>> HostedWhatsAppSession::evaluate(std::string script) {
    PageHost& page = webView();
    // Cleared first, so lastScriptFailure_ after this call describes only this probe; any failure
    // yields nullopt.
    lastScriptFailure_.reset();
    try {
        co_return co_await page.evaluate(std::move(script), probeLimit);
    } catch (const PageHost::Failure& failure) {
        lastScriptFailure_ = failure.kind();
        if (failure.kind() != Kind::paused) PlainLog::error(std::string("tarvo: whatsapp script failed: ") + failure.what());
    }
    co_return std::nullopt;
}

Task<HostedWhatsAppSession::ScriptAnswer> HostedWhatsAppSession::evaluateReporting(std::string body, Json arguments,
                                                                                   std::optional<Seconds> within) {
    webView();
    // The flag of a script given up on earlier must not stop this one.
    std::string run = fmt::format("window.{} = false;\n{}", stopFlag, body);
    // The page limit outlasts the caller's wait by abandonedScriptGrace, e.g. within 10 s gives 10
    // s plus the grace, so a script given up on has that grace to end before the host calls its
    // deadline.
    const Clock::Duration limit =
        within ? std::chrono::duration_cast<Clock::Duration>(*within) + abandonedScriptGrace
               : std::chrono::duration_cast<Clock::Duration>(unboundedScriptLimit);
    auto script = std::make_shared<PageScript>();
    // Tracked before it starts, so a hand-over that begins while it runs waits for it.
    scriptsInPage_.push_back(script);
    std::function<void(std::function<void(ScriptAnswer)>)> start =
        [page = web_, run = std::move(run), arguments = std::move(arguments), limit, within,
         script](std::function<void(ScriptAnswer)> give) mutable {
            spawn(runReporting(page, std::move(run), std::move(arguments), limit, within, std::move(give), script));
        };
    std::function<ScriptAnswer()> orElse = [within] { return ScriptAnswer{std::nullopt, notAnsweredReason(within), Kind::deadline}; };
    ScriptAnswer answer = co_await WhatsAppWeb::firstAnswer<ScriptAnswer>(within, std::move(orElse), std::move(start));
    if (answer.reason && answer.failure != Kind::paused) {
        PlainLog::error("tarvo: whatsapp script failed to run: " + *answer.reason);
    }
    // The script has not ended when the answer came from orElse, so the stop flag is raised, and
    // the flag's own script is tracked too.
    if (!script->ended->isSettled()) raiseStopFlag();
    co_return answer;
}

void HostedWhatsAppSession::raiseStopFlag() {
    auto flag = std::make_shared<PageScript>();
    scriptsInPage_.push_back(flag);
    spawn(raise(web_, flag));
}

bool HostedWhatsAppSession::scriptsStillRunning() {
    // Drops scripts that ended on their own; one that hit the page deadline stays, so the next
    // hand-over goes through handOverWhenQuiet and a reload.
    std::erase_if(scriptsInPage_,
                  [](const auto& script) { return script->ended->isSettled() && !script->mayRunOn; });
    return !scriptsInPage_.empty();
}

Task<void> HostedWhatsAppSession::takeThePage() {
    if (!driving_) {
        driving_ = true;
        co_return;
    }
    auto turn = std::make_shared<OneShotResult<void>>();
    waitingToDrive_.push_back(turn);
    // Handed over with `driving_` still true, so that nobody who came later gets in first.
    co_await *turn;
}

void HostedWhatsAppSession::letGoOfThePage() {
    if (scriptsStillRunning()) {
        spawn(handOverWhenQuiet(shared_from_this()));
        return;
    }
    handOver();
}

void HostedWhatsAppSession::handOver() {
    if (waitingToDrive_.empty()) {
        driving_ = false;
        return;
    }
    // driving_ stays true, so the page passes straight to the oldest waiter.
    const auto next = std::move(waitingToDrive_.front());
    waitingToDrive_.pop_front();
    next->succeed();
}

// A job that gave up on its script has let go of the page, but the script may still be pressing
// in it: the next job waits until it has ended, by itself or by a load of the page.
Task<void> HostedWhatsAppSession::handOverWhenQuiet(std::shared_ptr<HostedWhatsAppSession> self) {
    // A copy: scripts added while this waits are not erased below and are left for a later
    // hand-over.
    const auto scripts = self->scriptsInPage_;
    bool mayRunOn = false;
    for (const auto& script : scripts) {
        co_await *script->ended;
        mayRunOn = mayRunOn || script->mayRunOn;
    }
    if (mayRunOn) {
        const auto loaded = self->reload(
            fmt::format("a page script was still running {}s after Tarvo stopped waiting for it, and only loading the "
                        "page again ends it",
                        abandonedScriptGrace.count()));
        co_await *loaded;
    }
    std::erase_if(self->scriptsInPage_, [&scripts](const auto& script) { return std::ranges::count(scripts, script) > 0; });
    self->handOver();
}

} // namespace tarvo
