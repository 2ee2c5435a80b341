/*
 * Says yes to every authorization and permission question, and turns each added notice into an
 * identifier line in the plain log plus a debug line that adds the quoted title and body; `add`
 * always completes with nothing.
 */
#include "TarvoCompanion/Ports/LoggingNotificationCenter.h"

#include "TarvoBase/PlainLog.h"

namespace tarvo {
namespace {

// Dumped as a compact JSON string, so quotes, backslashes and newlines are escaped and stay inside
// one log line; invalid UTF-8 is replaced instead of thrown on.
std::string quoted(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

} // namespace

Task<NotificationCenter::Authorization> LoggingNotificationCenter::authorization() {
    co_return Authorization::authorized;
}

Task<NotificationCenter::Grant> LoggingNotificationCenter::requestAlertsAndSound() { co_return Grant{true, {}}; }

Task<std::optional<std::string>> LoggingNotificationCenter::add(Request request) {
    write(request);
    co_return std::nullopt;
}

std::string LoggingNotificationCenter::line(const Request& request) { return "tarvo: notice " + request.identifier; }

std::string LoggingNotificationCenter::textsLine(const Request& request) {
    return line(request) + " " + quoted(request.title) + " " + quoted(request.body);
}

void LoggingNotificationCenter::write(const Request& request) {
    PlainLog::write(line(request));
    PlainLog::debug(textsLine(request));
}

} // namespace tarvo
