/*
 * Reads an attachment whole into memory, but only when the file exists, can be looked at, holds at
 * least one byte and is no longer than `limit`; anything else answers nothing.
 */
#include "TarvoCore/Messages/ChatDatabase/ChatDatabase.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "TarvoBase/FileCalls.h"
#include "TarvoBase/RegularFile.h"

namespace tarvo {

std::optional<ChatDatabase::Bytes> ChatDatabase::attachmentBytes(const std::string& path, std::int64_t limit) {
    // Nothing there, or nothing that can be looked at, is no file.
    try {
        if (!FileCalls::stat(path)) return std::nullopt;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    const FileDescriptor file = RegularFile::open(path);

    // One byte past the limit is asked for, so filling `most` shows the file is too long: with
    // limit 100, most is 101, and a 150-byte file stops at 101 and answers nothing. A negative
    // limit reads nothing.
    const std::size_t most = limit < 0 ? 0 : static_cast<std::size_t>(limit) + 1;
    Bytes bytes(std::min<std::size_t>(most, 1 << 16));
    std::size_t have = 0;
    while (have < most) {
        // The buffer starts at 64 KiB at most and doubles as reads fill it, never past `most`.
        if (have == bytes.size()) bytes.resize(std::min(most, bytes.size() * 2));
        const std::size_t got = FileCalls::read(file.get(), bytes.data() + have, bytes.size() - have);
        if (got == 0) break;
        have += got;
    }
    if (have == 0 || have == most) return std::nullopt;
    bytes.resize(have);
    return bytes;
}

} // namespace tarvo
