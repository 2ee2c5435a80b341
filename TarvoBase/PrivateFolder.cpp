/*
 * Makes and opens the program's folders and files so that no symbolic link is followed and
 * ownership and mode are checked through open descriptors, not paths. make and open both create
 * missing folders at 0700, then reopen them with O_NOFOLLOW, check the owner and narrow a mode
 * open to others. Where open throws Unsafe, make logs it and returns. ownFolder and sharedFolder
 * walk one name at a time relative to a parent descriptor through usersFolderAt, which checks that
 * the entry looked at is the one opened. writeReplacing writes into a randomly named staging file
 * and renames it onto the target.
 */
#include "TarvoBase/PrivateFolder.h"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

#include <fcntl.h>

#include <fmt/format.h>

#include "TarvoBase/FileCalls.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/Uuid.h"

namespace fs = std::filesystem;

namespace tarvo {
namespace {

constexpr mode_t ownerOnlyFolder = 0700;
constexpr mode_t ownerOnlyFile = 0600;

// The folder itself, never what a link in its place points to; the caller checks what it is.
FileDescriptor openedWithoutLinks(const fs::path& folder) {
    try {
        return FileCalls::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    } catch (const std::system_error& failure) {
        // O_NOFOLLOW answers ELOOP for a link, O_DIRECTORY ENOTDIR for anything else.
        const int error = failure.code().value();
        // Other failures, such as ENOENT or EACCES, pass on unchanged as std::system_error.
        if (error != ELOOP && error != ENOTDIR) throw;
        // The entry is looked at without following it, only to say whether a link or some other
        // non-folder stood there.
        const auto entry = FileCalls::lstat(folder);
        if (entry && S_ISLNK(entry->st_mode)) throw PrivateFolder::Unsafe(folder.string() + " is a symbolic link");
        throw PrivateFolder::Unsafe(folder.string() + " is not a folder");
    }
}

// A folder found open to others is narrowed, unless it is a shared sticky one such as /tmp,
// which is never ours to narrow.
void narrowed(const fs::path& path, const FileDescriptor& folder, const FileCalls::Status& found) {
    // For example, mode 0755 gives 0755 & 0077 = 0055, which is not zero and has no sticky bit, so
    // it is narrowed and the log shows "0755". A folder with mode 01777 has S_ISVTX set and is
    // left alone.
    if ((found.st_mode & 0077) == 0 || (found.st_mode & S_ISVTX)) return;
    // The change goes through the descriptor, so the folder whose mode was checked is the one
    // changed.
    FileCalls::changeMode(folder, ownerOnlyFolder);
    PlainLog::write(fmt::format("tarvo: {} could be entered by other users ({:04o}) — narrowed it to 0700",
                                path.string(), found.st_mode & 0777));
}

// The folder `name` in `parent`, made with `mode` first when `make` is true: a real folder of this
// user's, never what a link in its place points to.
FileDescriptor usersFolderAt(const FileDescriptor& parent, const std::string& name, const fs::path& path, bool make,
                             mode_t mode) {
    // mkdir's mode is masked by the umask, so the mode is set again by name. This happens only
    // when makeFolderAt answers true.
    if (make && FileCalls::makeFolderAt(parent, name, mode)) FileCalls::changeModeAt(parent, name, mode);
    const auto entry = FileCalls::entryStatusAt(parent, name);
    // A missing folder is reported as ENOENT carrying the name, which sharedFolder's callers see
    // for a missing piece.
    if (!entry) throw std::system_error(ENOENT, std::generic_category(), name);
    if (S_ISLNK(entry->st_mode)) throw PrivateFolder::Unsafe(path.string() + " is a symbolic link");
    if (!S_ISDIR(entry->st_mode)) throw PrivateFolder::Unsafe(path.string() + " is not a folder");
    // O_PATH is enough for a descriptor used only as the parent of later calls and for fstat.
    FileDescriptor folder = FileCalls::openAt(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW);
    const FileCalls::Status opened = FileCalls::status(folder);
    // Device and inode must match what was seen by name; a mismatch means the name was swapped for
    // another entry between the check and the open.
    if (opened.st_dev != entry->st_dev || opened.st_ino != entry->st_ino) {
        throw PrivateFolder::Unsafe(path.string() + " was replaced while it was checked");
    }
    // Compared with the effective user, the one whose rights the calls use.
    if (opened.st_uid != FileCalls::effectiveUser()) {
        throw PrivateFolder::Unsafe(path.string() + " belongs to another user");
    }
    return folder;
}

} // namespace

void PrivateFolder::make(const fs::path& folder) {
    // When makeFolders answers true, the call ends here with no reopening or narrowing.
    if (FileCalls::makeFolders(folder, ownerOnlyFolder)) return;
    FileDescriptor opened;
    try {
        opened = openedWithoutLinks(folder);
    } catch (const Unsafe& unsafe) {
        // make reports an Unsafe folder and leaves it as it is, where open throws.
        PlainLog::error(fmt::format("tarvo: {} — left it as it is", unsafe.what()));
        return;
    }
    const FileCalls::Status found = FileCalls::status(opened);
    // Another user's folder is left untouched and nothing is logged.
    if (found.st_uid != FileCalls::effectiveUser()) return;
    narrowed(folder, opened, found);
}

FileDescriptor PrivateFolder::open(const fs::path& folder) {
    // The answer is ignored; a folder just made and one found are reopened and checked alike.
    FileCalls::makeFolders(folder, ownerOnlyFolder);
    FileDescriptor opened = openedWithoutLinks(folder);
    const FileCalls::Status found = FileCalls::status(opened);
    if (found.st_uid != FileCalls::effectiveUser()) throw Unsafe(folder.string() + " belongs to another user");
    // A sticky shared folder would be skipped by narrowed, so open refuses it outright.
    if (found.st_mode & S_ISVTX) throw Unsafe(folder.string() + " is a folder shared by every user");
    narrowed(folder, opened, found);
    return opened;
}

FileDescriptor PrivateFolder::ownFile(const FileDescriptor& folder, const std::string& name, const fs::path& path,
                                      int flags) {
    FileDescriptor file;
    try {
        // Without O_EXCL an existing file is opened as it is; 0600 applies only to one created
        // here, which is why the owner is checked after.
        file = FileCalls::openAt(folder, name, flags | O_CREAT | O_NOFOLLOW, ownerOnlyFile);
    } catch (const std::system_error& failure) {
        // O_NOFOLLOW answers ELOOP for a link in the name's place, whatever it points to.
        if (failure.code().value() != ELOOP) throw;
        throw Unsafe(path.string() + " is a symbolic link");
    }
    if (FileCalls::status(file).st_uid != FileCalls::effectiveUser()) {
        throw Unsafe(path.string() + " belongs to another user");
    }
    return file;
}

bool PrivateFolder::removeEntry(const FileDescriptor& folder, const std::string& name) {
    try {
        const auto entry = FileCalls::entryStatusAt(folder, name);
        // Anything that is not a folder, a link to a folder included, is unlinked rather than
        // entered.
        if (!entry || !S_ISDIR(entry->st_mode)) {
            FileCalls::removeAt(folder, name, false);
            return true;
        }
        const FileDescriptor inner = FileCalls::openAt(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        // The inner answers are not looked at; an entry left inside makes the folder's own removal
        // fail, and that failure answers false.
        for (const std::string& innerName : FileCalls::names(inner)) removeEntry(inner, innerName);
        FileCalls::removeAt(folder, name, true);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

FileDescriptor PrivateFolder::openUserFolder(const fs::path& userFolder, bool make) {
    // A relative path would be resolved against the working folder, so it is refused.
    if (!userFolder.is_absolute()) throw Unsafe("this computer gives Tarvo no private folder to write it in");
    if (make) {
        fs::path partial;
        // Makes each prefix in turn: for "/a/b", makeFolder is called for "/", "/a" and "/a/b".
        for (const fs::path& piece : userFolder) {
            partial /= piece;
            FileCalls::makeFolder(partial, ownerOnlyFolder);
        }
    }
    // Opened without O_NOFOLLOW, so a link standing for the user's folder is followed.
    return FileCalls::open(userFolder, O_PATH | O_DIRECTORY);
}

FileDescriptor PrivateFolder::ownFolder(const FileDescriptor& parent, const std::string& name, const fs::path& path,
                                        bool make) {
    FileDescriptor folder = usersFolderAt(parent, name, path, make, ownerOnlyFolder);
    const FileCalls::Status opened = FileCalls::status(folder);
    // Only exactly 0700 passes. A folder at 0750 is refused with "has permissions 0750".
    if ((opened.st_mode & 0777) != ownerOnlyFolder) {
        throw Unsafe(
            fmt::format("{} has permissions {:04o} where only 0700 is safe", path.string(), opened.st_mode & 0777));
    }
    return folder;
}

FileDescriptor PrivateFolder::sharedFolder(const fs::path& userFolder, const fs::path& below, bool make) {
    FileDescriptor folder = openUserFolder(userFolder, make);
    fs::path path = userFolder;
    for (const fs::path& piece : below) {
        path /= piece;
        // Each piece is opened relative to the previous descriptor with sharedFolderMode, and,
        // unlike ownFolder, its mode is not compared afterwards.
        folder = usersFolderAt(folder, piece.string(), path, make, FileCalls::sharedFolderMode);
    }
    return folder;
}

void PrivateFolder::writeReplacing(const FileDescriptor& folder, const std::string& name, std::string_view data) {
    // A random name keeps concurrent writers apart, and O_EXCL fails rather than reuse a name that
    // is already taken.
    const std::string temporary = ".staging-" + Uuid::random().lowercased();
    FileDescriptor file =
        FileCalls::openAt(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, ownerOnlyFile);
    try {
        FileCalls::writeAll(file, data);
        // Set through the descriptor because the creation mode was masked by the umask.
        FileCalls::changeMode(file, ownerOnlyFile);
        // close can report a failed write, so its error is checked before the rename makes the
        // file visible under its name.
        if (const int error = file.close(); error != 0) {
            throw std::system_error(error, std::generic_category(), temporary);
        }
        // The rename replaces the target within one folder in a single step, so readers see either
        // the old file or the whole new one.
        FileCalls::renameAt(folder, temporary, name);
    } catch (const std::system_error&) {
        // A part-written file would only wait for somebody to clear it away.
        try {
            // A failure to remove the staging file is swallowed, so the original error is the one
            // rethrown.
            FileCalls::removeAt(folder, temporary, false);
        } catch (const std::system_error&) {
        }
        throw;
    }
}

} // namespace tarvo
