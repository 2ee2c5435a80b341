/*
 * Lists and finds the startable application entries under each data folder's "applications", and
 * matches windows to them. list walks every folder with entryFiles and keeps the first file of
 * each id. It stamps each kept file with stat and compares the stamps with those held in the
 * shared Kept, under its mutex. Only when they differ are the files read again through startable,
 * which takes the "[Desktop Entry]" keys from DesktopEntry::value. withId skips the walk and
 * builds the file name straight from the id; ofWindow and programOf work on a list already made
 * and keep no state.
 */
#include "Platform/Xdg/DesktopApplications.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>

#include <sys/stat.h>

#include "Platform/FileWatching/FileStamp.h"
#include "Platform/Xdg/DesktopEntry.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/RegularFile.h"
#include "TarvoBase/Text.h"

namespace tarvo {
namespace {

// Both the ending an entry file needs and what is cut off its relative path to make its id.
constexpr std::string_view suffix = ".desktop";

// The entry in `file` when it is an application that may be started; an unreadable one is none.
std::optional<DesktopApplications::Entry> startable(const std::filesystem::path& file, std::string id) {
    std::string text;
    // A refusal from RegularFile is logged with its reason; any other exception drops the entry
    // without a log line.
    try {
        text = RegularFile::read(file, DesktopEntry::readLimit);
    } catch (const RegularFile::Refused& refused) {
        PlainLog::error("tarvo: passed over the application entry " + file.string() + " — " + refused.what());
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Type must be exactly "Application", so an entry without Type is left out; only a Hidden of
    // exactly "true" hides one.
    if (DesktopEntry::value(text, "Type") != "Application") return std::nullopt;
    if (DesktopEntry::value(text, "Hidden") == "true") return std::nullopt;
    DesktopApplications::Entry entry;
    entry.name = DesktopEntry::value(text, "Name").value_or(id);
    entry.startupWMClass = DesktopEntry::value(text, "StartupWMClass");
    // A missing Exec is kept as empty; programOf then gives an empty program, which the program
    // rule of ofWindow never matches.
    entry.exec = DesktopEntry::value(text, "Exec").value_or("");
    entry.id = std::move(id);
    entry.file = file;
    return entry;
}

// Each entry file below `applications`, with its id, by name.
std::vector<std::pair<std::string, std::filesystem::path>> entryFiles(const std::filesystem::path& applications) {
    std::vector<std::pair<std::string, std::filesystem::path>> files;
    std::error_code error;
    // Errors end the walk rather than throw: a missing or unreadable folder gives nothing, and an
    // error part way keeps the files found so far.
    std::filesystem::recursive_directory_iterator walk(applications, error);
    for (const std::filesystem::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        const std::filesystem::path& path = walk->path();
        const std::string name = path.filename().string();
        // A file named only ".desktop" would give an empty id, so it is passed over.
        if (!name.ends_with(suffix) || name.size() == suffix.size()) continue;
        std::error_code ignored;
        // is_regular_file follows symbolic links, so a link to an entry counts; a directory named
        // like an entry is passed over, though the walk still goes into it.
        if (!walk->is_regular_file(ignored)) continue;
        // Example: applications/kde/foo.desktop gives "kde/foo.desktop", cut to "kde/foo", then
        // "kde-foo".
        std::string id = path.lexically_relative(applications).string();
        id.resize(id.size() - suffix.size());
        std::ranges::replace(id, '/', '-');
        files.emplace_back(std::move(id), path);
    }
    // Sorted by id, then path, so when "a-b.desktop" and "a/b.desktop" both give "a-b", the one
    // whose path sorts first comes first and list keeps it.
    std::ranges::sort(files);
    return files;
}

// An entry file and its stamp.
struct Stamp {
    std::string id;
    std::filesystem::path file;
    FileStamp stamp{};
    bool operator==(const Stamp&) const = default;
};

// A file that stat cannot reach, such as one removed since the walk, keeps the value-initialised
// stamp instead of failing.
Stamp stampOf(std::string id, std::filesystem::path file) {
    Stamp stamp{std::move(id), std::move(file)};
    struct stat status {};
    if (::stat(stamp.file.c_str(), &status) == 0) stamp.stamp = FileStamp::of(status);
    return stamp;
}

} // namespace

// Held through a shared_ptr, so copies of one DesktopApplications share a cache and a mutex. An
// empty stamps never equals a walk's stamps, so the first call, and the call after an unsettled
// one, always reads.
struct DesktopApplications::Kept {
    std::mutex mutex;
    std::optional<std::vector<Stamp>> stamps;
    std::vector<Entry> entries;
};

DesktopApplications::DesktopApplications(std::vector<std::filesystem::path> dataFolders,
                                         std::shared_ptr<const Clock> clock)
    : dataFolders_(std::move(dataFolders)), clock_(std::move(clock)), kept_(std::make_shared<Kept>()) {}

std::vector<DesktopApplications::Entry> DesktopApplications::list() const {
    std::vector<Stamp> stamps;
    // seen lets the earliest folder win each id, since dataFolders_ is in order of precedence.
    std::set<std::string> seen;
    for (const auto& folder : dataFolders_) {
        for (auto& [id, file] : entryFiles(folder / "applications")) {
            if (seen.insert(id).second) stamps.push_back(stampOf(std::move(id), std::move(file)));
        }
    }
    // The walk and the stat calls run outside the lock; the comparison, the reading and the store
    // run under it, so two calls never read or store at once.
    const std::lock_guard hold(kept_->mutex);
    if (kept_->stamps == stamps) return kept_->entries;
    // Stamped before they are read: a change while they are read shows at the next call.
    std::vector<Entry> entries;
    for (const Stamp& stamp : stamps) {
        if (auto entry = startable(stamp.file, stamp.id)) entries.push_back(std::move(*entry));
    }
    // One entry whose stamp cannot tell a later change leaves nothing kept, and the next call
    // reads every file again instead of trusting equal stamps.
    const Clock::Date now = clock_->date();
    const bool settled =
        std::ranges::all_of(stamps, [&](const Stamp& stamp) { return stamp.stamp.tellsChangesAfter(now); });
    kept_->stamps = settled ? std::optional(std::move(stamps)) : std::nullopt;
    // Entries are stored even when unsettled, but are only handed back while stamps are kept.
    kept_->entries = entries;
    return entries;
}

std::optional<DesktopApplications::Entry> DesktopApplications::withId(std::string_view id) const {
    // Example: "org.foo.Bar.desktop" becomes "org.foo.Bar", looked up as the file
    // "org.foo.Bar.desktop".
    if (id.ends_with(suffix)) id.remove_suffix(suffix.size());
    // With no "/" and no leading ".", the id cannot leave "applications" by a path or "..". A
    // nested entry's id such as "kde-foo" is thus only found as a top-level file kde-foo.desktop.
    if (id.empty() || id.find('/') != std::string_view::npos || id.starts_with('.')) return std::nullopt;
    const std::string fileName = std::string(id) + std::string(suffix);
    for (const auto& folder : dataFolders_) {
        const auto file = folder / "applications" / fileName;
        std::error_code ignored;
        // An error while checking counts as absent and moves on to the next folder.
        if (!std::filesystem::exists(file, ignored)) continue;
        // The first folder that has the id decides, a hidden entry too.
        return startable(file, std::string(id));
    }
    return std::nullopt;
}

const DesktopApplications::Entry* DesktopApplications::ofWindow(const std::vector<Entry>& entries,
                                                                const WindowKeys& keys) {
    // The keys and each entry's fields are lowercased before comparing, so "Firefox" matches
    // "firefox".
    const std::string applicationId = Text::lowercased(keys.applicationId);
    const std::string wmClass = Text::lowercased(keys.wmClass);
    const std::string wmInstance = Text::lowercased(keys.wmInstance);
    const std::string program = Text::lowercased(keys.program);
    // An empty name never matches, so a window without WM_CLASS is never matched through an empty
    // StartupWMClass or id.
    const auto isClass = [&](const std::string& name) {
        return !name.empty() && (name == wmClass || name == wmInstance);
    };
    const std::array<std::function<bool(const Entry&)>, 4> rules{
        [&](const Entry& entry) { return !applicationId.empty() && Text::lowercased(entry.id) == applicationId; },
        [&](const Entry& entry) { return entry.startupWMClass && isClass(Text::lowercased(*entry.startupWMClass)); },
        [&](const Entry& entry) { return isClass(Text::lowercased(entry.id)); },
        [&](const Entry& entry) { return !program.empty() && Text::lowercased(programOf(entry.exec)) == program; },
    };
    // Each rule scans the whole list before the next is tried: a StartupWMClass match in the last
    // entry beats a program match in the first.
    for (const auto& rule : rules) {
        const auto found = std::ranges::find_if(entries, rule);
        if (found != entries.end()) return &*found;
    }
    return nullptr;
}

std::string DesktopApplications::programOf(std::string_view exec) {
    const std::vector<std::string> arguments = DesktopEntry::arguments(exec);
    auto program = arguments.begin();
    // Example: "env LANG=C -i foo --bar" gives env, LANG=C, -i, foo, --bar; the search passes
    // LANG=C and -i and stops at foo. A path such as /usr/bin/env counts too.
    if (program != arguments.end() && std::filesystem::path(*program).filename() == "env") {
        program = std::ranges::find_if(program + 1, arguments.end(), [](const std::string& argument) {
            return argument.find('=') == std::string::npos && !argument.starts_with('-');
        });
    }
    // An empty Exec, or an env followed only by settings and options, gives an empty string.
    if (program == arguments.end()) return {};
    return std::filesystem::path(*program).filename().string();
}

} // namespace tarvo
