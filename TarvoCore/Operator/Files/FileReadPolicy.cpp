/*
 * Applies the header's fixed tables to path strings. `denial` lower-cases every part and looks for
 * denied folders anywhere, then checks the last part by name, by a ".env" start or by extension.
 * `isListable` also limits paths to the home folder and keeps them out of Library, except iCloud
 * Drive. It turns down any hidden or package part and finally applies `denial`. `folder` sorts a
 * path by the usual folder it lies below, which decides whether bringing a file back needs the
 * user's press and how the press sentence reads.
 */
#include "TarvoCore/Operator/Files/FileReadPolicy.h"

#include <algorithm>

#include "TarvoBase/FileCalls.h"
#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Files/FileSendWording.h"
#include "TarvoCore/Operator/Files/PathParts.h"

namespace tarvo {
namespace {

template <std::size_t N>
bool holds(const std::array<std::string_view, N>& set, std::string_view lowerCased) {
    return std::ranges::find(set, lowerCased) != set.end();
}

template <std::size_t N>
bool extensionIn(const std::array<std::string_view, N>& set, std::string_view component) {
    const auto extension = pathExtension(component);
    return extension && holds(set, Text::lowercased(*extension));
}

bool isUnpressed(MacFileFolder folder) {
    return std::ranges::find(FileReadPolicy::unpressedFolders, folder) != FileReadPolicy::unpressedFolders.end();
}

// The trailing "/" means only paths below iCloud Drive match. The folder itself, or a sibling
// whose name starts with the same letters, does not.
std::string iCloudDriveFolder() { return std::string(FileReadPolicy::iCloudDrive) + "/"; }

} // namespace

std::optional<std::string> FileReadPolicy::denial(std::string_view path) {
    std::vector<std::string> components;
    for (std::string_view component : pathComponents(path)) components.push_back(Text::lowercased(component));
    const auto denied = std::optional<std::string>(deniedSentence);
    // A path that gives no parts is denied, the empty path among them.
    if (components.empty()) return denied;
    if (std::ranges::any_of(components, [](const std::string& c) { return holds(deniedFolders, c); })) return denied;
    const std::string& last = components.back();
    // For example, ".env.local" and "server.PEM" (read as "pem") are denied, while "notes.env"
    // matches none of these rules.
    if (last == ".env" || last.starts_with(".env.") || holds(deniedNames, last) || extensionIn(deniedExtensions, last))
        return denied;
    return std::nullopt;
}

bool FileReadPolicy::isListable(std::string_view path, std::string_view home) {
    const std::string prefix = homePrefix(home);
    if (!path.starts_with(prefix)) return false;
    const std::string_view relative = path.substr(prefix.size());
    // Library is shut out as a whole except for what lies below iCloud Drive. For example,
    // "Library/Mobile Documents/com~apple~CloudDocs/a.pdf" passes, but
    // "Library/Preferences/x.plist" does not.
    if (relative.starts_with("Library/") && !relative.starts_with(iCloudDriveFolder())) return false;
    for (std::string_view component : pathPieces(relative)) {
        // One hidden part or package part anywhere makes the whole path unlistable. For example,
        // "Projects/App.xcodeproj/notes.txt" fails because of "xcodeproj".
        if (component.starts_with('.') || extensionIn(packageExtensions, component)) return false;
    }
    return !denial(path);
}

MacFileFolder FileReadPolicy::folder(std::string_view of, std::string_view home) {
    const std::string prefix = homePrefix(home);
    if (!of.starts_with(prefix)) return MacFileFolder::other;
    const std::string_view relative = of.substr(prefix.size());
    // Each check needs the trailing "/", so "Documents" itself is `other`, while "Documents/a.pdf"
    // is `documents`.
    if (relative.starts_with("Documents/")) return MacFileFolder::documents;
    if (relative.starts_with("Desktop/")) return MacFileFolder::desktop;
    if (relative.starts_with("Downloads/")) return MacFileFolder::downloads;
    if (relative.starts_with(iCloudDriveFolder())) return MacFileFolder::icloud;
    return MacFileFolder::other;
}

std::string FileReadPolicy::realPath(const std::string& path) {
    return FileCalls::realPath(path).value_or(path);
}

bool FileReadPolicy::isDocument(std::string_view path) {
    return extensionIn(documentExtensions, lastPathComponent(path));
}

bool FileReadPolicy::needsPressToSend(MacFileFolder folder, std::int64_t bytes) {
    // For example, 10 MB in Downloads needs no press. Exactly 48,000,000 bytes does, and a file of
    // any size outside the four usual folders does.
    return !isUnpressed(folder) || bytes >= unpressedMaxBytes;
}

std::string FileReadPolicy::sendPressSentence(std::string_view name, MacFileFolder folder, std::int64_t bytes) {
    const std::string place = isUnpressed(folder) ? "your Mac" : "outside your usual folders";
    // The size is shown only when it is why the press is asked. A small file in `other` gives
    // "Bring “x.pdf” back from outside your usual folders."
    const std::string size = bytes < unpressedMaxBytes ? "" : ", " + std::to_string(roundedMegabytes(bytes)) + " MB";
    return "Bring \u201C" + shownFileName(name) + "\u201D back from " + place + size + ".";
}

} // namespace tarvo
