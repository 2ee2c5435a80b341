#pragma once

#include "TarvoCompanion/Ports/NotificationCenter.h"

namespace tarvo {

// The notification centre of a computer without one: every notice becomes a line of the plain
// log, posting is always allowed, and nothing is ever clicked. A notice's title and body are the
// service's words to this user, often a person's message: they go only into the debug lines.
class LoggingNotificationCenter final : public NotificationCenter {
public:
    void setDelegate(std::weak_ptr<Delegate>) override {}
    Task<Authorization> authorization() override;
    Task<Grant> requestAlertsAndSound() override;
    Task<std::optional<std::string>> add(Request request) override;

    // "tarvo: notice <identifier>".
    static std::string line(const Request& request);
    // "tarvo: notice <identifier> <title> <body>", the texts quoted so that nothing the service
    // sends can break the line; written at the debug level only.
    static std::string textsLine(const Request& request);
    // Both lines, each at its level.
    static void write(const Request& request);
};

} // namespace tarvo
