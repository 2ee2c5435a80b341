#include "TarvoCore/Messages/ChatDatabase/LogReplay.h"

#include <algorithm>
#include <vector>

#include "TarvoBase/FileCalls.h"
#include "TarvoCore/Messages/ChatDatabase/BigEndian.h"

namespace tarvo {
namespace {

constexpr std::size_t headerSize = 32;
constexpr std::size_t frameHeaderSize = 24;
constexpr std::uint32_t magic = 0x377f0682;
constexpr std::uint32_t version = 3007000;
// Frames read at once: a walk holds no more of the log than this in memory, but for the frames it
// was asked to keep.
constexpr std::int64_t framesPerRead = 64;
constexpr std::int64_t firstRead = 2;

std::uint32_t littleEndian(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (std::uint32_t{b[3]} << 24) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[1]} << 8) | b[0];
}

// SQLite's checksum of a log, carried on from `sums` over `bytes` (a multiple of 8 long), in
// the byte order the log's magic number names.
std::array<std::uint32_t, 2> checksum(bool bigEndianWords, std::string_view bytes, std::array<std::uint32_t, 2> sums) {
    const auto word = bigEndianWords ? bigEndian : littleEndian;
    for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        sums[0] += word(bytes.data() + at) + sums[1];
        sums[1] += word(bytes.data() + at + 4) + sums[0];
    }
    return sums;
}

bool isBigEndian(const LogReplay::Position& position) { return (bigEndian(position.header.data()) & 1) == 1; }

std::int64_t frameSize(const LogReplay::Position& position) {
    return static_cast<std::int64_t>(frameHeaderSize + LogReplay::pageSize(position));
}

std::int64_t frameOffset(const LogReplay::Position& position, std::int64_t frame) {
    return static_cast<std::int64_t>(headerSize) + (frame - 1) * frameSize(position);
}

// Frames `first` on, as many of `count` as the log holds whole.
std::string framesAt(const FileDescriptor& log, const LogReplay::Position& position, std::int64_t first,
                     std::int64_t count) {
    std::string bytes(static_cast<std::size_t>(count * frameSize(position)), '\0');
    const std::size_t filled = FileCalls::readAllAt(log.get(), bytes.data(), bytes.size(), frameOffset(position, first));
    bytes.resize(filled - filled % static_cast<std::size_t>(frameSize(position)));
    return bytes;
}

// The most pages a database of `pages` pages can have after `frames` more frames: each page
// past its end is written in a frame of its own, but for the one page SQLite never uses, the
// one holding the byte it locks at 1 GiB.
std::int64_t mostPagesAfter(std::int64_t pages, std::int64_t frames) { return pages + frames + 1; }

} // namespace

std::optional<LogReplay::Position> LogReplay::start(std::string_view header) {
    if (header.size() != headerSize) return std::nullopt;
    Position position{.header = std::string(header), .frames = 0, .sums = {}};
    const std::uint32_t size = pageSize(position);
    if ((bigEndian(header.data()) & ~1u) != magic || bigEndian(header.data() + 4) != version) return std::nullopt;
    if (size < 512 || size > 65536 || (size & (size - 1)) != 0) return std::nullopt;
    position.sums = checksum(isBigEndian(position), header.substr(0, 24), {0, 0});
    if (position.sums[0] != bigEndian(header.data() + 24) || position.sums[1] != bigEndian(header.data() + 28)) {
        return std::nullopt;
    }
    return position;
}

// What stops the chain of `from`'s generation at `frame`: nothing when the frame carries it on
// from `sums`, which it moves on.
std::optional<LogReplay::Stop> LogReplay::follow(const Position& from, std::string_view frame, std::array<std::uint32_t, 2>& sums) {
    if (frame.substr(8, 8) != salts(from)) return Stop::otherGeneration;
    const bool bigEndianWords = isBigEndian(from);
    sums = checksum(bigEndianWords, frame.substr(0, 8), sums);
    sums = checksum(bigEndianWords, frame.substr(frameHeaderSize), sums);
    const bool chains = bigEndian(frame.data()) != 0 && sums[0] == bigEndian(frame.data() + 16) &&
                        sums[1] == bigEndian(frame.data() + 20);
    if (!chains) return Stop::brokenFrame;
    return std::nullopt;
}

LogReplay::Walk LogReplay::walk(const FileDescriptor& log, const Position& from, std::int64_t databasePages,
                                const Reach& reach) {
    Walk walk{.end = from,
              .databasePages = 0,
              .mostPages = 0,
              .stop = Stop::endOfLog,
              .stoppingSalts = {},
              .pages = {},
              .frames = {}};
    const auto size = static_cast<std::size_t>(frameSize(from));
    // Only the frames up to the last commit are written: those after it are let go at the end.
    const auto keepCommitted = [&] {
        walk.frames.resize(std::min(walk.frames.size(), static_cast<std::size_t>(walk.end.frames - from.frames) * size));
    };
    std::array<std::uint32_t, 2> sums = from.sums;
    // A walk often ends after a few frames, where an older log's lie behind: it reads a few at
    // first, and more at a time as the chain goes on; as many as the index lists, where it does.
    const std::optional<std::int64_t> last = reach.lastCommitted;
    std::int64_t count = last ? framesPerRead : firstRead;
    for (std::int64_t next = from.frames + 1;; next += count, count = std::min(2 * count, framesPerRead)) {
        if (last) count = std::min(count, *last - next + 1);
        if (count <= 0) {
            keepCommitted();
            return walk;
        }
        const std::string frames = framesAt(log, from, next, count);
        // Kept from the first frame on, so that a write takes the first ones from here.
        const bool keeping = walk.frames.size() == static_cast<std::size_t>(next - from.frames - 1) * size;
        if (keeping && static_cast<std::int64_t>(walk.frames.size() + frames.size()) <= reach.keptBytes) {
            walk.frames += frames;
        }
        for (std::size_t at = 0; at < frames.size(); at += size) {
            const std::string_view frame = std::string_view(frames).substr(at, size);
            if (const auto stop = follow(from, frame, sums)) {
                walk.stop = *stop;
                walk.stoppingSalts = std::string(frame.substr(8, 8));
                keepCommitted();
                return walk;
            }
            const std::int64_t number = next + static_cast<std::int64_t>(at / size);
            if (const std::uint32_t pages = bigEndian(frame.data() + 4); pages != 0) {
                if (pages > mostPagesAfter(databasePages, number - from.frames)) {
                    walk.stop = Stop::pastTheDatabase;
                    walk.stoppingSalts = std::string(frame.substr(8, 8));
                    keepCommitted();
                    return walk;
                }
                walk.end.frames = number;
                walk.end.sums = sums;
                walk.databasePages = pages;
                walk.mostPages = std::max<std::int64_t>(walk.mostPages, pages);
            }
            walk.pages.push_back(bigEndian(frame.data()));
        }
        if (frames.size() < static_cast<std::size_t>(count) * size) {
            keepCommitted();
            return walk;
        }
    }
}

bool LogReplay::write(const FileDescriptor& log, const Position& from, const Walk& walk,
                      const FileDescriptor& database, Writes& writes) {
    if (walk.end.frames <= from.frames) return true;
    const std::uint32_t page = pageSize(from);
    const auto size = static_cast<std::size_t>(frameSize(from));
    std::array<std::uint32_t, 2> sums = from.sums;
    const auto kept = static_cast<std::int64_t>(walk.frames.size() / size);
    for (std::int64_t next = from.frames + 1; next <= walk.end.frames;) {
        const std::int64_t keptBefore = next - from.frames - 1;
        const bool isKept = keptBefore < kept;
        const std::int64_t count = std::min(isKept ? kept - keptBefore : framesPerRead, walk.end.frames - next + 1);
        const std::string read = isKept ? std::string() : framesAt(log, from, next, count);
        const std::string_view frames =
            isKept ? std::string_view(walk.frames)
                         .substr(static_cast<std::size_t>(keptBefore) * size, static_cast<std::size_t>(count) * size)
                   : std::string_view(read);
        next += count;
        if (frames.size() != static_cast<std::size_t>(count) * size) return false;
        for (std::size_t at = 0; at < frames.size(); at += size) {
            const std::string_view frame = std::string_view(frames).substr(at, size);
            if (follow(from, frame, sums)) return false;
            const std::uint32_t number = bigEndian(frame.data());
            writes.pages.push_back(number);
            // No reader sees such a page: the last commit's size cuts it off.
            if (number > walk.mostPages) continue;
            FileCalls::writeAllAt(database.get(), frame.substr(frameHeaderSize), (number - 1) * std::int64_t{page});
        }
    }
    if (sums != walk.end.sums) return false;
    FileCalls::truncate(database.get(), walk.databasePages * page);
    writes.fewestPages = std::min(writes.fewestPages.value_or(walk.databasePages), walk.databasePages);
    return true;
}

bool LogReplay::stoppedAtAnOlderLog(const Walk& walk, const Position& fresh) {
    return walk.stop == Stop::otherGeneration && walk.stoppingSalts != salts(fresh) &&
           walk.stoppingSalts != std::string(8, '\0');
}

bool LogReplay::holdsItsLastFrame(const FileDescriptor& log, const Position& position) {
    if (position.frames == 0) return true;
    std::string salts(8, '\0');
    return FileCalls::readAt(log.get(), salts.data(), salts.size(), frameOffset(position, position.frames) + 8) ==
               salts.size() &&
           salts == LogReplay::salts(position);
}

std::int64_t LogReplay::endOffset(const Position& position) { return frameOffset(position, position.frames + 1); }

std::uint32_t LogReplay::pageSize(const Position& position) { return bigEndian(position.header.data() + 8); }

std::uint32_t LogReplay::checkpointSequence(const Position& position) {
    return bigEndian(position.header.data() + 12);
}

std::string_view LogReplay::salts(const Position& position) { return std::string_view(position.header).substr(16, 8); }

} // namespace tarvo
