/*
 * Serves files saved for the user: it finds the downloads folder from the user-dirs file and marks
 * a file with its origin and referrer as extended attributes. It guesses a MIME type from an
 * extension using the globs2 files of the shared MIME database, and opens or reveals a file.
 * Places gathers folders, search path and display from the environment once; XdgSavedFiles uses
 * them with a ProcessRunner and an Opener. Revealing asks the file manager over D-Bus through
 * dbus-send in a spawned task, falling back to opening the parent folder.
 */
#include "Platform/Xdg/XdgSavedFiles.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <system_error>
#include <utility>

#include <sys/xattr.h>

#include "Platform/Process/SearchPath.h"
#include "TarvoBase/RegularFile.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/Spawn.h"
#include "TarvoBase/Text.h"
#include "TarvoBase/XdgBaseFolder.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// The time limit handed to the dbus-send run in showInFileManager.
constexpr std::chrono::seconds fileManagerTimeout{10};
// The user's folders file is a dozen lines.
constexpr std::size_t userDirsLimit = 64 << 10;
// The shared MIME database's globs run to some hundred kilobytes.
constexpr std::size_t globsLimit = 4 << 20;

// The whole text of a file of the desktop's, or none when it is missing, unreadable or anything
// but a regular file within `limit`.
std::string textOf(const fs::path& file, std::size_t limit) {
    // A system_error, such as a missing file, is silent; a refusal is logged with its reason.
    try {
        return RegularFile::read(file, limit);
    } catch (const RegularFile::Refused& refused) {
        PlainLog::error("tarvo: did not read " + file.string() + " — " + refused.what());
    } catch (const std::system_error&) {
    }
    return {};
}

// The value of `XDG_DOWNLOAD_DIR="..."` as the user-dirs file writes it: "$HOME/..." or an
// absolute path, in double quotes.
std::optional<fs::path> downloadDirIn(const fs::path& file, const fs::path& home) {
    std::istringstream in(textOf(file, userDirsLimit));
    std::string line;
    std::optional<fs::path> found;
    // found is overwritten on each good line, so the last one wins.
    while (std::getline(in, line)) {
        constexpr std::string_view key = "XDG_DOWNLOAD_DIR=\"";
        // A line must start with the key at its very beginning and end with the closing quote;
        // commented or indented lines are skipped.
        if (!line.starts_with(key) || line.size() < key.size() + 1 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        // Only "$HOME" is expanded: "$HOME/Downloads" with home /home/u gives /home/u/Downloads.
        // Any other variable leaves a value not starting with "/", which is dropped.
        if (value.starts_with("$HOME")) {
            value = home.string() + value.substr(5);
        }
        if (value.empty() || value.front() != '/') continue;
        // lexically_normal keeps a trailing separator, so "$HOME/" stays home with a slash; the
        // check below compares with both forms.
        found = fs::path(value).lexically_normal();
    }
    // A download folder that is the home folder itself is how the file says there is none.
    if (found && (*found == home.lexically_normal() || *found == (home / "").lexically_normal())) return std::nullopt;
    return found;
}

} // namespace

XdgSavedFiles::Places XdgSavedFiles::Places::fromEnvironment(const UserEnvironment& environment) {
    const char* home = environment.home.c_str();
    Places places;
    places.home = environment.home;
    // An unresolvable configuration folder becomes an empty path, which downloadsFolder takes as
    // no user-dirs file to read.
    places.configHome = XdgBaseFolder::resolve(environment.configHome.c_str(), home, ".config").value_or(fs::path());
    if (const auto dataHome = XdgBaseFolder::resolve(environment.dataHome.c_str(), home, ".local/share")) {
        // The user's own folder goes first, so on equal weights its globs win.
        places.mimeFolders.push_back(*dataHome / "mime");
    }
    const std::string& dataDirs = environment.dataDirs;
    // Split with getline at each colon; empty and relative pieces are passed over.
    std::stringstream dirs(!dataDirs.empty() ? dataDirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && dir.front() == '/') places.mimeFolders.push_back(fs::path(dir) / "mime");
    }
    places.searchPath = environment.searchPath;
    places.hasDisplay = environment.hasDisplay();
    return places;
}

XdgSavedFiles::XdgSavedFiles(Places places, std::shared_ptr<ProcessRunner> runner, std::shared_ptr<Opener> opener,
                             SetAttribute setAttribute)
    : places_(std::move(places)), runner_(std::move(runner)), opener_(std::move(opener)),
      setAttribute_(std::move(setAttribute)) {}

int XdgSavedFiles::systemSetAttribute(const fs::path& file, const std::string& name, const std::string& value) {
    // Flags 0 creates the attribute or replaces an existing one.
    return ::setxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

std::string XdgSavedFiles::fileAddress(const fs::path& file) {
    return "file://" + Text::percentEncoded(file.string(), "/-._~");
}

fs::path XdgSavedFiles::downloadsFolder() const {
    if (!places_.configHome.empty()) {
        if (auto named = downloadDirIn(places_.configHome / "user-dirs.dirs", places_.home)) return *named;
    }
    // Used when the file gives no usable line, and also when it names the home folder itself.
    return places_.home / "Downloads";
}

std::optional<std::string> XdgSavedFiles::markDownloaded(const fs::path& file, const std::optional<std::string>& origin,
                                                         const std::optional<std::string>& referrer) {
    // Absent values are skipped; the first attribute that fails stops the loop, so a failed origin
    // leaves the referrer unset.
    const std::pair<const char*, const std::optional<std::string>*> marks[] = {
        {"user.xdg.origin.url", &origin},
        {"user.xdg.referrer.url", &referrer},
    };
    for (const auto& [name, value] : marks) {
        if (!*value) continue;
        if (const int error = setAttribute_(file, name, **value); error != 0) return std::strerror(error);
    }
    return std::nullopt;
}

// The globs2 files: "weight:type:glob" with an optional ":flags" where "cs" makes the glob
// case-sensitive. The heaviest match wins, the user's own file first among equals.
std::optional<std::string> XdgSavedFiles::typeOfExtension(const std::string& extension) const {
    // Example: "pdf" looks for the glob "*.pdf". wanted is compared as given, so a
    // case-insensitive glob only matches an extension passed in lower case.
    const std::string wanted = "*." + extension;
    std::optional<std::string> best;
    int bestWeight = -1;
    for (const fs::path& folder : places_.mimeFolders) {
        std::istringstream in(textOf(folder / "globs2", globsLimit));
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line.front() == '#') continue;
            std::vector<std::string> fields;
            std::stringstream parts(line);
            // Example: "50:application/pdf:*.pdf" splits into weight 50, type application/pdf and
            // glob *.pdf.
            for (std::string field; std::getline(parts, field, ':');) fields.push_back(field);
            if (fields.size() < 3) continue;
            const bool caseSensitive = fields.size() > 3 && fields[3].find("cs") != std::string::npos;
            const bool matches = caseSensitive ? fields[2] == wanted : Text::lowercased(fields[2]) == wanted;
            if (!matches) continue;
            // atoi gives 0 for a weight that is not a number, which still beats the starting -1.
            const int weight = std::atoi(fields[0].c_str());
            // Strictly greater: of equal weights, the first seen in folder order stays.
            if (weight > bestWeight) {
                bestWeight = weight;
                best = fields[1];
            }
        }
    }
    return best;
}

void XdgSavedFiles::open(const fs::path& file) { opener_->open(fileAddress(file)); }

void XdgSavedFiles::reveal(const fs::path& file) {
    // Without a display, the saved place is only written to the log.
    if (!places_.hasDisplay) {
        PlainLog::write("tarvo: saved " + file.filename().string() + " in " + file.parent_path().string() +
                        " (no display to show it on)");
        return;
    }
    // Without dbus-send the parent folder is opened at once; with it, the request runs as a
    // spawned task and reveal returns without waiting.
    const auto dbusSend = SearchPath::find(places_.searchPath, "dbus-send");
    if (!dbusSend) {
        opener_->open(fileAddress(file.parent_path()));
        return;
    }
    spawn(showInFileManager(runner_, opener_, *dbusSend, file));
}

// Everything is taken by value so that it outlives reveal, which returns before the task ends.
Task<void> XdgSavedFiles::showInFileManager(std::shared_ptr<ProcessRunner> runner, std::shared_ptr<Opener> opener,
                                            std::string dbusSend, fs::path file) {
    std::vector<std::string> arguments = {"--session",
                                          "--print-reply",
                                          "--dest=org.freedesktop.FileManager1",
                                          "--type=method_call",
                                          "/org/freedesktop/FileManager1",
                                          "org.freedesktop.FileManager1.ShowItems"};
    arguments.push_back("array:string:" + fileAddress(file));
    // ShowItems takes a list of file URIs and a startup id; "string:" sends that id empty.
    arguments.push_back("string:");
    bool shown = false;
    try {
        const ProcessRunner::Result result =
            co_await runner->run(std::move(dbusSend), std::move(arguments), fileManagerTimeout);
        shown = result.exitCode == 0;
    } catch (const std::system_error&) {
        // No bus tool to ask: the folder is opened instead.
    }
    // A failed start or an unsuccessful exit both open the parent folder, so the user still sees
    // where the file is.
    if (!shown) opener->open(fileAddress(file.parent_path()));
}

} // namespace tarvo
