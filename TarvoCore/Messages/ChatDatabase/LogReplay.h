#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TarvoBase/FileDescriptor.h"

namespace tarvo {

// The committed transactions of a live SQLite "-wal" log, followed frame by frame as SQLite
// follows them when it recovers a log, and written into a database file of one's own: a copy
// of the database file is brought forward by the pages the writer committed and nothing else.
class LogReplay {
public:
    // How far one generation of a log has been taken: the log's header, the frames up to the
    // last commit taken, and the running checksum after it.
    struct Position {
        std::string header;
        std::int64_t frames = 0;
        std::array<std::uint32_t, 2> sums{};
        bool operator==(const Position&) const = default;
    };

    // What stopped a walk past its last whole transaction. `pastTheDatabase`: a commit gave the
    // database more pages than it had before the walk and the frames since could have added.
    enum class Stop { endOfLog, otherGeneration, brokenFrame, pastTheDatabase };

    struct Walk {
        // After the last commit frame that chains on; `from` itself when there is none.
        Position end;
        // The database's size in pages after that commit.
        std::int64_t databasePages = 0;
        // The most pages any commit of the walk gave the database: no frame wrote a page past it
        // that a reader could see.
        std::int64_t mostPages = 0;
        Stop stop = Stop::endOfLog;
        // The salts of the frame that stopped the walk.
        std::string stoppingSalts;
        // The page each frame that chains on wrote, in the log's order, those after `end` last.
        std::vector<std::uint32_t> pages;
        // The bytes of the frames up to `end` as the walk read them, from the first on, as many as
        // it was asked to keep.
        std::string frames;
    };

    // What writing frames did to a database file: the pages written, and the fewest pages a
    // write left the file with.
    struct Writes {
        std::vector<std::uint32_t> pages;
        std::optional<std::int64_t> fewestPages;
    };

    // The start of a log whose first bytes are `header`: nothing when they are no log header.
    static std::optional<Position> start(std::string_view header);

    // How far a walk reads, and what it keeps. `lastCommitted`: the last frame the log's index
    // lists as committed, when it lists this log's; the walk reads no frame past it. `keptBytes`:
    // how many bytes of the frames it read it keeps, for a write of the walk to take instead of
    // reading them again.
    struct Reach {
        std::optional<std::int64_t> lastCommitted = std::nullopt;
        std::int64_t keptBytes = 0;
    };

    // Follows the frames of `log` after `from` as far as they chain on from it, reading those
    // frames and no others, on a database of `databasePages` pages before them. A commit that
    // gives the database more pages than it could have (each page past its end comes in a frame
    // of its own) ends the walk before it: a forged log makes no file of its size.
    static Walk walk(const FileDescriptor& log, const Position& from, std::int64_t databasePages,
                     const Reach& reach);
    static Walk walk(const FileDescriptor& log, const Position& from, std::int64_t databasePages) {
        return walk(log, from, databasePages, Reach{});
    }

    // Writes the pages of the frames from `from` to the end of `walk` into `database`, in the
    // log's order, but for pages past every size the walk's commits gave the database, and gives
    // it the size their last commit gave the database: the frames the walk kept as it read them,
    // the others read again. False when those read again are no longer those the walk followed
    // (the log started over meanwhile): `database` may then hold anything. Adds to `writes` the
    // page of each frame taken, the frames that failed it aside.
    static bool write(const FileDescriptor& log, const Position& from, const Walk& walk,
                      const FileDescriptor& database, Writes& writes);

    // Whether the frame that stopped `walk` is an older log's than `fresh`, the log begun after the
    // one walked: not `fresh`'s own, nor one of its frames whose salts the writer leaves blank until
    // their transaction commits (it does so for the frames after one it wrote over in place).
    static bool stoppedAtAnOlderLog(const Walk& walk, const Position& fresh);

    // Whether the last frame up to `position` is still that log's in `log`: a log begun since has
    // not been written over it.
    static bool holdsItsLastFrame(const FileDescriptor& log, const Position& position);

    // Where the frames of `position`'s log up to it end in the log file.
    static std::int64_t endOffset(const Position& position);
    static std::uint32_t pageSize(const Position& position);
    // Each restart of a log counts one up.
    static std::uint32_t checkpointSequence(const Position& position);
    static std::string_view salts(const Position& position);

private:
    static std::optional<Stop> follow(const Position& from, std::string_view frame, std::array<std::uint32_t, 2>& sums);
};

} // namespace tarvo
