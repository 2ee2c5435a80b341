/*
 * Opens a file named by the listing so that every later read uses that same descriptor. `open`
 * first turns down paths that are not absolute plain paths or that the policy would not list. It
 * then opens the file either with the whole-path call that follows no links, or by walking the
 * folders one by one with `openAt`. After that it compares the device and inode with the identity
 * recorded at listing and checks the file type and link count. Failures come back as a `Refusal`
 * value, not an exception. The descriptor of an accepted file is shared, so work on other threads
 * keeps it open.
 */
#include "TarvoCore/Operator/Files/CheckedFile.h"

#include <cerrno>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "TarvoBase/FileCalls.h"
#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Files/FileReadPolicy.h"
#include "TarvoCore/Operator/Files/FolderAccess.h"
#include "TarvoCore/Operator/Files/PathParts.h"

namespace tarvo {
namespace {

using Refusal = CheckedFile::Refusal;

// Never blocks on a pipe with no writer and never makes a terminal the controlling one.
constexpr int leafFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
// O_PATH opens each folder only as a base for the next `openAt`, not for reading its contents.
// O_NOFOLLOW turns down a link at every level.
constexpr int folderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW;

Refusal moved() { return {Refusal::Kind::moved, std::string(FileReadPolicy::movedSentence)}; }

// The folders below the root and the leaf, when the path is absolute and every part names
// something: no empty part, no "." and no "..".
std::optional<std::vector<std::string>> plainParts(const std::string& path) {
    // Relative paths give none. So do "/a//b" (empty part), "/a/./b", a trailing "/", and "/"
    // alone, whose only part is empty.
    if (!path.starts_with('/')) return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 1;
    while (true) {
        const std::size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        parts.push_back(std::move(part));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

FileDescriptor walk(const std::vector<std::string>& parts, const CheckedFile::Calls& calls) {
    FileDescriptor folder = FileCalls::open("/", O_PATH | O_DIRECTORY);
    // Every part but the last opens as a folder relative to the one before, and the leaf opens
    // with `leafFlags`. `parts` is never empty here, because `plainParts` gives at least one part.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) folder = calls.openAt(folder, parts[i], folderFlags);
    return calls.openAt(folder, parts.back(), leafFlags);
}

Refusal refusalOf(const std::system_error& error, const std::string& path, const std::string& resolvedHome) {
    const std::error_code code = error.code();
    // A link anywhere gives ELOOP at the leaf or ENOTDIR on the way (the link is no folder).
    if (code == std::errc::too_many_symbolic_link_levels || code == std::errc::not_a_directory ||
        code == std::errc::no_such_file_or_directory)
        return moved();
    // For a permission refusal, the sentence names the protected folder that holds the path.
    if (FolderAccess::isRefusal(error)) {
        return {Refusal::Kind::notPermitted,
                FolderAccess::refusedSentence(FolderAccess::protectedFolder(path, resolvedHome))};
    }
    // Any other error becomes `unreadable` with no sentence.
    return {Refusal::Kind::unreadable, {}};
}

// For example, "Notes.RTFD" lower-cases to "rtfd" and opens as a folder, while "a.rtf" opens as a
// file.
bool opensAsFolder(const std::string& path) {
    const auto extension = pathExtension(lastPathComponent(path));
    return extension && Text::lowercased(*extension) == "rtfd";
}

} // namespace

CheckedFile::Calls CheckedFile::Calls::system() {
    Calls calls = walking();
    // `openWhole` stays empty where the kernel lacks the call, and then `open` walks the path
    // instead.
    if (FileCalls::canOpenWithoutLinks()) {
        calls.openWhole = [](const std::string& path, int flags) { return FileCalls::openWithoutLinks(path, flags); };
    }
    return calls;
}

CheckedFile::Calls CheckedFile::Calls::walking() {
    return {{},
            [](const FileDescriptor& folder, const std::string& name, int flags) {
                return FileCalls::openAt(folder, name, flags);
            }};
}

CheckedFile::CheckedFile(std::shared_ptr<const FileDescriptor> descriptor, std::string path, std::int64_t bytes,
                         FileIdentity identity, bool isFolder)
    : descriptor_(std::move(descriptor)), path_(std::move(path)), bytes_(bytes), identity_(identity),
      isFolder_(isFolder) {}

CheckedFile::Opened CheckedFile::open(const std::string& path, const std::string& resolvedHome, FileIdentity identity,
                                      const Calls& calls) {
    const auto parts = plainParts(path);
    // Checked before anything touches the disk. A path that is not plain, or that the policy would
    // not list (denied secrets included), is answered as moved.
    if (!parts || !FileReadPolicy::isListable(path, resolvedHome)) return moved();

    FileDescriptor file;
    FileCalls::Status status{};
    try {
        file = calls.openWhole ? calls.openWhole(path, leafFlags) : walk(*parts, calls);
        // The status is read from the open descriptor, not from the path, so the identity and type
        // checked belong to the file actually held.
        status = FileCalls::status(file);
    } catch (const std::system_error& error) {
        return refusalOf(error, path, resolvedHome);
    }

    // For example, a file renamed over the listed one has another inode, so it counts as moved
    // even when its type is right.
    if (FileIdentity::of(status) != identity) return moved();
    const bool isFolder = opensAsFolder(path);
    if (isFolder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode)) return Refusal{Refusal::Kind::unreadable, {}};
    // A plain file with a second hard link could be another name of a denied file. Folders always
    // have several links, so they skip this check.
    if (!isFolder && status.st_nlink > 1) return Refusal{Refusal::Kind::denied, std::string(FileReadPolicy::deniedSentence)};
    // The size comes from the same status as the checks. Folders record 0 bytes.
    return CheckedFile(std::make_shared<const FileDescriptor>(std::move(file)), path,
                       isFolder ? 0 : static_cast<std::int64_t>(status.st_size), identity, isFolder);
}

std::size_t CheckedFile::readAt(std::int64_t offset, void* into, std::size_t most) const {
    return FileCalls::readAt(descriptor_->get(), into, most, offset);
}

} // namespace tarvo
