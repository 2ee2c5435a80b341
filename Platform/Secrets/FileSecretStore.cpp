/*
 * Keeps account secrets in one JSON file. Each public call takes `lock_`, loads the whole record,
 * changes it in memory and saves it whole. Loading first passes through `usable`, which refuses
 * links and other users' files and narrows loose permissions. It then reads at most `readLimit`
 * bytes and checks that the text is an object of strings; a file that fails the read or the check
 * is moved aside by `keepAside` and read as an empty record. Saving creates the folder when it is
 * absent and reports any failure as false rather than throwing.
 */
#include "Platform/Secrets/FileSecretStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include <fmt/format.h>

#include "TarvoBase/AtomicFile.h"
#include "TarvoBase/FileCalls.h"
#include "TarvoBase/JsonReader.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/PrivateFolder.h"
#include "TarvoBase/RegularFile.h"
#include "TarvoBase/XdgBaseFolder.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// An empty object passes too; `read` counts on this check to take any value it finds as a string.
bool holdsOnlyTexts(const Json& record) {
    return std::all_of(record.begin(), record.end(), [](const Json& value) { return value.is_string(); });
}

} // namespace

FileSecretStore::FileSecretStore(fs::path folder) : folder_(std::move(folder)), file_(folder_ / "secrets.json") {}

std::optional<fs::path> FileSecretStore::defaultFolder(const UserEnvironment& environment) {
    // Passes the environment's data home and home, as C strings, to the overload that holds the
    // folder rule.
    return defaultFolder(environment.dataHome.c_str(), environment.home.c_str());
}

std::optional<fs::path> FileSecretStore::defaultFolder(const char* xdgDataHome, const char* home) {
    return XdgBaseFolder::programData(xdgDataHome, home);
}

std::optional<std::string> FileSecretStore::read(const std::string& account) {
    std::lock_guard lock(lock_);
    // A fresh load at each call, so the file's current content is what answers; a refused or
    // unreadable file reads as if the account were absent.
    const Json record = load();
    const auto found = record.find(account);
    if (found == record.end()) return std::nullopt;
    return found->get<std::string>();
}

bool FileSecretStore::write(const Secrets& secrets) {
    // The lock spans load and save, so two writers cannot each load the old record and then one
    // overwrite the other's change.
    std::lock_guard lock(lock_);
    Json record = load();
    // Existing accounts are overwritten and others are kept; an empty `secrets` still rewrites the
    // file unchanged.
    for (const auto& [account, secret] : secrets) record[account] = secret;
    return save(record);
}

bool FileSecretStore::remove(const std::vector<std::string>& accounts) {
    std::lock_guard lock(lock_);
    Json record = load();
    std::size_t removed = 0;
    // Erasing by key counts 0 or 1, so a name given twice in `accounts` is counted once.
    for (const auto& account : accounts) removed += record.erase(account);
    // When nothing was removed there is no save and the answer is true, so removing absent
    // accounts leaves the file untouched.
    return removed == 0 || save(record);
}

bool FileSecretStore::usable() {
    const auto entry = FileCalls::lstat(file_);
    // An lstat that finds nothing lets `load` go on; the read then tells whether the file is
    // simply missing.
    if (!entry) return true;
    std::optional<std::string> refusal;
    if (S_ISLNK(entry->st_mode)) {
        refusal = "is a symbolic link";
    } else if (entry->st_uid != FileCalls::effectiveUser()) {
        refusal = "belongs to another user";
    }
    if (refusal) {
        // `exchange` returns the old flag, so only the first refusal is logged, while every
        // refusal still returns false.
        if (!std::exchange(refusalSaid_, true)) {
            PlainLog::error(fmt::format("tarvo: the secrets file {} {} — not reading it", file_.string(), *refusal));
        }
        return false;
    }
    const mode_t mode = entry->st_mode & 0777;
    // Only a regular file is narrowed: for example mode 0644 gives 0644 & 0077 = 0044, so it is
    // set to 0600. A failure to narrow is logged, but the file is still read.
    if (S_ISREG(entry->st_mode) && (mode & 0077) != 0) {
        std::error_code failed;
        fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write, failed);
        PlainLog::error(failed ? fmt::format("tarvo: the secrets file {} can be read by others ({:04o}) and could not "
                                             "be narrowed — {}",
                                             file_.string(), mode, failed.message())
                               : fmt::format("tarvo: the secrets file {} could be read by others ({:04o}) — narrowed "
                                             "it to 0600",
                                             file_.string(), mode));
    }
    return true;
}

Json FileSecretStore::load() {
    // A refused file is neither read nor moved aside; it stays where it is and the record reads as
    // empty.
    if (!usable()) return Json::object();
    std::string text;
    try {
        text = RegularFile::read(file_, readLimit);
    } catch (const RegularFile::Refused& refused) {
        keepAside(refused.what());
        return Json::object();
    } catch (const std::system_error& failure) {
        // ENOENT means nothing has been saved yet, which gives an empty record with no log; any
        // other read failure moves the file aside.
        if (failure.code().value() != ENOENT) keepAside(failure.code().message());
        return Json::object();
    }
    std::optional<Json> record = JsonReader::parse(text);
    if (!record || !record->is_object() || !holdsOnlyTexts(*record)) {
        keepAside("it is not a JSON object of texts");
        return Json::object();
    }
    return std::move(*record);
}

void FileSecretStore::keepAside(const std::string& reason) {
    fs::path aside;
    try {
        // Returns the name the file was moved to; when the move fails, the file stays in place and
        // the empty record is used all the same.
        aside = RegularFile::keepAside(file_);
    } catch (const std::system_error& failure) {
        PlainLog::error(fmt::format("tarvo: the secrets file {} could not be read ({}) nor kept aside ({}); "
                                    "going on as if it held nothing",
                                    file_.string(), reason, failure.code().message()));
        return;
    }
    PlainLog::error(fmt::format("tarvo: the secrets file {} could not be read ({}); kept it as {} and going on "
                                "with no stored secrets",
                                file_.string(), reason, aside.string()));
}

bool FileSecretStore::save(const Json& record) {
    try {
        // Made the user's alone; one found is narrowed at the program's start, not at each save.
        if (!FileCalls::lstat(folder_)) PrivateFolder::make(folder_);
        // The dump plus a newline is written whole; an exception from making the folder or from
        // writing lands in the catch below and becomes false.
        AtomicFile::write(file_, record.dump() + "\n");
        return true;
    } catch (const std::exception& failure) {
        PlainLog::error(fmt::format("tarvo: the secrets could not be saved to {} — {}; the ones stored before are kept",
                                    file_.string(), failure.what()));
        return false;
    }
}

} // namespace tarvo
