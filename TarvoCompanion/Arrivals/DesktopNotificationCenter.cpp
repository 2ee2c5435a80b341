/*
 * A notification centre over a desktop notifications client on the session bus. Additions pass a
 * turnstile one at a time, so each sees the ids left by the one before; each identifier keeps the
 * id of its notice on screen, which a new notice replaces. Ids hold only within a service term: a
 * newer term clears both maps, an older or zero one is ignored. With no service, notices are
 * logged, and the missing-service line is written once until a notice is shown again.
 */
#include "TarvoCompanion/Arrivals/DesktopNotificationCenter.h"

#include <utility>

#include "TarvoBase/OneShotResult.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoCompanion/Ports/LoggingNotificationCenter.h"

namespace tarvo {

std::shared_ptr<DesktopNotificationCenter> DesktopNotificationCenter::make(std::string appIcon,
                                                                           const std::optional<std::string>& busAddress) {
    std::shared_ptr<DesktopNotificationCenter> centre(new DesktopNotificationCenter(std::move(appIcon)));
    const std::weak_ptr<DesktopNotificationCenter> weak = centre;
    // The callbacks hold the centre weakly, so a signal arriving after it is gone is dropped.
    centre->client_ = DesktopNotifications::make(
        busAddress,
        [weak](ServiceTerm term, std::uint32_t id, const std::string& action) {
            if (const auto live = weak.lock()) live->clicked(term, id, action);
        },
        [weak](ServiceTerm term, std::uint32_t id) {
            if (const auto live = weak.lock()) live->closed(term, id);
        });
    // No client means no centre; the caller gets null.
    if (!centre->client_) return nullptr;
    if (!centre->client_->serverAtStart() && centre->serviceLine_.isNew(noServiceLine())) {
        PlainLog::write(noServiceLine());
    }
    return centre;
}

DesktopNotificationCenter::DesktopNotificationCenter(std::string appIcon) : appIcon_(std::move(appIcon)) {}

Task<NotificationCenter::Authorization> DesktopNotificationCenter::authorization() {
    co_return Authorization::authorized;
}

Task<NotificationCenter::Grant> DesktopNotificationCenter::requestAlertsAndSound() { co_return Grant{true, {}}; }

Task<std::optional<std::string>> DesktopNotificationCenter::add(Request request) {
    return addAs(weak_from_this(), oneAtATime_, std::move(request));
}

Task<std::optional<std::string>> DesktopNotificationCenter::addAs(std::weak_ptr<DesktopNotificationCenter> centre,
                                                                  std::shared_ptr<Turnstile> turn, Request request) {
    const Turnstile::Pass pass = co_await turn->enter();
    const auto self = centre.lock();
    // A centre destroyed while waiting its turn reports no refusal.
    if (!self) co_return std::nullopt;
    const auto replaced = self->onShow_.find(request.identifier);
    // Carries the on-screen id for this identifier, or 0 when none is kept, together with the term
    // that id came from.
    DesktopNotifications::Notice notice{
        .replaces = replaced == self->onShow_.end() ? 0 : replaced->second,
        .replacesTerm = self->term_,
        .appName = std::string(appName),
        .appIcon = self->appIcon_,
        .summary = request.title,
        .body = request.body,
        .defaultLabel = std::string(openLabel),
    };
    auto answered = std::make_shared<OneShotResult<DesktopNotifications::Answer>>();
    self->client_->notify(std::move(notice), [answered](DesktopNotifications::Answer answer) {
        answered->succeed(std::move(answer));
    });
    const DesktopNotifications::Answer answer = co_await *answered;
    if (answer.id) {
        self->serviceLine_.reset();
        self->shown(answer.term, *answer.id, request);
        co_return std::nullopt;
    }
    // Any other failure goes back to the caller; only a missing service falls back to logging and
    // reports no refusal.
    if (!answer.noService) co_return answer.failure;
    if (self->serviceLine_.isNew(noServiceLine())) PlainLog::write(noServiceLine());
    LoggingNotificationCenter::write(request);
    co_return std::nullopt;
}

bool DesktopNotificationCenter::keepsIdsOf(ServiceTerm term) {
    // With term_ at 3, term 2 or 0 is rejected, 3 keeps the maps, and 4 clears them and becomes
    // current.
    if (term == 0 || term < term_) return false;
    if (term > term_) {
        onShow_.clear();
        shownRequests_.clear();
        term_ = term;
    }
    return true;
}

void DesktopNotificationCenter::shown(ServiceTerm term, std::uint32_t id, const Request& request) {
    if (!keepsIdsOf(term)) return;
    const auto earlier = onShow_.find(request.identifier);
    // Forgets the request of the notice this one replaced, unless the service handed back the same
    // id.
    if (earlier != onShow_.end() && earlier->second != id) shownRequests_.erase(earlier->second);
    onShow_[request.identifier] = id;
    shownRequests_[id] = request;
}

void DesktopNotificationCenter::clicked(ServiceTerm term, std::uint32_t id, const std::string& action) {
    if (!keepsIdsOf(term)) return;
    const auto shown = shownRequests_.find(id);
    // Only the default action on a notice this centre showed reaches the delegate, with its
    // userInfo as a JSON object.
    if (action != DesktopNotifications::defaultAction || shown == shownRequests_.end()) return;
    const auto delegate = delegate_.lock();
    if (!delegate) return;
    Json userInfo = Json::object();
    for (const auto& [key, value] : shown->second.userInfo) userInfo[key] = value;
    delegate->didReceive(std::move(userInfo), [] {});
}

void DesktopNotificationCenter::closed(ServiceTerm term, std::uint32_t id) {
    if (!keepsIdsOf(term)) return;
    const auto shown = shownRequests_.find(id);
    if (shown == shownRequests_.end()) return;
    const auto onShow = onShow_.find(shown->second.identifier);
    // Removes the identifier's entry only if it still points at this id, since a newer notice may
    // have taken its place.
    if (onShow != onShow_.end() && onShow->second == id) onShow_.erase(onShow);
    shownRequests_.erase(shown);
}

std::string DesktopNotificationCenter::noServiceLine() {
    return "tarvo: no notification service on the session bus (org.freedesktop.Notifications) — each notice is "
           "logged";
}

} // namespace tarvo
