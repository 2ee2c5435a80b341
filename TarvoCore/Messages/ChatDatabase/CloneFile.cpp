/*
 * Copies a source file's bytes over a target path, trying the cheapest method first. It tries a
 * reflink, then kernel copies in 1 GiB ranges, then reads and writes through a 64 KiB buffer. If
 * the result is larger, the target is then cut to the copied size.
 */
#include "TarvoCore/Messages/ChatDatabase/CloneFile.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>

#include "TarvoBase/FileCalls.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t chunk = std::size_t{1} << 30;
constexpr std::size_t buffered = std::size_t{1} << 16;

// These errors mean only that a method does not work between these files, so the next method is
// tried instead of failing.
bool isUnsupported(const std::system_error& failure) {
    const int error = failure.code().value();
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL || error == ENOTTY ||
           error == EBADF || error == EPERM;
}

// The number of bytes copied, or nothing when the kernel copies nothing between these files.
std::optional<std::int64_t> copyInKernel(int source, int target) {
    std::int64_t read = 0;
    std::int64_t written = 0;
    try {
        while (FileCalls::copyFileRangeAt(source, read, target, written, chunk) > 0) {
        }
    } catch (const std::system_error& failure) {
        // The fallback happens only when nothing was copied yet; after a partial copy the error
        // propagates.
        if (read == 0 && isUnsupported(failure)) return std::nullopt;
        throw;
    }
    return read;
}

std::int64_t copyThroughBuffer(int source, int target) {
    std::string buffer(buffered, '\0');
    std::int64_t at = 0;
    for (;;) {
        const std::size_t got = FileCalls::readAt(source, buffer.data(), buffer.size(), at);
        // A read of zero bytes marks the source's end, and the offset reached is the byte count.
        if (got == 0) return at;
        FileCalls::writeAllAt(target, std::string_view(buffer).substr(0, got), at);
        at += static_cast<std::int64_t>(got);
    }
}

// The number of bytes copied.
std::int64_t copyContents(const FileDescriptor& source, const FileDescriptor& target) {
    try {
        // A reflink makes the target the source, its size included.
        FileCalls::clone(target.get(), source.get());
        return static_cast<std::int64_t>(FileCalls::status(target).st_size);
    } catch (const std::system_error& failure) {
        // Any other error, such as a failed open or a full disk, propagates.
        if (!isUnsupported(failure)) throw;
    }
    if (const std::optional<std::int64_t> copied = copyInKernel(source.get(), target.get())) return *copied;
    return copyThroughBuffer(source.get(), target.get());
}

} // namespace

void copyFileOver(const FileDescriptor& source, const fs::path& to) {
    const FileDescriptor target = FileCalls::open(to, O_RDWR | O_CREAT, 0600);
    const std::int64_t size = copyContents(source, target);
    // This removes an older, longer target's tail. For example, a 10-byte old target given 4 new
    // bytes is cut to 4.
    if (FileCalls::status(target).st_size != size) FileCalls::truncate(target.get(), size);
}

} // namespace tarvo
