#include "TarvoCore/Messages/ChatDatabase/LogIndex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "TarvoBase/FileCalls.h"
#include "TarvoCore/Messages/ChatDatabase/BigEndian.h"

namespace tarvo {
namespace {

// The index begins with two copies of its header, written one after the other so that a reader
// can tell a torn one, then the checkpoint's counters. Its numbers are in the machine's own byte
// order; the salts keep the log header's.
constexpr std::size_t headerSize = 48;
constexpr std::size_t checksummed = 40;
constexpr std::size_t isInitAt = 12;
constexpr std::size_t pageSizeAt = 14;
constexpr std::size_t lastFrameAt = 16;
constexpr std::size_t saltsAt = 32;
constexpr std::size_t checksumAt = 40;
// After the headers and counters, blocks of 32 KiB, each the page of so many frames and then a
// hash table of them; the first block gives the headers the room of 34 frames.
constexpr std::int64_t blockSize = 32768;
constexpr std::int64_t framesPerBlock = 4096;
constexpr std::int64_t firstBlockStart = 136;
constexpr std::int64_t framesInFirstBlock = framesPerBlock - firstBlockStart / 4;

std::uint32_t native32(const char* bytes) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// SQLite's checksum of the header, over words in the machine's own order.
bool checksumHolds(const std::string& header) {
    std::array<std::uint32_t, 2> sums{};
    for (std::size_t at = 0; at < checksummed; at += 8) {
        sums[0] += native32(header.data() + at) + sums[1];
        sums[1] += native32(header.data() + at + 4) + sums[0];
    }
    return sums[0] == native32(header.data() + checksumAt) && sums[1] == native32(header.data() + checksumAt + 4);
}

std::uint32_t pageSizeOf(const std::string& header) {
    std::uint16_t stored = 0;
    std::memcpy(&stored, header.data() + pageSizeAt, sizeof stored);
    // 65536 does not fit: it is stored as 1.
    return (stored & 0xfe00u) + ((stored & 1u) << 16);
}

// The pages of the frames of the block `block`, as far as the file holds them.
std::vector<std::uint32_t> blockPages(const FileDescriptor& index, std::int64_t block) {
    const std::int64_t frames = block == 0 ? framesInFirstBlock : framesPerBlock;
    std::vector<std::uint32_t> pages(static_cast<std::size_t>(frames));
    const std::size_t read = FileCalls::readAt(index.get(), pages.data(), pages.size() * sizeof(std::uint32_t),
                                               block == 0 ? firstBlockStart : block * blockSize);
    pages.resize(read / sizeof(std::uint32_t));
    return pages;
}

// The index's header when both its copies are alike and whole: nothing while it is being written.
std::optional<std::string> settledHeader(const FileDescriptor& index) {
    if (!index.isOpen()) return std::nullopt;
    std::string headers(2 * headerSize, '\0');
    if (FileCalls::readAt(index.get(), headers.data(), headers.size(), 0) != headers.size()) return std::nullopt;
    std::string header = headers.substr(0, headerSize);
    if (header != headers.substr(headerSize) || header[isInitAt] != 1 || !checksumHolds(header)) return std::nullopt;
    return header;
}

std::vector<std::uint32_t> distinct(std::vector<std::uint32_t> pages) {
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

} // namespace

LogIndex::Emptied LogIndex::after(const LogReplay::Position& position) {
    return {.pageSize = LogReplay::pageSize(position), .salt = bigEndian(LogReplay::salts(position).data()) + 1};
}

// A list begun afresh, by a writer that found no index, would come with salts of its own: only the
// header's first salt, exactly one up from the emptied log's or another, tells the list is the
// emptied log's. The checksum tells a header torn under the reading.
bool LogIndex::showsTheLogEmptied(const FileDescriptor& index, const Emptied& emptied) {
    const std::optional<std::string> header = settledHeader(index);
    return header && native32(header->data() + lastFrameAt) == 0 && pageSizeOf(*header) == emptied.pageSize &&
           bigEndian(header->data() + saltsAt) == emptied.salt;
}

// A writer that finds no log begins the index with blank salts; emptying a log leaves the next
// log's there.
std::optional<LogIndex::Emptied> LogIndex::emptiedShown(const FileDescriptor& index) {
    const std::optional<std::string> header = settledHeader(index);
    if (!header || native32(header->data() + lastFrameAt) != 0 || header->substr(saltsAt, 8) == std::string(8, '\0')) {
        return std::nullopt;
    }
    return Emptied{.pageSize = pageSizeOf(*header), .salt = bigEndian(header->data() + saltsAt)};
}

std::optional<std::int64_t> LogIndex::lastCommittedFrame(const FileDescriptor& index, std::string_view salts) {
    const std::optional<std::string> header = settledHeader(index);
    if (!header || std::string_view(*header).substr(saltsAt, salts.size()) != salts) return std::nullopt;
    return native32(header->data() + lastFrameAt);
}

// A header being written, with its two copies unlike, tells nothing.
bool LogIndex::showsNoLogYet(const FileDescriptor& index) {
    if (!index.isOpen()) return true;
    std::string headers(2 * headerSize, '\0');
    if (FileCalls::readAt(index.get(), headers.data(), headers.size(), 0) != headers.size()) return true;
    const std::string header = headers.substr(0, headerSize);
    if (header[isInitAt] != 1) return true;
    if (header != headers.substr(headerSize) || !checksumHolds(header)) return false;
    return native32(header.data() + lastFrameAt) == 0 && header.substr(saltsAt, 8) == std::string(8, '\0');
}

// The frames already taken, listed as they were, confirm the list is the emptied log's.
std::optional<std::vector<std::uint32_t>> LogIndex::pagesAfter(const FileDescriptor& index,
                                                               std::span<const std::uint32_t> takenPages) {
    const auto taken = static_cast<std::int64_t>(takenPages.size());
    std::vector<std::uint32_t> after;
    std::int64_t frame = 0;
    for (std::int64_t block = 0;; ++block) {
        const std::vector<std::uint32_t> pages = blockPages(index, block);
        for (const std::uint32_t page : pages) {
            ++frame;
            if (frame <= taken) {
                if (page != takenPages[static_cast<std::size_t>(frame - 1)]) return std::nullopt;
            } else if (page == 0) {
                // The writer cleared each block before its first frame there: the list ends here.
                return distinct(std::move(after));
            } else {
                after.push_back(page);
            }
        }
        if (static_cast<std::int64_t>(pages.size()) < (block == 0 ? framesInFirstBlock : framesPerBlock)) break;
    }
    if (frame < taken) return std::nullopt;
    return distinct(std::move(after));
}

} // namespace tarvo
