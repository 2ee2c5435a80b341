/*
 * Implements each wrapper as the bare system call, made again by `uninterrupted` while it fails
 * with EINTR, and turned into a filesystem_error carrying errno through the two `fail` overloads.
 * Descriptors are handed to a FileDescriptor as soon as they are made, and the open calls add
 * O_CLOEXEC themselves. Calls where a missing target is an ordinary answer (openIfThere, lstat,
 * stat, entryStatusAt, makeFolder, renameWithoutReplacing) turn that one errno into an empty or
 * false result instead of throwing.
 */
#include "TarvoBase/FileCalls.h"

#include <cerrno>
#include <climits>
#include <memory>
#include <system_error>

#include <cstdio>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// For calls on a descriptor, where no path is at hand; errno is passed as an argument, so its
// value is taken before the exception is built.
[[noreturn]] void fail(const char* call, int error) {
    throw fs::filesystem_error(call, std::error_code(error, std::generic_category()));
}

[[noreturn]] void fail(const char* call, const fs::path& path, int error) {
    throw fs::filesystem_error(call, path, std::error_code(error, std::generic_category()));
}

// Makes the call again for as long as a signal interrupts it.
template <class Call>
auto uninterrupted(Call call) {
    // Serves int, long and ssize_t results alike: a result of 0 or more is success, and a negative
    // one with any errno but EINTR goes back to the caller to report. A read hit by a signal
    // before any byte, giving -1 with EINTR, is simply made again.
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

// Lets the DIR* in `names` be closed on every way out, a throw after a failed readdir included.
struct FolderStreamClose {
    void operator()(DIR* stream) const { ::closedir(stream); }
};
using FolderStream = std::unique_ptr<DIR, FolderStreamClose>;

} // namespace

FileDescriptor FileCalls::open(const fs::path& path, int flags, mode_t mode) {
    // `mode` matters only when `flags` ask for a file to be made.
    const int fd = uninterrupted([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
    if (fd < 0) fail("open", path, errno);
    return FileDescriptor(fd);
}

FileDescriptor FileCalls::openIfThere(const fs::path& path, int flags) {
    const int fd = uninterrupted([&] { return ::open(path.c_str(), flags | O_CLOEXEC); });
    // On ENOENT the -1 goes into the FileDescriptor, so the caller gets an unopened descriptor
    // instead of an exception; any other errno still throws.
    if (fd < 0 && errno != ENOENT) fail("open", path, errno);
    return FileDescriptor(fd);
}

FileDescriptor FileCalls::duplicate(const FileDescriptor& file) {
    // F_DUPFD_CLOEXEC takes the lowest free number at or above 0 and sets close-on-exec in the
    // same call.
    const int fd = ::fcntl(file.get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) fail("dup", errno);
    return FileDescriptor(fd);
}

FileDescriptor FileCalls::openAt(const FileDescriptor& folder, const std::string& name, int flags, mode_t mode) {
    const int fd = uninterrupted([&] { return ::openat(folder.get(), name.c_str(), flags | O_CLOEXEC, mode); });
    // The error names only `name`, since the folder is known by its descriptor alone.
    if (fd < 0) fail("openat", name, errno);
    return FileDescriptor(fd);
}

namespace {

// The C library here has no wrapper of its own for this call.
long openat2Call(int folder, const char* path, int flags, std::uint64_t resolve) {
    // Zeroed first, so the mode and any field not set here reach the kernel as 0.
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = resolve;
    // The size tells the kernel which layout of open_how it is given; the raw long comes back, -1
    // with errno set on failure.
    return ::syscall(SYS_openat2, folder, path, &how, sizeof how);
}

// Together these make any link met while resolving a path fail the open with ELOOP.
constexpr std::uint64_t noLinks = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;

} // namespace

FileDescriptor FileCalls::openWithoutLinks(const fs::path& path, int flags) {
    // AT_FDCWD would start a relative path at the working folder; the header asks for an absolute
    // one.
    const long fd = uninterrupted([&] { return openat2Call(AT_FDCWD, path.c_str(), flags, noLinks); });
    if (fd < 0) fail("openat2", path, errno);
    return FileDescriptor(static_cast<int>(fd));
}

bool FileCalls::canOpenWithoutLinks() {
    // The root folder always opens as a path, so any refusal here is a refusal of the call itself
    // (ENOSYS from an old kernel, EPERM or ENOSYS from a sandbox's filter).
    static const bool made = [] {
        // O_PATH reads nothing from "/", so the probe needs no permission beyond reaching it.
        const long fd = uninterrupted([] { return openat2Call(AT_FDCWD, "/", O_PATH | O_DIRECTORY, noLinks); });
        if (fd < 0) return false;
        ::close(static_cast<int>(fd));
        return true;
    }();
    // Asked once per process: the static's initialiser runs only once, even when threads reach it
    // together.
    return made;
}

FileDescriptor FileCalls::makeTemporary(std::string& pattern, int flags) {
    // mkostemp rewrites the X's of `pattern` in place, so the caller learns the chosen name
    // through the same string; `flags` go to it as given.
    const int fd = uninterrupted([&] { return ::mkostemp(pattern.data(), flags); });
    if (fd < 0) fail("mkostemp", pattern, errno);
    return FileDescriptor(fd);
}

// A short read is returned as it is; reading until full is left to the caller.
std::size_t FileCalls::read(int fd, void* into, std::size_t most) {
    const ssize_t got = uninterrupted([&] { return ::read(fd, into, most); });
    if (got < 0) fail("read", errno);
    return static_cast<std::size_t>(got);
}

std::size_t FileCalls::readAt(int fd, void* into, std::size_t most, std::int64_t offset) {
    const ssize_t got = uninterrupted([&] { return ::pread(fd, into, most, static_cast<off_t>(offset)); });
    if (got < 0) fail("pread", errno);
    return static_cast<std::size_t>(got);
}

std::size_t FileCalls::readAllAt(int fd, void* into, std::size_t count, std::int64_t offset) {
    // Each pass asks for the rest at the offset moved on by what is filled: for `count` 10, reads
    // of 6 then 4 give 10, while 6 then 0 (the end of the file) stop and return 6.
    std::size_t filled = 0;
    while (filled < count) {
        const std::size_t got =
            readAt(fd, static_cast<char*>(into) + filled, count - filled, offset + static_cast<std::int64_t>(filled));
        if (got == 0) break;
        filled += got;
    }
    return filled;
}

// The count may be short; AtomicFile's and this file's writeAll loop until every byte is written.
std::size_t FileCalls::write(int fd, const void* bytes, std::size_t count) {
    const ssize_t put = uninterrupted([&] { return ::write(fd, bytes, count); });
    if (put < 0) fail("write", errno);
    return static_cast<std::size_t>(put);
}

void FileCalls::writeAllAt(int fd, std::string_view bytes, std::int64_t offset) {
    while (!bytes.empty()) {
        const ssize_t put =
            uninterrupted([&] { return ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)); });
        if (put < 0) fail("pwrite", errno);
        bytes.remove_prefix(static_cast<std::size_t>(put));
        offset += put;
    }
}

void FileCalls::truncate(int fd, std::int64_t size) {
    if (uninterrupted([&] { return ::ftruncate(fd, static_cast<off_t>(size)); }) != 0) fail("ftruncate", errno);
}

void FileCalls::fsync(int fd) {
    if (uninterrupted([&] { return ::fsync(fd); }) != 0) fail("fsync", errno);
}

void FileCalls::rename(const fs::path& from, const fs::path& to) {
    // Not made again on EINTR; a failure reports both paths.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw fs::filesystem_error("rename", from, to, std::error_code(errno, std::generic_category()));
    }
}

bool FileCalls::renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    // RENAME_NOREPLACE makes the check and the move one step in the kernel, so nothing can appear
    // at `to` between them.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    throw fs::filesystem_error("renameat2", from, to, std::error_code(errno, std::generic_category()));
}

void FileCalls::removeFolder(const fs::path& path) {
    if (::rmdir(path.c_str()) != 0) fail("rmdir", path, errno);
}

// std::filesystem::remove_all throws filesystem_error itself, matching the other calls.
std::uintmax_t FileCalls::removeAll(const fs::path& path) { return fs::remove_all(path); }

void FileCalls::unlink(const fs::path& path) {
    if (::unlink(path.c_str()) != 0) fail("unlink", path, errno);
}

std::optional<struct stat> FileCalls::lstat(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) return status;
    // ENOTDIR counts as absent too: a file stands where the path needs a folder, so nothing can be
    // at the whole path.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    fail("lstat", path, errno);
}

std::optional<struct stat> FileCalls::stat(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) return status;
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    fail("stat", path, errno);
}

fs::path FileCalls::readLink(const fs::path& path) {
    std::string target(PATH_MAX, '\0');
    // readlink adds no terminating NUL and returns the byte count instead.
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) fail("readlink", path, errno);
    // A result that fills the whole buffer may have been cut short, so it fails with ENAMETOOLONG
    // instead of being returned.
    if (static_cast<std::size_t>(length) == target.size()) fail("readlink", path, ENAMETOOLONG);
    target.resize(static_cast<std::size_t>(length));
    return target;
}

fs::path FileCalls::temporaryFolder() { return fs::temp_directory_path(); }

std::optional<std::string> FileCalls::realPath(const fs::path& path) {
    struct FreeResolved {
        void operator()(char* text) const { std::free(text); }
    };
    // realpath with a null buffer allocates the result with malloc, so it is released with
    // std::free on every way out.
    const std::unique_ptr<char, FreeResolved> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

std::size_t FileCalls::copyFileRange(int source, int target, std::size_t most) {
    const ssize_t copied =
        uninterrupted([&] { return ::copy_file_range(source, nullptr, target, nullptr, most, 0); });
    if (copied < 0) fail("copy_file_range", errno);
    return static_cast<std::size_t>(copied);
}

std::size_t FileCalls::copyFileRangeAt(int source, std::int64_t& sourceOffset, int target, std::int64_t& targetOffset,
                                       std::size_t most) {
    // The kernel advances these loff_t copies; they are written back only after success, so a
    // throw leaves the caller's offsets as they were.
    loff_t from = sourceOffset;
    loff_t to = targetOffset;
    const ssize_t copied = uninterrupted([&] { return ::copy_file_range(source, &from, target, &to, most, 0); });
    if (copied < 0) fail("copy_file_range", errno);
    sourceOffset = from;
    targetOffset = to;
    return static_cast<std::size_t>(copied);
}

void FileCalls::clone(int target, int source) {
    // The ioctl is made on `target`, with `source` as its argument.
    if (uninterrupted([&] { return ::ioctl(target, FICLONE, source); }) != 0) fail("FICLONE", errno);
}

bool FileCalls::makeFolder(const fs::path& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) == 0) return true;
    if (errno == EEXIST) return false;
    fail("mkdir", path, errno);
}

bool FileCalls::makeFolderAt(const FileDescriptor& folder, const std::string& name, mode_t mode) {
    if (::mkdirat(folder.get(), name.c_str(), mode) == 0) return true;
    if (errno == EEXIST) return false;
    fail("mkdirat", name, errno);
}

bool FileCalls::makeFolders(const fs::path& path, mode_t mode) {
    // Anything already at the path, a link included, gives false. Parents are made first by
    // recursion whose result is ignored, since a parent found is fine: for /a/b/c with only /a
    // present, /a gives false, then /a/b and /a/b/c are each made and set to `mode`.
    if (path.empty() || lstat(path)) return false;
    if (path.has_relative_path()) makeFolders(path.parent_path(), mode);
    // False when something else made the folder between the lstat and the mkdir; its mode is then
    // left as found.
    if (!makeFolder(path, mode)) return false;
    // Made by this process just now, so set by its name: the umask may have taken any bit.
    if (::chmod(path.c_str(), mode) != 0) fail("chmod", path, errno);
    return true;
}

FileCalls::Status FileCalls::status(const FileDescriptor& file) {
    Status status{};
    if (::fstat(file.get(), &status) != 0) fail("fstat", errno);
    return status;
}

std::optional<FileCalls::Status> FileCalls::entryStatusAt(const FileDescriptor& folder, const std::string& name) {
    Status status{};
    // AT_SYMLINK_NOFOLLOW reports a link itself; only ENOENT means absent here, so ENOTDIR throws.
    if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return status;
    if (errno == ENOENT) return std::nullopt;
    fail("fstatat", name, errno);
}

void FileCalls::changeModeAt(const FileDescriptor& folder, const std::string& name, mode_t mode) {
    // Flags 0 make a link at `name` be followed.
    if (::fchmodat(folder.get(), name.c_str(), mode, 0) != 0) fail("fchmodat", name, errno);
}

void FileCalls::changeMode(const FileDescriptor& file, mode_t mode) {
    if (::fchmod(file.get(), mode) != 0) fail("fchmod", errno);
}

void FileCalls::changeMode(const fs::path& path, mode_t mode) {
    if (::chmod(path.c_str(), mode) != 0) fail("chmod", path, errno);
}

void FileCalls::writeAll(const FileDescriptor& file, std::string_view bytes) {
    while (!bytes.empty()) bytes.remove_prefix(write(file.get(), bytes.data(), bytes.size()));
}

void FileCalls::renameAt(const FileDescriptor& folder, const std::string& from, const std::string& to) {
    // Both names resolve in the same folder, so the entry never leaves it; a failure names the
    // target.
    if (::renameat(folder.get(), from.c_str(), folder.get(), to.c_str()) != 0) fail("renameat", to, errno);
}

void FileCalls::removeAt(const FileDescriptor& folder, const std::string& name, bool isFolder) {
    // AT_REMOVEDIR makes unlinkat act as rmdir, so a folder that is not empty fails.
    if (::unlinkat(folder.get(), name.c_str(), isFolder ? AT_REMOVEDIR : 0) != 0) fail("unlinkat", name, errno);
}

std::vector<std::string> FileCalls::names(const FileDescriptor& folder) {
    // The stream takes its descriptor over, so it reads through a duplicate of the caller's.
    FileDescriptor own(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
    if (!own.isOpen()) fail("fcntl", errno);
    FolderStream stream(::fdopendir(own.get()));
    if (!stream) fail("fdopendir", errno);
    // Released only once fdopendir has succeeded: from then the stream owns the number and
    // closedir closes it, while before that a failure still closes it through `own`.
    own.release();
    ::rewinddir(stream.get());
    std::vector<std::string> found;
    for (;;) {
        // readdir returns null both at the end and on failure, and only an errno set during the
        // call tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
        if (!entry) {
            if (errno != 0) fail("readdir", errno);
            return found;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") found.emplace_back(name);
    }
}

uid_t FileCalls::effectiveUser() { return ::geteuid(); }

} // namespace tarvo
