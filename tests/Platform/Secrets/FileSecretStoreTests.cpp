/*
 * Exercises FileSecretStore, which keeps the access and refresh tokens as one JSON object in
 * secrets.json inside the folder it is given. The tests write through one store and read back
 * through new ones, and they check the modes of the file and its folder. They also force each
 * failure: a file others can read, a symbolic link in the file's place, a write cut short by a
 * file-size limit, and records that cannot be read, which must end up under a numbered .corrupt
 * name. Each problem must leave exactly one line in CapturedPlainLog. defaultFolder's choice
 * between XDG_DATA_HOME and HOME is checked on its own.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "Platform/Secrets/FileSecretStore.h"
#include "Support/CapturedPlainLog.h"
#include "Support/FileMode.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/Json.h"

namespace fs = std::filesystem;
using tarvo::FileSecretStore;
using tarvo::Json;
using tarvo::testing::CapturedPlainLog;
using tarvo::testing::modeOf;
using tarvo::testing::TemporaryFolder;

namespace {

// Two complete pairs that differ in both tokens, so a read that mixes them, or that keeps the
// first after the second was written, fails the comparison.
const FileSecretStore::Secrets firstPair{{"accessToken", "access-1"}, {"refreshToken", "refresh-1"}};
const FileSecretStore::Secrets secondPair{{"accessToken", "access-2"}, {"refreshToken", "refresh-2"}};

// Writes without creating folders or choosing a mode, as a file made outside the program would be.
void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Reads the whole file as raw bytes, so the JSON text and the kept-aside records compare exactly.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Asks the store for each token separately and gives a pair only when both are present. A
// half-present record therefore never equals a full pair. Each call is a fresh read, which lets
// the tests show that a warning is logged only once.
std::optional<FileSecretStore::Secrets> pairIn(FileSecretStore& store) {
    const auto accessToken = store.read("accessToken");
    const auto refreshToken = store.read("refreshToken");
    if (!accessToken || !refreshToken) return std::nullopt;
    return FileSecretStore::Secrets{{"accessToken", *accessToken}, {"refreshToken", *refreshToken}};
}


// Entries come in directory order. The tests compare the result only against a single name, so
// order cannot matter, and the check proves no temporary or backup file is left beside
// secrets.json.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// Files may grow no longer than `bytes` while this lives; a longer write fails with EFBIG, as a
// full disk would make it fail, whoever the test runs as.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored before the limit is lowered. Going past RLIMIT_FSIZE otherwise sends that
    // signal, whose default action ends the process, and only with it ignored does the write
    // return an error instead. Only the soft limit changes. The old limits and the old handler are
    // both saved for the destructor.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores the limit before the handler, so the signal stays ignored for as long as the
    // lowered limit is in force.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace

// The store must create the nested folder itself, since home/data was never made. The first read
// before any write finds nothing.
TEST(FileSecretStore, KeepsThePairAsOneOwnerOnlyRecordThatANewStoreReads) {
    TemporaryFolder home;
    const fs::path folder = home / "data" / "com.tarvo.companion";
    FileSecretStore store(folder);
    EXPECT_EQ(pairIn(store), std::nullopt);

    ASSERT_TRUE(store.write(firstPair));
    ASSERT_TRUE(store.write(secondPair));

    // A new store over the same folder must see only the second pair. The file must hold exactly
    // those two keys, be 0600 inside a 0700 folder, and be the folder's only entry.
    FileSecretStore reopened(folder);
    EXPECT_EQ(pairIn(reopened), secondPair);
    EXPECT_EQ(Json::parse(contents(folder / "secrets.json")), Json({{"accessToken", "access-2"}, {"refreshToken", "refresh-2"}}));
    EXPECT_EQ(modeOf(folder / "secrets.json"), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"secrets.json"});

    // Removing both names means a fresh store finds neither token.
    ASSERT_TRUE(reopened.remove({"accessToken", "refreshToken"}));
    EXPECT_EQ(FileSecretStore(folder).read("accessToken"), std::nullopt);
    EXPECT_EQ(FileSecretStore(folder).read("refreshToken"), std::nullopt);
}

TEST(FileSecretStore, ReadsAPairWrittenFromOutsideTheProgram) {
    TemporaryFolder home;
    fs::create_directories(home / "com.tarvo.companion");
    writeFile(home / "com.tarvo.companion" / "secrets.json",
              R"({"accessToken": "eyJ.access", "refreshToken": "r-\u00e9"})");

    FileSecretStore store(home / "com.tarvo.companion");

    EXPECT_EQ(pairIn(store), (FileSecretStore::Secrets{{"accessToken", "eyJ.access"}, {"refreshToken", "r-\xC3\xA9"}}));
}

TEST(FileSecretStore, AFileOthersCanReadIsNarrowedAndALinkIsRefused) {
    TemporaryFolder home;
    const fs::path folder = home / "com.tarvo.companion";
    const fs::path file = folder / "secrets.json";
    fs::create_directories(folder);
    writeFile(file, R"({"accessToken": "a", "refreshToken": "r"})");
    // The file starts at 0644, readable by group and others, which is the mode the log line is
    // expected to quote.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    CapturedPlainLog log;

    // Reading twice proves the narrowing and its log line happen once, not on every read.
    FileSecretStore store(folder);
    EXPECT_EQ(pairIn(store), (FileSecretStore::Secrets{{"accessToken", "a"}, {"refreshToken", "r"}}));
    EXPECT_EQ(pairIn(store), (FileSecretStore::Secrets{{"accessToken", "a"}, {"refreshToken", "r"}}));

    // Only the permission bits are compared; masking with perms::all drops anything else status
    // reports.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"tarvo: the secrets file " + file.string() +
                                                    " could be read by others (0644) — narrowed it to 0600"});

    // A link is never followed, however often it is read.
    fs::rename(file, home / "elsewhere.json");
    // The link's target still holds a valid pair, so an empty read shows the store refuses the
    // link itself. The two reads add one line between them, two lines in all.
    fs::create_symlink(home / "elsewhere.json", file);
    FileSecretStore linked(folder);
    EXPECT_EQ(pairIn(linked), std::nullopt);
    EXPECT_EQ(pairIn(linked), std::nullopt);
    EXPECT_EQ(log.lines().back(), "tarvo: the secrets file " + file.string() + " is a symbolic link — not reading it");
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(FileSecretStore, AFailedWriteKeepsTheOldPairWholeAndIsLogged) {
    TemporaryFolder home;
    FileSecretStore store(home.path());
    ASSERT_TRUE(store.write(firstPair));
    // The log is captured only after the first write, so lines from that write are not counted.
    CapturedPlainLog log;

    {
        // Eight bytes is far below the JSON of any pair, so the write fails partway. The limit
        // ends at the closing brace, before the reads that follow.
        FileSizeLimit limit(8);
        EXPECT_FALSE(store.write(secondPair));
    }

    EXPECT_EQ(pairIn(store), firstPair);
    EXPECT_EQ(namesIn(home.path()), std::vector<std::string>{"secrets.json"}) << "no half-written file is left";
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("tarvo: the secrets could not be saved to " + store.file().string()))
        << log.lines()[0];
    EXPECT_TRUE(log.lines()[0].ends_with("; the ones stored before are kept")) << log.lines()[0];
}

TEST(FileSecretStore, ARecordThatCannotBeReadIsKeptAsideAndLogged) {
    struct Case {
        std::string name;
        std::optional<std::string> text;  // nothing: a folder, or a FIFO, in the file's place
        bool fifo = false;
    };
    // over the limit is readLimit + 1 spaces.
    const Case cases[] = {
        {"not JSON", "{\"accessToken\": \"cut sh"},
        {"not an object", R"(["access-1", "refresh-1"])"},
        {"a token that is not a text", R"({"accessToken": 7, "refreshToken": "refresh-1"})"},
        {"over the limit", std::string(FileSecretStore::readLimit + 1, ' ')},
        {"a folder", std::nullopt},
        {"a FIFO", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder home;
        const fs::path file = home / "secrets.json";
        // An earlier corrupt-1 already exists, so the bad record must go to corrupt-2 while
        // corrupt-1 stays untouched.
        writeFile(home / "secrets.json.corrupt-1", "an earlier one");
        if (c.text) {
            writeFile(file, *c.text);
            // Narrowed to 0600 so a permissions warning cannot add a second log line; the only
            // line must be about the unreadable record.
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        } else if (c.fifo) {
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        } else {
            fs::create_directories(file / "inside");
        }
        FileSecretStore store(home.path());
        CapturedPlainLog log;

        // The read finds nothing, and the write then succeeds even where a folder or FIFO sat in
        // the file's place. Between them they log exactly one line.
        EXPECT_EQ(store.read("refreshToken"), std::nullopt);
        ASSERT_TRUE(store.write(firstPair));

        EXPECT_EQ(pairIn(store), firstPair);
        EXPECT_EQ(contents(home / "secrets.json.corrupt-1"), "an earlier one");
        if (c.text) {
            EXPECT_EQ(contents(home / "secrets.json.corrupt-2"), *c.text);
        } else if (c.fifo) {
            EXPECT_TRUE(fs::is_fifo(home / "secrets.json.corrupt-2"));
        } else {
            EXPECT_TRUE(fs::is_directory(home / "secrets.json.corrupt-2" / "inside"));
        }
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.lines()[0].starts_with("tarvo: the secrets file " + file.string() + " could not be read ("))
            << log.lines()[0];
        EXPECT_NE(log.lines()[0].find("kept it as " + (home / "secrets.json.corrupt-2").string()), std::string::npos)
            << log.lines()[0];
    }
}

// XDG_DATA_HOME is used only when it is an absolute path. An unset, empty or relative value falls
// back to HOME/.local/share, and without an absolute HOME there is no folder. A null pointer means
// the variable is unset, printed as (unset) in the message.
TEST(FileSecretStore, DefaultFolderFollowsXdg) {
    struct Case {
        const char* xdgDataHome;
        const char* home;
        std::optional<fs::path> folder;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"/x/data", "/home/me", fs::path("/x/data/com.tarvo.companion")},
             {nullptr, "/home/me", fs::path("/home/me/.local/share/com.tarvo.companion")},
             {"", "/home/me", fs::path("/home/me/.local/share/com.tarvo.companion")},
             {"relative/data", "/home/me", fs::path("/home/me/.local/share/com.tarvo.companion")},
             {nullptr, nullptr, std::nullopt},
             {nullptr, "relative-home", std::nullopt},
         }) {
        EXPECT_EQ(FileSecretStore::defaultFolder(c.xdgDataHome, c.home), c.folder)
            << (c.xdgDataHome ? c.xdgDataHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}
