/*
 * Turns waiting counts and nudges into notices on a notification centre. create wires the centre's
 * delegate to a router and reads the current permission in the background; heard and post check
 * allowed_ when called, which the background reads set when they finish. Each coroutine takes the
 * notifier weakly and the centre by shared pointer, so a notifier destroyed mid-wait is left alone
 * while the centre's call completes.
 */
#include "TarvoCompanion/Arrivals/ArrivalNotifier.h"

#include <string>
#include <utility>

#include "TarvoBase/PlainLog.h"
#include "TarvoBase/Spawn.h"
#include "TarvoCore/Companion/TarvoLog.h"
#include "TarvoCore/Companion/Arrivals.h"

namespace tarvo {
namespace {

bool allowsAlerts(NotificationCenter::Authorization status) {
    return status == NotificationCenter::Authorization::authorized ||
           status == NotificationCenter::Authorization::provisional;
}

NotificationCenter::Request waitingRequest(std::int64_t waiting) {
    return {
        std::string(Arrivals::waitingIdentifier),
        std::string(Arrivals::noticeTitle),
        Arrivals::line(waiting),
        {{std::string(Arrivals::openKey), std::string(Arrivals::openPanel)}},
    };
}

} // namespace

// Owned by a shared pointer before readPermission runs, because weak_from_this needs an owning
// shared pointer to exist.
std::shared_ptr<ArrivalNotifier> ArrivalNotifier::create(std::shared_ptr<NotificationCenter> centre) {
    std::shared_ptr<ArrivalNotifier> notifier(new ArrivalNotifier(std::move(centre)));
    notifier->centre_->setDelegate(notifier->router_);
    notifier->readPermission();
    return notifier;
}

ArrivalNotifier::ArrivalNotifier(std::shared_ptr<NotificationCenter> centre)
    : centre_(std::move(centre)), router_(std::make_shared<NoticeRouter>(RunLoop::current())) {}

void ArrivalNotifier::readPermission() { spawn(readPermissionAs(weak_from_this(), centre_)); }

void ArrivalNotifier::requestPermission() { spawn(requestPermissionAs(weak_from_this(), centre_)); }

void ArrivalNotifier::heard(std::int64_t waiting) {
    // The count is recorded as announced even when nothing is posted, so shouldAnnounce compares
    // against the last count heard, not the last posted.
    const std::optional<std::int64_t> previous = std::exchange(announced_, waiting);
    if (allowed_ && Arrivals::shouldAnnounce(previous, waiting)) spawn(postWaiting(centre_, waitingRequest(waiting)));
}

void ArrivalNotifier::post(const HeartbeatNudge& nudge) {
    std::optional<Arrivals::NudgeNotice> notice = Arrivals::nudgeNotice(nudge.turnId, nudge.title, nudge.body);
    // A nudge that yields no notice is only written to the plain log, counted neither as posted
    // nor as failed.
    if (!notice) {
        PlainLog::write("tarvo: a nudge made no notice — its turn id is no UUID, or it has neither title nor body");
        return;
    }
    if (!allowed_) {
        TarvoLog::nudgeNoticePosted(false);
        return;
    }
    // Said posted once the centre has taken it, so that a notice still on its way, or refused,
    // is never logged as posted.
    spawn(postNudge(centre_, {std::string(Arrivals::nudgeIdentifier), std::move(notice->title), std::move(notice->body),
                              std::move(notice->userInfo)}));
}

Task<void> ArrivalNotifier::readPermissionAs(std::weak_ptr<ArrivalNotifier> notifier,
                                             std::shared_ptr<NotificationCenter> centre) {
    const NotificationCenter::Authorization status = co_await centre->authorization();
    // A notifier gone by the time the answer arrives is not touched.
    if (const auto self = notifier.lock()) self->allowed_ = allowsAlerts(status);
}

Task<void> ArrivalNotifier::requestPermissionAs(std::weak_ptr<ArrivalNotifier> notifier,
                                                std::shared_ptr<NotificationCenter> centre) {
    const NotificationCenter::Grant grant = co_await centre->requestAlertsAndSound();
    // An error is logged, but allowed_ still follows granted.
    if (grant.error) PlainLog::error("tarvo: notifications unavailable: " + *grant.error);
    if (const auto self = notifier.lock()) self->allowed_ = grant.granted;
}

Task<void> ArrivalNotifier::postWaiting(std::shared_ptr<NotificationCenter> centre,
                                        NotificationCenter::Request request) {
    const std::optional<std::string> refused = co_await centre->add(std::move(request));
    // A refused waiting notice is only logged; nothing retries it.
    if (refused) PlainLog::error("tarvo: could not post notification: " + *refused);
}

Task<void> ArrivalNotifier::postNudge(std::shared_ptr<NotificationCenter> centre, NotificationCenter::Request request) {
    const std::optional<std::string> refused = co_await centre->add(std::move(request));
    if (refused) {
        TarvoLog::nudgeNoticeFailed();
    } else {
        TarvoLog::nudgeNoticePosted(true);
    }
}

} // namespace tarvo
