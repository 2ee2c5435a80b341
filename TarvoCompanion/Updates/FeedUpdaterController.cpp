/*
 * Checks a signed update feed on request or on a timer and reports the result to an
 * `UpdaterDelegate`. The caller builds the controller, sets its options and calls `start`, which
 * checks the feed address and the key; checks before `start` are refused. A check fetches the feed
 * and then its `.sig` file, verifies and reads them on a worker, writes the date of the check to
 * settings under `lastCheckKey`, and reschedules from that date. All mutable data lives in one
 * shared `State`; the timer and the check coroutine hold only weak references, so destroying the
 * controller makes any pending work do nothing.
 */
#include "TarvoCompanion/Updates/FeedUpdaterController.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <variant>

#include <fmt/format.h>

#include "TarvoBase/Base64.h"
#include "TarvoBase/Ed25519.h"
#include "TarvoBase/OnWorker.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"
#include "TarvoBase/TarvoDate.h"
#include "TarvoCompanion/Updates/UpdateFeed.h"
#include "TarvoCore/Panel/WebAddress.h"

namespace tarvo {

// `encodedKey` holds the base64 as it was given, and `publicKey` holds the decoded 32 bytes,
// filled in only by a successful `start`. `checking` keeps checks from overlapping, and
// `nextCheck` is the one pending timer.
struct FeedUpdaterController::State {
    std::string feedURL;
    std::string encodedKey;
    std::string publicKey;
    std::int64_t currentBuild = 0;
    Services services;
    UpdaterDelegate* delegate = nullptr;

    bool automaticChecks = false;
    bool automaticDownloads = false;
    std::chrono::seconds interval{86400};
    bool started = false;
    bool checking = false;
    Timer nextCheck;
};

namespace {

using Outcome = UpdateFeed::Outcome;

// A feed is a version and a build, a few dozen bytes, and its signature under a hundred; an
// answer past this is no feed, and is not taken in.
constexpr std::size_t feedLimit = 64 * 1024;

bool isAbsoluteWebAddress(std::string_view text) {
    const std::optional<WebAddress> address = WebAddress::parse(text);
    return address && (address->scheme == "https" || address->scheme == "http") && address->host &&
           !address->host->empty();
}

// The feed's bytes, or why they did not come.
Task<std::variant<std::string, UpdaterError>> fetch(std::shared_ptr<HttpTransport> transport, std::string url,
                                                    std::string what) {
    // `answerLimit` lets the transport stop reading once the body passes 64 KiB, and that case is
    // caught as `AnswerTooLarge`.
    HttpTransport::Request request{.method = "GET", .url = url, .headers = {}, .body = std::nullopt,
                                   .answerLimit = feedLimit};
    std::optional<HttpTransport::Response> answer;
    std::string failure;
    bool tooLarge = false;
    try {
        answer = co_await transport->perform(std::move(request));
    } catch (const HttpTransport::AnswerTooLarge&) {
        tooLarge = true;
    } catch (const HttpTransport::Failure& error) {
        failure = error.what();
    }
    if (tooLarge) {
        co_return UpdaterError(UpdaterError::feedTooLarge,
                               fmt::format("The update {} is larger than {} KiB, which no real one is.", what,
                                           feedLimit / 1024));
    }
    if (!answer) {
        co_return UpdaterError(UpdaterError::feedUnreachable,
                               fmt::format("The update {} did not come: {}.", what, failure));
    }
    // A missing `.sig` file gets its own signature error rather than a general refusal, and this
    // test must come before the general status test, which would otherwise catch the 404 first.
    if (answer->status == 404 && what == "signature") {
        co_return UpdaterError(UpdaterError::signatureInvalid, "The update feed carries no signature.");
    }
    if (answer->status < 200 || answer->status > 299) {
        co_return UpdaterError(UpdaterError::feedUnreachable,
                               fmt::format("The update {} was refused with HTTP status {}.", what, answer->status));
    }
    co_return std::move(answer->body);
}

// The signature is fetched only once the feed has come, and the first failure is returned as the
// outcome. The signature's address is the feed address with ".sig" added.
Task<Outcome> checkFeed(std::shared_ptr<HttpTransport> transport, std::string feedURL, std::string publicKey,
                        std::int64_t currentBuild) {
    auto feed = co_await fetch(transport, feedURL, "feed");
    if (auto* failed = std::get_if<UpdaterError>(&feed)) co_return *failed;
    auto signature = co_await fetch(transport, feedURL + ".sig", "signature");
    if (auto* failed = std::get_if<UpdaterError>(&signature)) co_return *failed;
    // The check and the parse leave the main loop free, whatever the feed holds.
    auto verifyAndRead = [bytes = std::get<std::string>(std::move(feed)),
                          signatureText = std::get<std::string>(std::move(signature)), publicKey, currentBuild] {
        return UpdateFeed::read(bytes, signatureText, publicKey, currentBuild);
    };
    // The lambda captures copies of everything it reads, so the worker does not touch the
    // coroutine's locals.
    co_return co_await onWorker(verifyAndRead);
}

} // namespace

// Nothing is checked here; a bad address or key is found only when `start` is called.
FeedUpdaterController::FeedUpdaterController(std::string feedURL, std::string publicKey, std::int64_t currentBuild,
                                             Services services, UpdaterDelegate& delegate)
    : state_(std::make_shared<State>()) {
    state_->feedURL = std::move(feedURL);
    state_->encodedKey = std::move(publicKey);
    state_->currentBuild = currentBuild;
    state_->services = std::move(services);
    state_->delegate = &delegate;
}

FeedUpdaterController::~FeedUpdaterController() {
    // The delegate is cleared as well because a check that is already running may still reach its
    // delegate step after this.
    state_->nextCheck.invalidate();
    state_->delegate = nullptr;
}

// Turning checks off also stops future rescheduling, since `check` reads `automaticChecks` when it
// ends. Turning them on during a check leaves the scheduling to that check.
void FeedUpdaterController::setAutomaticallyChecksForUpdates(bool on) {
    state_->automaticChecks = on;
    if (!on) state_->nextCheck.invalidate();
    if (on && state_->started && !state_->checking) scheduleNext(state_);
}

void FeedUpdaterController::setAutomaticallyDownloadsUpdates(bool on) { state_->automaticDownloads = on; }

// The next check is moved at once, measured from the stored date of the last check with the new
// interval.
void FeedUpdaterController::setUpdateCheckInterval(std::chrono::seconds interval) {
    state_->interval = interval;
    if (state_->automaticChecks && state_->started && !state_->checking) scheduleNext(state_);
}

// A second call does nothing. If either test throws, `started` stays false and every later
// `checkForUpdates` reports `notStarted`.
void FeedUpdaterController::start() {
    if (state_->started) return;
    if (!isAbsoluteWebAddress(state_->feedURL)) {
        throw UpdaterError(UpdaterError::invalidFeedAddress,
                           "The update feed address \"" + state_->feedURL + "\" is not an absolute web address.");
    }
    const std::optional<std::string> key = Base64::decode(state_->encodedKey);
    if (!key || key->size() != Ed25519::publicKeySize) {
        throw UpdaterError(UpdaterError::invalidPublicKey,
                           "The update key is not the base64 of a 32-byte Ed25519 public key.");
    }
    state_->publicKey = *key;
    state_->started = true;
    if (state_->automaticChecks) scheduleNext(state_);
}

void FeedUpdaterController::checkForUpdates() {
    if (!state_->started) {
        if (state_->delegate) {
            state_->delegate->didAbortWithError(
                UpdaterError(UpdaterError::notStarted, "The updater did not start, so it did not check."));
        }
        return;
    }
    if (state_->checking) return;
    // The pending timer is cancelled because the check reschedules the next one itself when it
    // ends.
    state_->nextCheck.invalidate();
    state_->checking = true;
    spawn(check(state_));
}

// One interval after the last check; at once when none is known, and never later than one
// interval from now, whatever the stored date says.
void FeedUpdaterController::scheduleNext(const std::shared_ptr<State>& state) {
    state->nextCheck.invalidate();
    RunLoop& loop = RunLoop::current();
    const Clock::Date now = loop.clock().date();
    Clock::Duration delay{};
    const std::optional<Json> stored = state->services.settings->object(lastCheckKey);
    const auto last = stored && stored->is_string() ? TarvoDate::parse(stored->get<std::string>()) : std::nullopt;
    if (last) {
        const Clock::Duration interval = state->interval;
        // With a 24-hour interval: a last check 10 hours ago gives 14 hours, one 30 hours ago
        // gives a negative delay that becomes 0, and a stored date 5 hours in the future gives 29
        // hours, which is cut to 24.
        delay = std::clamp<Clock::Duration>(*last + interval - now, Clock::Duration::zero(), interval);
    }
    std::weak_ptr<State> weak = state;
    state->nextCheck = loop.schedule(delay, [weak] {
        const std::shared_ptr<State> alive = weak.lock();
        // The `checking` flag is tested again when the timer fires, because a manual check may
        // have started since it was scheduled.
        if (!alive || alive->checking) return;
        alive->checking = true;
        spawn(check(weak));
    });
}

// The strong reference is dropped while the network work runs, so a controller destroyed during
// that time frees its `State`, and the relock afterwards then ends the coroutine.
Task<void> FeedUpdaterController::check(std::weak_ptr<State> weak) {
    std::shared_ptr<State> state = weak.lock();
    if (!state) co_return;
    std::shared_ptr<HttpTransport> transport = state->services.transport;
    std::string feedURL = state->feedURL;
    std::string publicKey = state->publicKey;
    const std::int64_t currentBuild = state->currentBuild;
    state.reset();

    const Outcome outcome = co_await checkFeed(transport, feedURL, publicKey, currentBuild);

    state = weak.lock();
    if (!state) co_return;
    state->checking = false;
    // The date is written for every outcome, failures included, so a failing feed is retried one
    // interval later, not sooner.
    state->services.settings->set(Json(TarvoDate::format(RunLoop::current().clock().date())), lastCheckKey);
    // The next check is scheduled before the delegate is told, so a delegate that changes the
    // settings in its callback acts on a state that is already up to date.
    if (state->automaticChecks) scheduleNext(state);
    if (!state->delegate) co_return;
    if (const auto* item = std::get_if<AppcastItem>(&outcome)) {
        state->delegate->didFindValidUpdate(*item);
    } else {
        state->delegate->didAbortWithError(std::get<UpdaterError>(outcome));
    }
}

} // namespace tarvo
