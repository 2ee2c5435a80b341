#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sqlite3.h>

#include "FuzzCheck.h"
#include "TarvoCore/Messages/ChatDatabase/LogReplay.h"

// The Messages copy's reader of a live "-wal" log, on a small database of 512-byte pages in WAL
// mode. The first byte picks the log:
// - even: a log built from the rest, frame by frame (page, commit size, contents, and now and then
//   a damaged byte), with true checksums, so that the frames chain as a writer's do until one is
//   damaged; the copy brought forward by the replay must be, byte for byte, the database file
//   SQLite itself makes of the same database and log when it checkpoints them;
// - odd: the rest as the log's bytes, whatever they are.
// Either way, a replay never makes the copy larger than the database could have grown to: each
// page past its end comes in a frame of its own.
namespace {

using namespace tarvo;
using fuzz::require;
namespace fs = std::filesystem;

constexpr std::uint32_t pageSize = 512;

struct Database {
    explicit Database(sqlite3* handle) : handle(handle) {}
    ~Database() { sqlite3_close(handle); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    sqlite3* handle;
};

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A database in WAL mode with a table across a few pages, its log checkpointed away.
const std::string& baseDatabase() {
    static const std::string bytes = [] {
        const fs::path file = fuzz::workFolder() / "base.db";
        {
            sqlite3* handle = nullptr;
            require(sqlite3_open(file.c_str(), &handle) == SQLITE_OK);
            const Database database(handle);
            require(sqlite3_exec(handle,
                                 "PRAGMA page_size=512; PRAGMA journal_mode=WAL; CREATE TABLE t(x);"
                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)"
                                 "  INSERT INTO t SELECT printf('%.60c', 'a') FROM n;"
                                 "PRAGMA wal_checkpoint(TRUNCATE);",
                                 nullptr, nullptr, nullptr) == SQLITE_OK);
        }
        std::string read = fileBytes(file);
        fs::remove(file);
        require(!read.empty() && read.size() % pageSize == 0);
        return read;
    }();
    return bytes;
}

std::int64_t basePages() { return static_cast<std::int64_t>(baseDatabase().size() / pageSize); }

void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}

std::uint32_t word(std::string_view bytes, std::size_t at, bool bigEndian) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(bigEndian ? i : 3 - i)]);
        value = (value << 8) | byte;
    }
    return value;
}

// SQLite's log checksum, written here apart from the reader's.
void addSums(std::array<std::uint32_t, 2>& sums, std::string_view bytes, bool bigEndian) {
    for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        sums[0] += word(bytes, at, bigEndian) + sums[1];
        sums[1] += word(bytes, at + 4, bigEndian) + sums[0];
    }
}

// Takes bytes off the front of the input, zeros once it is used up.
class Input {
public:
    explicit Input(std::string_view bytes) : bytes_(bytes) {}
    bool empty() const { return bytes_.empty(); }
    std::uint8_t next() {
        if (bytes_.empty()) return 0;
        const auto byte = static_cast<std::uint8_t>(bytes_.front());
        bytes_.remove_prefix(1);
        return byte;
    }
    std::uint32_t next32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | next();
        return value;
    }

private:
    std::string_view bytes_;
};

std::string builtLog(Input input, std::uint8_t ways) {
    const bool bigEndian = (ways & 2) != 0;
    std::string log(32, '\0');
    putBigEndian(log, 0, 0x377f0682u | (bigEndian ? 1u : 0u));
    putBigEndian(log, 4, 3007000);
    putBigEndian(log, 8, pageSize);
    putBigEndian(log, 12, input.next());
    putBigEndian(log, 16, input.next32());
    putBigEndian(log, 20, input.next32());
    std::array<std::uint32_t, 2> sums{};
    addSums(sums, std::string_view(log).substr(0, 24), bigEndian);
    putBigEndian(log, 24, sums[0]);
    putBigEndian(log, 28, sums[1]);

    const std::int64_t pages = basePages();
    for (std::int64_t number = 1; !input.empty() && number <= 64; ++number) {
        const std::uint8_t page = input.next();
        const std::uint8_t commit = input.next();
        const std::uint8_t fill = input.next();
        const std::uint8_t damage = input.next();
        std::string frame(24 + pageSize, static_cast<char>(fill));
        // Page 1 stays the database's own, so that SQLite always opens it.
        putBigEndian(frame, 0, static_cast<std::uint32_t>(2 + page % (pages + 6)));
        // A commit's size is one the database could have after this many frames.
        const std::uint32_t size = commit % 3 == 0 ? 0 : static_cast<std::uint32_t>(1 + commit % (pages + number + 1));
        putBigEndian(frame, 4, size);
        frame.replace(8, 8, log, 16, 8);
        putBigEndian(frame, 24, static_cast<std::uint32_t>(number));
        addSums(sums, std::string_view(frame).substr(0, 8), bigEndian);
        addSums(sums, std::string_view(frame).substr(24), bigEndian);
        putBigEndian(frame, 16, sums[0]);
        putBigEndian(frame, 20, sums[1]);
        if (damage == 0xff) frame[fill % frame.size()] = static_cast<char>(frame[fill % frame.size()] ^ 1);
        log += frame;
    }
    return log;
}

FileDescriptor opened(const fs::path& file, int flags) {
    FileDescriptor descriptor(::open(file.c_str(), flags | O_CLOEXEC));
    require(descriptor.get() >= 0);
    return descriptor;
}

// The database file SQLite makes of `database` and its log once it has checkpointed them;
// nothing when it would not open them.
std::optional<std::string> checkpointedBySqlite(const fs::path& database) {
    {
        sqlite3* handle = nullptr;
        const int opened = sqlite3_open_v2(database.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
        const Database owned(handle);
        if (opened != SQLITE_OK) return std::nullopt;
        // Writable, so that a header counting more pages than the last commit left does not stop it.
        if (sqlite3_exec(handle, "PRAGMA writable_schema=ON; PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
            return std::nullopt;
        }
        if (sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK) {
            return std::nullopt;
        }
    }
    return fileBytes(database);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string& base = baseDatabase();
    fuzz::clearWorkFolder();
    const bool built = data[0] % 2 == 0;
    const std::string log = built ? builtLog(Input(fuzz::text(data + 1, size - 1)), data[0])
                                  : std::string(fuzz::text(data + 1, size - 1));
    const fs::path live = fuzz::workFolder() / "live.db";
    const fs::path copy = fuzz::workFolder() / "copy.db";
    writeFile(live, base);
    writeFile(fs::path(live).concat("-wal"), log);
    writeFile(copy, base);

    const auto from = LogReplay::start(std::string_view(log).substr(0, std::min<std::size_t>(log.size(), 32)));
    if (!from) return 0;
    LogReplay::Walk walk;
    {
        const FileDescriptor logFile = opened(fs::path(live).concat("-wal"), O_RDONLY);
        const FileDescriptor copyFile = opened(copy, O_RDWR);
        walk = LogReplay::walk(logFile, *from, basePages());
        LogReplay::Writes writes;
        require(LogReplay::write(logFile, *from, walk, copyFile, writes));
    }
    const auto grown = static_cast<std::uintmax_t>((basePages() + walk.end.frames + 1) * LogReplay::pageSize(*from));
    require(fs::file_size(copy) <= std::max<std::uintmax_t>(base.size(), grown));
    if (!built || walk.stop == LogReplay::Stop::pastTheDatabase) return 0;

    const std::optional<std::string> bySqlite = checkpointedBySqlite(live);
    require(bySqlite.has_value());
    require(*bySqlite == fileBytes(copy));
    return 0;
}
