/*
 * Finds installed browsers by their desktop entries under the XDG data folders, names the default
 * one by asking xdg-settings, and starts one from its entry's Exec line. The identifiers in
 * knownBrowsers are the common keys. applicationLocation turns one into an entry file's path,
 * defaultBrowser turns an entry name back into one, and open takes such a path and launches its
 * program through the runner.
 */
#include "Platform/Chromium/DesktopBrowserLocator.h"

#include <array>
#include <chrono>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "Platform/Xdg/DesktopEntry.h"
#include "Platform/Process/LinuxProcessRunner.h"
#include "TarvoBase/PlainLog.h"
#include "Platform/Process/SearchPath.h"
#include "TarvoBase/RegularFile.h"

namespace tarvo {
namespace {

struct KnownBrowser {
    std::string_view bundleIdentifier;
    std::string_view entryName;
};

// Arc has no Linux build, so it is never found installed.
constexpr std::array<KnownBrowser, 5> knownBrowsers{{
    {"com.google.Chrome", "google-chrome.desktop"},
    {"com.microsoft.edgemac", "microsoft-edge.desktop"},
    {"com.microsoft.edgemac", "microsoft-edge-stable.desktop"},
    {"org.chromium.Chromium", "chromium.desktop"},
    {"com.brave.Browser", "brave-browser.desktop"},
}};

// The longest xdg-settings is given to answer.
constexpr std::chrono::seconds xdgSettingsTimeout{5};

// Leading and trailing spaces, tabs and line ends go: "  chromium.desktop\n" gives
// "chromium.desktop", and all-blank text gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

DesktopBrowserLocator::DesktopBrowserLocator(std::vector<std::filesystem::path> dataFolders, std::string searchPath,
                                             std::shared_ptr<ProcessRunner> runner, bool hasDisplay)
    : dataFolders_(std::move(dataFolders)), searchPath_(std::move(searchPath)), runner_(std::move(runner)),
      hasDisplay_(hasDisplay) {}

std::optional<std::string> DesktopBrowserLocator::applicationLocation(const std::string& bundleIdentifier) {
    // Table order wins over folder order: for Edge, microsoft-edge.desktop in any folder is found
    // before microsoft-edge-stable.desktop in an earlier one. The result is the entry file's path,
    // not the program's.
    for (const KnownBrowser& browser : knownBrowsers) {
        if (browser.bundleIdentifier != bundleIdentifier) continue;
        for (const auto& folder : dataFolders_) {
            const auto entry = folder / "applications" / browser.entryName;
            // An unreadable folder counts as no entry rather than an error.
            std::error_code ignored;
            if (std::filesystem::is_regular_file(entry, ignored)) return entry.string();
        }
    }
    return std::nullopt;
}

std::optional<std::string> DesktopBrowserLocator::defaultBrowser() {
    const auto xdgSettings = SearchPath::find(searchPath_, "xdg-settings");
    if (!xdgSettings) return std::nullopt;
    const auto answer =
        LinuxProcessRunner::runAndWait(*xdgSettings, {"get", "default-web-browser"}, xdgSettingsTimeout);
    const std::string_view entryName = trimmed(answer.standardOutput);
    // A failed or blank answer means no default is known.
    if (answer.exitCode != 0 || entryName.empty()) return std::nullopt;
    for (const KnownBrowser& browser : knownBrowsers) {
        if (browser.entryName == entryName) return std::string(browser.bundleIdentifier);
    }
    // A browser of no known identifier: its entry name matches none of them.
    return std::string(entryName);
}

void DesktopBrowserLocator::open(const std::string& address, const std::string& application) {
    const std::string entry = RegularFile::read(application, DesktopEntry::readLimit);
    // The entry's Name is used in messages, or the path when it has none.
    const std::string name = DesktopEntry::value(entry, "Name").value_or(application);
    if (!hasDisplay_) throw std::runtime_error("there is no display to show " + name + " on, so it was not started");
    auto arguments = DesktopEntry::arguments(DesktopEntry::value(entry, "Exec").value_or(""), address);
    if (arguments.empty()) throw std::runtime_error(application + " names no program to start");
    std::string program = std::move(arguments.front());
    arguments.erase(arguments.begin());
    // A bare program name is looked up on the search path; one with a slash is used as it is.
    if (program.find('/') == std::string::npos) {
        const auto found = SearchPath::find(searchPath_, program);
        if (!found) throw std::runtime_error("found no " + program + " to start");
        program = *found;
    }
    // Only an unsuccessful end is logged: a nonzero exit status, or the signal when there is no
    // exit status.
    auto ended = [name](const ProcessRunner::Result& result) {
        if (result.exitCode == 0) return;
        const std::string how = result.exitCode ? "exit status " + std::to_string(*result.exitCode)
                                                : "signal " + std::to_string(result.signal.value_or(0));
        PlainLog::error("tarvo: " + name + " ended with " + how);
    };
    runner_->launchQuietly(std::move(program), std::move(arguments), std::move(ended));
    PlainLog::write("tarvo: opened " + address + " in " + name);
}

} // namespace tarvo
