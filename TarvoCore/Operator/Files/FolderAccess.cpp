/*
 * Maps the service's folder names to paths under the home folder. It also filters and orders what
 * a folder walk found, and recognizes and words the system's refusals. `path` tries a name in its
 * carried form as written first and falls back to its raw form. `placeOf` fixes the case of usual
 * top folders, redirects "iCloud Drive" and refuses hidden parts and Library.
 */
#include "TarvoCore/Operator/Files/FolderAccess.h"

#include <algorithm>
#include <system_error>

#include "TarvoBase/FileCalls.h"
#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Values/CarriedName.h"
#include "TarvoCore/Operator/Files/FileReadPolicy.h"
#include "TarvoCore/Operator/Files/PathParts.h"
#include "TarvoCore/Operator/Values/RelativeFolderName.h"

namespace tarvo {
namespace {

// Unlike `pathPieces`, empty parts are kept, and the result always has at least one element. For
// example, "" gives {""} and "a/b" gives {"a", "b"}, so `front()` is always valid.
std::vector<std::string_view> parts(std::string_view name) {
    std::vector<std::string_view> found;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        found.push_back(name.substr(start, slash - start));
        if (slash == std::string_view::npos) return found;
        start = slash + 1;
    }
}

std::string joined(std::string base, const std::vector<std::string_view>& parts) {
    for (std::string_view part : parts) base.append("/").append(part);
    return base;
}

// The folders a person names in any case ("documents", "DOWNLOADS") as the home folder spells
// them; the file system's own case would otherwise make them "no folder there".
constexpr std::array<std::string_view, 11> usualFolders{
    "Desktop", "Documents", "Downloads", "Pictures", "Music", "Movies", "Videos", "Public", "Templates",
    "iCloud Drive", "Library",
};

// A name that is not one of the usual folders is returned as given, in its own case.
std::string_view asUsuallySpelt(std::string_view part) {
    const std::string lowered = Text::lowercased(part);
    const auto usual =
        std::ranges::find_if(usualFolders, [&](std::string_view name) { return Text::lowercased(name) == lowered; });
    return usual == usualFolders.end() ? part : *usual;
}

bool isRefusalCode(const std::error_code& code) {
    return code == std::errc::operation_not_permitted || code == std::errc::permission_denied;
}

} // namespace

std::optional<std::string> FolderAccess::path(std::string_view of, std::string_view home) {
    if (!isStepFolderName(of)) return std::nullopt;
    const std::string raw = CarriedName::raw(of);
    // When the carried form and the raw name are the same, there is only one place to try.
    if (raw == of) return placeOf(of, home);
    // A folder may really be named as another's carried form: the one that is there is meant.
    auto literal = placeOf(of, home);
    // The literal place wins only if something exists there; `lstat` does not follow a link.
    if (literal && FileCalls::lstat(*literal)) return literal;
    return placeOf(raw, home);
}

std::optional<std::string> FolderAccess::placeOf(std::string_view of, std::string_view home) {
    // Dropping one trailing "/" keeps the join from writing "//" after the home folder.
    if (home.ends_with('/')) home.remove_suffix(1);
    std::vector<std::string_view> named = parts(of);
    // Only the top part is respelt; the parts below keep the case given.
    named.front() = asUsuallySpelt(named.front());
    if (named.front() == "iCloud Drive") {
        // The leading "iCloud Drive" is swapped for the parts of `FileReadPolicy::iCloudDrive`,
        // and the rest of the name follows them.
        std::vector<std::string_view> inside = parts(FileReadPolicy::iCloudDrive);
        inside.insert(inside.end(), named.begin() + 1, named.end());
        return joined(std::string(home), inside);
    }
    if (std::ranges::any_of(named, [](std::string_view part) { return part.starts_with('.'); })) return std::nullopt;
    if (named.front() == "Library") return std::nullopt;
    return joined(std::string(home), named);
}

// A query that is empty or only "*" matches every name. Each other term must occur as a substring
// after both sides are folded.
bool FolderAccess::matches(std::string_view name, std::string_view query) {
    const std::string foldedName = Text::folded(name);
    for (const std::string& term : Text::splitAtWhitespace(query)) {
        if (term == everything) continue;
        if (foldedName.find(Text::folded(term)) == std::string::npos) return false;
    }
    return true;
}

std::optional<std::string> FolderAccess::protectedFolder(std::string_view of, std::string_view home) {
    // The trailing "/" keeps a home of "/Users/a" from claiming "/Users/ab/Desktop".
    const std::string prefix = homePrefix(home);
    if (!of.starts_with(prefix)) return std::nullopt;
    // With home "/Users/a", "/Users/a/Documents/x" gives the pieces {"Documents", "x"}. Only the
    // first is compared, with exact case.
    const auto pieces = pathPieces(of.substr(prefix.size()));
    if (pieces.empty() || std::ranges::find(protectedFolders, pieces.front()) == protectedFolders.end())
        return std::nullopt;
    return std::string(pieces.front());
}

std::string FolderAccess::refusedSentence(const std::optional<std::string>& protectedName) {
    if (!protectedName) {
        return "macOS did not let Tarvo open that folder, so nothing was read. To allow it: System Settings "
               "\u2192 Privacy & Security \u2192 Full Disk Access \u2192 Tarvo.";
    }
    return "macOS has not let Tarvo open your " + *protectedName +
           " folder, so nothing was read. To allow it: System Settings \u2192 Privacy & Security \u2192 Files & "
           "Folders \u2192 Tarvo \u2192 " +
           *protectedName + ".";
}

bool FolderAccess::isRefusal(const std::exception& error) {
    if (const auto* system = dynamic_cast<const std::system_error*>(&error); system && isRefusalCode(system->code()))
        return true;
    // Anything else is looked at only for a nested cause, whose chain is followed down one level
    // at a time.
    const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
    if (!nested || !nested->nested_ptr()) return false;
    try {
        nested->rethrow_nested();
    } catch (const std::exception& underlying) {
        return isRefusal(underlying);
    } catch (...) {
    }
    return false;
}

FoundFiles FolderAccess::newest(std::vector<Found> found, int limit) {
    const auto date = [](const Found& one) { return one.added.value_or(one.file.modifiedAt); };
    // Sorting by later date first keeps files with equal dates in the order they came in.
    std::ranges::stable_sort(found, [&](const Found& a, const Found& b) { return date(a) > date(b); });
    // For example, five found with a limit of 0 keeps one and sets `truncated`.
    const std::size_t kept = std::min(found.size(), static_cast<std::size_t>(std::max(limit, 1)));
    FoundFiles result;
    result.truncated = found.size() > kept;
    for (std::size_t i = 0; i < kept; ++i) result.files.push_back(std::move(found[i].file));
    return result;
}

} // namespace tarvo
