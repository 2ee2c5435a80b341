/*
 * Decides whether a file read or an app act must wait for the user, and words the question it
 * asks. `displayDir` maps a read to the folder the user sees, and `covers` checks that folder
 * against the allowed folders. An act is matched against the allowed app names after trimming and
 * lowercasing. `sendAlwaysAsks` applies a size limit whatever the mode.
 */
#include "TarvoCore/Operator/Permissions/MacPermissionPolicy.h"

#include <algorithm>

#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Values/CarriedName.h"
#include "TarvoCore/Operator/Files/FileReadPolicy.h"
#include "TarvoCore/Operator/Files/FileSendWording.h"
#include "TarvoCore/Operator/Permissions/MacPermissionWords.h"
#include "TarvoCore/Operator/Files/PathParts.h"
#include "TarvoCore/Operator/Values/RelativeFolderName.h"

namespace tarvo {
namespace {

constexpr std::string_view cloudDocs = FileReadPolicy::iCloudDrive;

// Example: "Documents/Work" is at or below "Documents", but "DocumentsOld" is not, because the
// next character must be a slash.
bool isOrIsBelow(std::string_view folder, std::string_view top) {
    return folder == top || (folder.starts_with(top) && folder.size() > top.size() && folder[top.size()] == '/');
}

std::string normalisedAppName(std::string_view name) { return Text::lowercased(Text::trimmingWhitespace(name)); }

std::string_view appTemplate(std::string_view kind) {
    if (kind == "open_app") return MacPermissionWords::macAskOpenApp;
    if (kind == "type_text") return MacPermissionWords::macAskType;
    if (kind == "key") return MacPermissionWords::macAskKey;
    if (kind == "scroll") return MacPermissionWords::macAskScroll;
    if (kind == "move_file") return MacPermissionWords::macAskMoveFile;
    if (kind == "rename_file") return MacPermissionWords::macAskRenameFile;
    // Every other kind, "press_element" among them, gets the press question.
    return MacPermissionWords::macAskPress;
}

} // namespace

std::optional<std::string> MacPermissionPolicy::displayDir(std::string_view path, std::string_view home) {
    const std::string prefix = homePrefix(home);
    if (!path.starts_with(prefix)) return std::nullopt;
    std::string_view rest = path.substr(prefix.size());
    const std::size_t slash = rest.rfind('/');
    // The folder is everything before the last slash of the rest, so a file directly in home gets
    // an empty folder.
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash);
    // A real home folder that has the shown iCloud Drive name gets no shown folder, so it can
    // never be taken for the iCloud one.
    if (isOrIsBelow(folder, iCloudDrive)) return std::nullopt;
    if (isOrIsBelow(folder, cloudDocs)) {
        // The prefix of the cloud location is replaced by the shown name, and whatever lies below
        // it is kept.
        return CarriedName::of(std::string(iCloudDrive) + std::string(folder.substr(cloudDocs.size())));
    }
    return CarriedName::of(folder);
}

bool MacPermissionPolicy::covers(std::string_view granted, std::string_view folder) {
    // A side that fails `isShownFolderName` never matches, so a malformed grant or folder leads to
    // asking.
    if (granted.empty() || !isShownFolderName(granted) || !isShownFolderName(folder)) return false;
    return isOrIsBelow(folder, granted);
}

std::string MacPermissionPolicy::folderQuestion(std::string_view folder) {
    return MacPermissionWords::fill(MacPermissionWords::macAskFolder, {{"folder", std::string(folder)}});
}

std::string MacPermissionPolicy::appQuestion(std::string_view kind, std::string_view app) {
    return MacPermissionWords::fill(appTemplate(kind), {{"app", Text::trimmingWhitespace(app)}});
}

std::optional<MacPermissionPolicy::Hold> MacPermissionPolicy::fileHold(std::string_view path, std::string_view home,
                                                                       const MacPermit& permit) {
    // Only ask mode holds reads; autoRead and auto_ let every read through.
    if (permit.mode != MacPermissionMode::ask) return std::nullopt;
    const auto dir = displayDir(path, home);
    if (dir && !dir->empty() && isShownFolderName(*dir)) {
        const bool granted = std::ranges::any_of(permit.folders, [&](const std::string& folder) { return covers(folder, *dir); });
        if (granted) return std::nullopt;
        // This hold offers to allow the folder for good.
        return Hold{folderQuestion(*dir), MacPermissionAsk::folder};
    }
    // A file outside home, directly in home, or in a folder that cannot be shown gets a question
    // that names only the file and allows it only once.
    const std::string file(lastPathComponent(path));
    return Hold{MacPermissionWords::fill(MacPermissionWords::macAskHome, {{"file", file}}), std::nullopt};
}

std::optional<MacPermissionPolicy::Hold> MacPermissionPolicy::actHold(
    std::string_view kind, std::string_view named, const std::vector<std::optional<std::string>>& alsoKnownAs,
    const MacPermit& permit) {
    // auto_ holds no act; ask and autoRead both check the app grants.
    if (permit.mode == MacPermissionMode::auto_) return std::nullopt;
    // An act kind outside `grantableActions` passes without a hold.
    if (std::ranges::find(grantableActions, kind) == grantableActions.end()) return std::nullopt;
    // A grant matches the named app or any of its other names. Both sides are compared trimmed and
    // lowercased, so " Safari " matches "safari".
    std::vector<std::string> candidates{normalisedAppName(named)};
    for (const auto& other : alsoKnownAs) {
        if (other) candidates.push_back(normalisedAppName(*other));
    }
    // An empty name names no app, so a blank grant never matches a blank name.
    const bool granted = std::ranges::any_of(permit.apps, [&](const std::string& app) {
        const std::string grant = normalisedAppName(app);
        return !grant.empty() && std::ranges::find(candidates, grant) != candidates.end();
    });
    if (granted) return std::nullopt;
    return Hold{appQuestion(kind, named), MacPermissionAsk::app};
}

std::optional<std::string> MacPermissionPolicy::sendAlwaysAsks(std::string_view name, std::int64_t bytes) {
    // Exactly 48,000,000 bytes already asks; one byte fewer does not.
    if (bytes < sendAskBytes) return std::nullopt;
    return "Bring \u201C" + shownFileName(name) + "\u201D back from your Mac, " + std::to_string(roundedMegabytes(bytes)) +
           " MB.";
}

} // namespace tarvo
