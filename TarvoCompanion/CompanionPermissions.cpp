#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "TarvoBase/OnWorker.h"
#include "TarvoBase/RegularFile.h"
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

// The service hears the sentence of the platform the service knows; the person at this computer
// needs to hear what is wrong with the file here.
std::string unreadableBecause(const std::string& path) {
    std::error_code failed;
    const auto found = std::filesystem::status(path, failed);
    if (found.type() == std::filesystem::file_type::not_found) return path + ": no file there";
    if (failed) return path + ": " + failed.message();
    if (found.type() != std::filesystem::file_type::regular) return path + ": not a file";
    try {
        RegularFile::open(path);
    } catch (const RegularFile::Refused& refused) {
        return path + ": " + refused.what();
    } catch (const std::system_error& failure) {
        return path + ": " + failure.code().message();
    }
    return path + ": not a database SQLite can read";
}

// Blocks while it reads the database.
MessagesPermission readMessagesPermission(const ChatDatabase& database) {
    if (!database.isReadable()) {
        std::error_code failed;
        const bool missing = std::filesystem::symlink_status(database.path(), failed).type() ==
                             std::filesystem::file_type::not_found;
        return {false, fullDiskAccessNeeded, unreadableBecause(database.path()), missing};
    }
    try {
        database.verifySchema();
    } catch (const ChatDatabase::Failure& failure) {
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
    const MessagesPermission permission = co_await onWorker(read);
    state_.canReadMessages = permission.readable;
    // A readable database clears an earlier reason, so that each tick starts from this one.
    state_.blockedReason = permission.blockedReason;
    messagesCause_ = permission.cause;
    messagesMissing_ = permission.missing;
}

} // namespace tarvo
