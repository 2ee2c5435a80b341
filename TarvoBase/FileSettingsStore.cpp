/*
 * Keeps the settings in memory as one JSON object, loaded once from the folder's "settings.json"
 * when the store is built, and rewrites the whole file after each change. Loading turns an
 * unreadable, refused or non-object file into an empty object and moves the bad file aside. If
 * even that move fails, `writable_` is cleared, and since `save` runs only from `set` and only
 * while `writable_` holds, that file is not written over. `values_` is read and changed under
 * `lock_`, and `set` saves while still holding it, so two saves never interleave.
 */
#include "TarvoBase/FileSettingsStore.h"

#include <system_error>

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

// Whether anything at all is at `path`. A name that cannot be looked at counts as free: what
// is then done with it fails and is logged.
bool isTaken(const fs::path& path) {
    try {
        return FileCalls::lstat(path).has_value();
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace

FileSettingsStore::FileSettingsStore(fs::path folder) : file_(std::move(folder) / "settings.json") { load(); }

std::optional<fs::path> FileSettingsStore::defaultFolder(const UserEnvironment& environment) {
    return defaultFolder(environment.configHome.c_str(), environment.home.c_str());
}

std::optional<fs::path> FileSettingsStore::defaultFolder(const char* xdgConfigHome, const char* home) {
    if (auto config = XdgBaseFolder::resolve(xdgConfigHome, home, ".config")) return *config / "tarvo";
    return std::nullopt;
}

void FileSettingsStore::load() {
    // A missing file is not a failure: the store starts empty and stays writable, so the first
    // `set` creates the file.
    if (!isTaken(file_)) return;
    std::string text;
    try {
        // A refusal and an I/O failure both end the load with the empty object; `writable_` then
        // records whether the file got out of the way.
        text = RegularFile::read(file_, readLimit);
    } catch (const RegularFile::Refused& refused) {
        writable_ = keepAside(refused.what());
        return;
    } catch (const std::system_error& failure) {
        writable_ = keepAside(failure.code().message());
        return;
    }
    // `parse` returns nothing instead of throwing, so bad text of any kind takes the first branch.
    std::optional<Json> parsed = JsonReader::parse(text);
    if (!parsed) {
        writable_ = keepAside("it is not JSON");
    } else if (!parsed->is_object()) {
        writable_ = keepAside("it is not a JSON object");
    } else {
        values_ = std::move(*parsed);
    }
}

// Returns whether the file was moved aside; the caller stores that as `writable_`. Both paths log
// once, naming the file and the reason.
bool FileSettingsStore::keepAside(const std::string& reason) {
    fs::path aside;
    try {
        aside = RegularFile::keepAside(file_);
    } catch (const std::system_error& failure) {
        PlainLog::error(fmt::format(
            "tarvo: the settings file {} could not be read ({}) nor kept aside ({}); starting with no settings "
            "and leaving the file as it is, so changes will not be saved",
            file_.string(), reason, failure.code().message()));
        return false;
    }
    PlainLog::error(fmt::format("tarvo: the settings file {} could not be read ({}); kept it as {} and started "
                                "with no settings",
                                file_.string(), reason, aside.string()));
    return true;
}

std::optional<Json> FileSettingsStore::object(std::string_view forKey) const {
    std::lock_guard lock(lock_);
    const auto found = values_.find(forKey);
    if (found == values_.end()) return std::nullopt;
    // The value is returned by copy, so the caller holds nothing that points into `values_` once
    // the lock is released.
    return *found;
}

void FileSettingsStore::set(std::optional<Json> value, std::string_view forKey) {
    std::lock_guard lock(lock_);
    // Null and nullopt both remove the key, so null is never stored; erasing an absent key changes
    // nothing, but the file is still rewritten.
    if (!value || value->is_null()) {
        values_.erase(std::string(forKey));
    } else {
        values_[std::string(forKey)] = std::move(*value);
    }
    if (writable_) save();
}

void FileSettingsStore::save() const {
    try {
        // Made the user's alone; one found is narrowed at the program's start, not at each save.
        if (!isTaken(file_.parent_path())) PrivateFolder::make(file_.parent_path());
        // The `replace` handler writes invalid UTF-8 in strings as replacement characters instead
        // of throwing, so one bad string cannot block the save.
        AtomicFile::write(file_, values_.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
    } catch (const std::system_error& failure) {
        // A failed save is only logged: `values_` keeps the change, and the next `set` tries the
        // whole file again.
        PlainLog::error(fmt::format("tarvo: the settings could not be saved to {} — {}", file_.string(), failure.what()));
    }
}

} // namespace tarvo
