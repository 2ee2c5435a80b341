#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Platform/DBus/DesktopNotifications.h"
#include "TarvoBase/SaidOnce.h"
#include "TarvoBase/Turnstile.h"
#include "TarvoCompanion/Ports/NotificationCenter.h"

namespace tarvo {

// The notification centre of a Linux desktop: each notice goes to org.freedesktop.Notifications
// as "Tarvo" with the program's icon, a notice of the same identifier replacing the one on show,
// (the service answers with the id to replace, so notices go one at a time), and a click on it
// handed to the delegate with the notice's user info. While no service is on
// the bus, each notice is logged as on a computer without one, and that is said once. A desktop
// asks no permission of its own, so posting is always allowed. Lives on the main loop.
class DesktopNotificationCenter final : public NotificationCenter,
                                        public std::enable_shared_from_this<DesktopNotificationCenter> {
public:
    static constexpr std::string_view appName = "Tarvo";
    // The label of a click on the notice, for a service that shows it.
    static constexpr std::string_view openLabel = "Open";

    // Nothing without a session bus. Says `noServiceLine` when no service answers at start.
    static std::shared_ptr<DesktopNotificationCenter> make(std::string appIcon,
                                                           const std::optional<std::string>& busAddress);

    // The service that answered at start, by its own name.
    const std::optional<std::string>& serverAtStart() const { return client_->serverAtStart(); }

    void setDelegate(std::weak_ptr<Delegate> delegate) override { delegate_ = std::move(delegate); }
    Task<Authorization> authorization() override;
    Task<Grant> requestAlertsAndSound() override;
    Task<std::optional<std::string>> add(Request request) override;

    // "tarvo: no notification service …", said once while none answers.
    static std::string noServiceLine();

private:
    explicit DesktopNotificationCenter(std::string appIcon);

    static Task<std::optional<std::string>> addAs(std::weak_ptr<DesktopNotificationCenter> centre,
                                                  std::shared_ptr<Turnstile> turn, Request request);
    using ServiceTerm = DesktopNotifications::ServiceTerm;

    // Whether ids of `term` are the service's now; a later term forgets every id kept before it,
    // since the new owner knows none of them.
    bool keepsIdsOf(ServiceTerm term);
    void shown(ServiceTerm term, std::uint32_t id, const Request& request);
    void clicked(ServiceTerm term, std::uint32_t id, const std::string& action);
    void closed(ServiceTerm term, std::uint32_t id);

    std::string appIcon_;
    std::weak_ptr<Delegate> delegate_;
    // The service's id of the notice on show for each identifier, and each shown notice's request,
    // all given in `term_`.
    ServiceTerm term_ = 0;
    std::map<std::string, std::uint32_t> onShow_;
    std::map<std::uint32_t, Request> shownRequests_;
    SaidOnce serviceLine_;
    std::shared_ptr<Turnstile> oneAtATime_ = Turnstile::make();
    std::unique_ptr<DesktopNotifications> client_;
};

} // namespace tarvo
