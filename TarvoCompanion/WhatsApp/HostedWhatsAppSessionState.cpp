/*
 * Works out whether the hosted WhatsApp page is linked by probing it and caching the result.
 * refreshState runs the session probe and keeps its reading in state_ and lastProbeAt_.
 * settledState polls that probe from the start of the latest navigation until the settle deadline
 * and stores a linked reading in settled_. settledStateIfKnown answers without waiting: past the
 * deadline it renavigates a page that never became WhatsApp, or starts a single background probe,
 * guarded by backgroundProbeRunning_, that can still settle the page as linked.
 */
#include <chrono>
#include <string>

#include <fmt/format.h>

#include "TarvoBase/PlainLog.h"
#include "TarvoBase/SleepFor.h"
#include "TarvoBase/Spawn.h"
#include "TarvoCompanion/WhatsApp/HostedWhatsAppSession.h"
#include "TarvoCore/WhatsApp/WhatsAppWeb.h"

namespace tarvo {
namespace {

using Seconds = HostedWhatsAppSession::Seconds;

Seconds secondsBetween(Clock::Instant from, Clock::Instant to) { return std::chrono::duration_cast<Seconds>(to - from); }

long long wholeSeconds(Seconds span) { return static_cast<long long>(span.count()); }

} // namespace

Task<WhatsAppSession::SessionState> HostedWhatsAppSession::refreshState() {
    // A disabled session reads as needing a link without touching the page.
    if (!enabled()) {
        state_ = SessionState::needsLink();
        co_return state_;
    }
    load();
    const std::optional<std::string> text = co_await evaluate(WhatsAppWeb::sessionProbeScript());
    SessionState answer = WhatsAppWeb::readSessionState(text.value_or(""));
    // A probe that timed out or found the browser paused is not taken as the page's answer: each
    // becomes an unrecognised state with its own marker, which notSentBecause turns into its own
    // sentence.
    if (lastScriptFailure_ == PageHost::Failure::Kind::deadline) {
        answer = SessionState::unrecognised(std::string(WhatsAppWeb::didNotAnswer));
    } else if (lastScriptFailure_ == PageHost::Failure::Kind::paused) {
        answer = SessionState::unrecognised(std::string(WhatsAppWeb::browserDidNotStart));
    }
    state_ = answer;
    lastProbeAt_ = now();
    // Only a linked reading is stored in the defaults; other readings leave the stored value as it
    // is.
    if (answer == SessionState::linked()) defaults_->set(Json(true), hostsSessionKey);
    if (showingForLinking_) co_await showLinkPicture();
    co_return answer;
}

Task<WhatsAppSession::SessionState> HostedWhatsAppSession::settledState() {
    if (!enabled()) co_return SessionState::needsLink();
    load();
    if (settled_) co_return *settled_;
    // Called after the deadline, a single probe answers instead of a new polling round.
    if (navigationStartedAt_ && secondsBetween(*navigationStartedAt_, now()) >= WhatsAppWeb::settleDeadline) {
        const SessionState answer = co_await refreshState();
        if (answer == SessionState::linked()) settleLinked();
        co_return answer;
    }
    // Polling counts from the navigation's start, so a call late in the settle window polls only
    // for what is left of it.
    const Clock::Instant start = navigationStartedAt_.value_or(now());
    std::string lastLogged;
    while (secondsBetween(start, now()) < WhatsAppWeb::settleDeadline) {
        const SessionState answer = co_await refreshState();
        const std::string description = describe(answer);
        // Logs only when the description changes, so a page stuck in one state logs once.
        if (description != lastLogged) {
            PlainLog::debug(fmt::format("tarvo: whatsapp web after {:.1f}s: {}", secondsBetween(start, now()).count(),
                                        description));
            lastLogged = description;
        }
        if (answer == SessionState::linked()) {
            settleLinked();
            co_return answer;
        }
        co_await sleepFor(WhatsAppWeb::settlePollInterval);
    }
    // When settledStateIfKnown has nothing to give (no navigation recorded, or a renavigation just
    // begun), the last reading in state_ is returned.
    if (const std::optional<SessionState> known = settledStateIfKnown()) co_return *known;
    co_return state_;
}

// A page said not to have answered is said to have answered once it has.
void HostedWhatsAppSession::settleLinked() {
    settled_ = SessionState::linked();
    if (notAnsweredLine_.ended()) PlainLog::write("tarvo: whatsapp web answered: linked");
}

std::optional<WhatsAppSession::SessionState> HostedWhatsAppSession::settledStateIfKnown() {
    if (!enabled()) return SessionState::needsLink();
    if (settled_) return settled_;
    if (!navigationStartedAt_) return std::nullopt;
    const Seconds age = secondsBetween(*navigationStartedAt_, now());
    if (age < WhatsAppWeb::settleDeadline) return std::nullopt;
    const SessionState current = state_;
    if (WhatsAppWeb::shouldRenavigate(current, age)) {
        renavigate(fmt::format("unreadable for {}s — last seen: {}. A page that never became WhatsApp is a navigation "
                               "worth doing again.",
                               wholeSeconds(age), describe(current)));
        return std::nullopt;
    }
    // At most one background probe runs at a time; backgroundProbe clears the flag on every way
    // out.
    if (!backgroundProbeRunning_) {
        backgroundProbeRunning_ = true;
        spawn(backgroundProbe(shared_from_this(), *navigationStartedAt_));
    }
    // Asked every tick while it lasts: said once for each state last seen.
    const std::string line = fmt::format("tarvo: whatsapp web has not answered within {}s — last seen: {}. This is "
                                         "NOT 'not linked' and NOT final: it is still being asked.",
                                         wholeSeconds(WhatsAppWeb::settleDeadline), describe(current));
    if (notAnsweredLine_.isNew(line)) PlainLog::write(line);
    return current;
}

Task<void> HostedWhatsAppSession::backgroundProbe(std::shared_ptr<HostedWhatsAppSession> self,
                                                  Clock::Instant navigationStart) {
    try {
        const SessionState answer = co_await self->refreshState();
        if (answer == SessionState::linked()) {
            // Once settled here, later calls get linked from settled_ without probing.
            self->settled_ = answer;
            self->notAnsweredLine_.reset();
            PlainLog::write(fmt::format("tarvo: whatsapp web answered after the settle deadline, at {}s: linked. The "
                                        "deadline is a report, not a verdict.",
                                        wholeSeconds(secondsBetween(navigationStart, self->now()))));
        }
    } catch (...) {
        // Cleared before the exception goes on, so a failed probe does not keep later ticks from
        // starting another.
        self->backgroundProbeRunning_ = false;
        throw;
    }
    self->backgroundProbeRunning_ = false;
}

} // namespace tarvo
