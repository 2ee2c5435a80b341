/*
 * Opens an attachment and answers the open file, shared, with its length, when the file exists,
 * can be looked at, and is more than 0 and no more than `limit` bytes long.
 */
#include "TarvoCore/Messages/ChatDatabase/ChatDatabase.h"

#include <system_error>

#include "TarvoBase/FileCalls.h"
#include "TarvoBase/RegularFile.h"

namespace tarvo {

std::optional<ChatDatabase::AttachmentFile> ChatDatabase::attachmentFile(const std::string& path, std::int64_t limit) {
    // Nothing there, or nothing that can be looked at, is no file.
    try {
        if (!FileCalls::stat(path)) return std::nullopt;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    auto file = std::make_shared<const FileDescriptor>(RegularFile::open(path));
    // The length comes from the opened file itself, not from the path looked at above.
    const auto length = static_cast<std::int64_t>(FileCalls::status(*file).st_size);
    if (length <= 0 || length > limit) return std::nullopt;
    return AttachmentFile{std::move(file), static_cast<std::uint64_t>(length)};
}

} // namespace tarvo
