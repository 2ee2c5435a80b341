/*
 * Reads the file with open and read, in 4096-byte pieces until end of file, and retries reads cut
 * short by a signal.
 */
#include "Platform/Process/ProcFile.h"

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "TarvoBase/FileDescriptor.h"

namespace tarvo {

std::string ProcFile::text(const std::filesystem::path& file) {
    const FileDescriptor opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!opened.isOpen()) return {};
    std::string text;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(opened.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        // Any other failure drops what was already read, so a caller gets the whole file or
        // nothing.
        if (got < 0) return {};
        if (got == 0) return text;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

} // namespace tarvo
