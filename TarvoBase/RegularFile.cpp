/*
 * Reads whole files only when they are regular files within a size limit. open opens the path
 * without blocking on a FIFO, then checks the type through the descriptor and refuses anything
 * else by naming its kind. read rejects a file whose stated size is over the limit, then reads in
 * 64 KiB chunks and checks again as it goes. keepAside renames a file to the first free numbered
 * ".corrupt-N" name beside it.
 */
#include "TarvoBase/RegularFile.h"

#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "TarvoBase/FileCalls.h"

namespace tarvo {
namespace {

// Gives the words for the refusal message, as in "it is a FIFO, not a regular file". Kinds not
// listed here read "not a file".
const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

} // namespace

FileDescriptor RegularFile::open(const std::filesystem::path& path) {
    // Without O_NONBLOCK, opening a FIFO to read waits for a writer; a regular file ignores it.
    FileDescriptor file = FileCalls::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    const FileCalls::Status status = FileCalls::status(file);
    // Checked on the opened descriptor, so the thing checked is the thing later read.
    if (!S_ISREG(status.st_mode)) throw Refused(fmt::format("it is {}, not a regular file", kindOf(status.st_mode)));
    return file;
}

std::string RegularFile::read(const std::filesystem::path& path, std::size_t limit) { return read(open(path), limit); }

std::string RegularFile::read(const FileDescriptor& file, std::size_t limit) {
    const auto tooLarge = [limit] { return Refused(fmt::format("it holds more than {} bytes", limit)); };
    // st_size is a signed off_t, so it is widened before the comparison. With limit 1000, a file
    // of 1001 bytes is refused before any read.
    if (static_cast<std::uintmax_t>(FileCalls::status(file).st_size) > limit) throw tooLarge();
    std::string contents;
    char buffer[65536];
    // The loop ends when read answers 0 bytes, the end of the file.
    while (const std::size_t got = FileCalls::read(file.get(), buffer, sizeof buffer)) {
        contents.append(buffer, got);
        // A file may grow while it is read.
        if (contents.size() > limit) throw tooLarge();
    }
    return contents;
}

std::filesystem::path RegularFile::keepAside(const std::filesystem::path& path) {
    // Tries ".corrupt-1", ".corrupt-2" and so on. If settings.json.corrupt-1 already exists, the
    // file becomes settings.json.corrupt-2.
    for (int n = 1;; ++n) {
        std::filesystem::path aside = path;
        aside += fmt::format(".corrupt-{}", n);
        if (FileCalls::renameWithoutReplacing(path, aside)) return aside;
    }
}

} // namespace tarvo
