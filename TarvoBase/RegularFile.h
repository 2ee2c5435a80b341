#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "TarvoBase/FileDescriptor.h"

namespace tarvo {

// Files the program reads whole. Only a regular file is read: a FIFO put in a file's place would
// hold the reader until some writer came, and a device or a link to one (/dev/zero) would feed it
// without end. A file over the reader's limit is not read either.
class RegularFile {
public:
    // What stood in a regular file's place, or a file over the limit; the text says which, as
    // "it is a FIFO, not a regular file".
    class Refused : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    RegularFile() = delete;

    // Opens `path` (a link is followed) for reading, without waiting for a writer. Throws
    // `Refused` for anything but a regular file, std::system_error when a call fails.
    static FileDescriptor open(const std::filesystem::path& path);

    // The whole file; throws `Refused` as `open` does, and when it holds more than `limit` bytes
    // (a file that says so is refused before anything of it is read).
    static std::string read(const std::filesystem::path& path, std::size_t limit);
    // The same of a file `open` gave, from where its offset stands.
    static std::string read(const FileDescriptor& file, std::size_t limit);

    // Moves what is at `path` (a link itself, never what it points to) out of the way, to the
    // first free "<name>.corrupt-N" beside it, and answers that path. Throws std::system_error.
    static std::filesystem::path keepAside(const std::filesystem::path& path);
};

} // namespace tarvo
