#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "TarvoBase/OnWorker.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoCompanion/Companion.h"

namespace tarvo {
namespace {

struct MessagesPermission {
    bool readable = false;
    std::optional<std::string> blockedReason;
    // For the log and `status`: the path and what keeps it from being read.
    std::optional<std::string> cause;
    // No file is where the database belongs, so no permission would help.
    bool missing = false;
};

constexpr const char* fullDiskAccessNeeded =
    "Tarvo needs Full Disk Access to read Messages. System Settings → Privacy & Security → Full Disk Access.";

// Blocks while it reads the database. The service hears the sentence of the platform the service
// knows; the person at this computer needs to hear what is wrong with the file here.
MessagesPermission readMessagesPermission(const ChatDatabase& database) {
    if (const std::optional<std::string> why = database.whyUnreadable()) {
        std::error_code failed;
        const bool missing = std::filesystem::symlink_status(database.path(), failed).type() ==
                             std::filesystem::file_type::not_found;
        return {false, fullDiskAccessNeeded, database.path() + ": " + *why, missing};
    }
    try {
        database.verifySchema();
    } catch (const ChatDatabase::Failure& failure) {
        // The file opened and was read; what a writer changed under the reading is the next one's.
        if (failure.isChangeUnderTheReading()) return {true, std::nullopt, std::nullopt};
        return {false, failure.description(), database.path() + ": " + failure.description()};
    }
    return {true, std::nullopt, std::nullopt};
}

} // namespace

std::string Companion::messagesUnreadableCause() const {
    return messagesCause_.value_or(database_.path() + ": not looked at yet");
}

Task<void> Companion::refreshPermissionsNow() {
    auto read = [database = database_] { return readMessagesPermission(database); };
    MessagesPermission permission = co_await onWorker(read);
    // One look that cannot read a file read before is not yet a verdict: a file being replaced, or
    // a disk that answers late once, would otherwise take iMessage and SMS out of the heartbeat.
    if (permission.readable) {
        messagesLooksFailed_ = 0;
    } else if (state_.canReadMessages && ++messagesLooksFailed_ < lookFailuresBeforeUnreadable) {
        PlainLog::error("tarvo: Messages could not be read at this look — " + *permission.cause +
                        "; it is still taken as readable until the next look says so too");
        permission = {true, std::nullopt, std::nullopt};
    }
    state_.canReadMessages = permission.readable;
    // A readable database clears an earlier reason, so that each tick starts from this one.
    state_.blockedReason = permission.blockedReason;
    messagesCause_ = permission.cause;
    messagesMissing_ = permission.missing;
}

} // namespace tarvo
