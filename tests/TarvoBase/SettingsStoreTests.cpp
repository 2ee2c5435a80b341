/*
 * Tests the settings stores: MemorySettingsStore and FileSettingsStore share the set and object
 * calls of SettingsStore, and the file store keeps its values in settings.json inside its folder.
 * File tests cover reopening and removing keys, and moving corrupt, unreadable, oversized or
 * non-regular files to the next free .corrupt-N name. They also cover saves that fail but keep the
 * value in memory, replacing the file rather than rewriting it, and choosing the default folder
 * from XDG variables. InstallId tests check that an id is made once, returned in lower case, and
 * replaced when the stored value is no valid UUID.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Support/CapturedPlainLog.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/FileSettingsStore.h"
#include "TarvoBase/InstallId.h"
#include "TarvoBase/MemorySettingsStore.h"

using namespace tarvo;
using tarvo::testing::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as text; a file that cannot be opened gives an empty string.
std::string contents(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

// Directory order is unspecified, so the names are sorted before they are compared.
std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(SettingsStore, SettingNothingRemovesTheKey) {
    TemporaryFolder folder;
    MemorySettingsStore memory({{"TarvoKept", Json(1)}});
    FileSettingsStore file(folder.path() / "tarvo");
    // The same steps run against both stores, so the two must agree on how removal works.
    for (SettingsStore* store : std::initializer_list<SettingsStore*>{&memory, &file}) {
        store->set(Json("abc"), "TarvoDeviceId");
        store->set(Json{{"on", true}}, "TarvoSwitches");
        EXPECT_EQ(store->object("TarvoDeviceId"), Json("abc"));
        EXPECT_EQ(store->object("TarvoSwitches"), (Json{{"on", true}}));
        // Both an empty optional and a JSON null remove the key rather than storing a null.
        store->set(std::nullopt, "TarvoDeviceId");
        store->set(Json(nullptr), "TarvoSwitches");
        EXPECT_EQ(store->object("TarvoDeviceId"), std::nullopt);
        EXPECT_EQ(store->object("TarvoSwitches"), std::nullopt);
        // Removing a key that was never set is allowed and must not throw.
        store->set(std::nullopt, "TarvoNeverSet");
    }
    // The loop touched only its own keys, so the key given at construction remains.
    EXPECT_EQ(memory.object("TarvoKept"), Json(1));
}

TEST(FileSettingsStore, SettingsSurviveANewStoreAndLeaveNoTemporaryFiles) {
    TemporaryFolder folder;
    const fs::path settingsFolder = folder.path() / "config" / "tarvo";
    {
        // The config folder and the folder inside it do not exist yet.
        FileSettingsStore store(settingsFolder);
        store.set(Json("device-1"), "TarvoDeviceId");
        store.set(Json::array({"a", "b"}), "TarvoOperatorStops");
        store.set(Json(false), "TarvoGone");
        // TarvoGone is set and then removed, so it must not come back after reopening.
        store.set(std::nullopt, "TarvoGone");
    }
    FileSettingsStore reopened(settingsFolder);
    EXPECT_EQ(reopened.object("TarvoDeviceId"), Json("device-1"));
    EXPECT_EQ(reopened.object("TarvoOperatorStops"), Json::array({"a", "b"}));
    EXPECT_EQ(reopened.object("TarvoGone"), std::nullopt);
    // Only settings.json remains, so no temporary file from a save is left behind.
    EXPECT_EQ(folderEntries(settingsFolder), std::vector<std::string>{"settings.json"});
    // The saved file is readable and writable by its owner only, 0600.
    EXPECT_EQ(fs::status(reopened.file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(FileSettingsStore, ACorruptFileIsKeptAsideAndLogged) {
    // A truncated object, a JSON array where an object is expected, and an empty file each count
    // as corrupt.
    for (const std::string& corrupt : {std::string("{\"TarvoDeviceId\": "), std::string("[1, 2]"), std::string("")}) {
        TemporaryFolder folder;
        writeFile(folder.path() / "settings.json", corrupt);
        // corrupt-1 is taken, so the bad file must go to corrupt-2 and the earlier one stay
        // untouched.
        writeFile(folder.path() / "settings.json.corrupt-1", "an earlier one");
        tarvo::testing::CapturedPlainLog log;

        FileSettingsStore store(folder.path());
        EXPECT_EQ(store.object("TarvoDeviceId"), std::nullopt);
        store.set(Json("fresh"), "TarvoDeviceId");

        EXPECT_EQ(contents(folder.path() / "settings.json.corrupt-2"), corrupt);
        EXPECT_EQ(contents(folder.path() / "settings.json.corrupt-1"), "an earlier one");
        EXPECT_EQ(FileSettingsStore(folder.path()).object("TarvoDeviceId"), Json("fresh"));
        // Exactly one line is logged, and it names where the file was moved.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.lines()[0].starts_with("tarvo: the settings file ")) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find("settings.json.corrupt-2"), std::string::npos) << log.lines()[0];
    }
}

TEST(FileSettingsStore, AnUnreadableFileIsKeptAside) {
    TemporaryFolder folder;
    // A folder with content in the file's place cannot be read, and it is moved aside whole.
    fs::create_directories(folder.path() / "settings.json" / "inside");
    tarvo::testing::CapturedPlainLog log;

    FileSettingsStore store(folder.path());
    store.set(Json("fresh"), "TarvoDeviceId");

    EXPECT_TRUE(fs::is_directory(folder.path() / "settings.json.corrupt-1" / "inside"));
    EXPECT_EQ(FileSettingsStore(folder.path()).object("TarvoDeviceId"), Json("fresh"));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(FileSettingsStore, WhatIsNoRegularFileOrTooLargeIsKeptAsideUnread) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        std::string reason;
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "it is a FIFO, not a regular file"},
        {"a link to /dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
         "it is a character device, not a regular file"},
        {"a file over the limit",
         [](const fs::path& file) { writeFile(file, std::string(FileSettingsStore::readLimit + 1, ' ')); },
         "it holds more than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        c.make(folder.path() / "settings.json");
        tarvo::testing::CapturedPlainLog log;

        FileSettingsStore store(folder.path());
        store.set(Json("fresh"), "TarvoDeviceId");

        // symlink_status finds the moved link to /dev/zero as the link itself, without following
        // it.
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder.path() / "settings.json.corrupt-1")));
        EXPECT_EQ(FileSettingsStore(folder.path()).object("TarvoDeviceId"), Json("fresh"));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("could not be read (" + c.reason + ")"), std::string::npos) << log.lines()[0];
    }
}

TEST(FileSettingsStore, AFileThatCannotBeKeptAsideIsNeverOverwritten) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    TemporaryFolder folder;
    writeFile(folder.path() / "settings.json", "not json");
    // Without write permission on the folder nothing in it can be renamed or created, so the bad
    // file cannot be moved and must stay as it is.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    tarvo::testing::CapturedPlainLog log;

    FileSettingsStore store(folder.path());
    store.set(Json("fresh"), "TarvoDeviceId");
    // The value is kept in memory even though it could not be saved.
    EXPECT_EQ(store.object("TarvoDeviceId"), Json("fresh"));
    // Restoring write permission lets the file be read and the folder's contents be removed
    // afterwards.
    fs::permissions(folder.path(), fs::perms::owner_all);
    EXPECT_EQ(contents(folder.path() / "settings.json"), "not json");
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(FileSettingsStore, AFailedWriteIsLoggedAndTheValueKept) {
    TemporaryFolder folder;
    // A plain file stands where the path needs a folder, so the store's folder cannot be made and
    // the save fails.
    writeFile(folder.path() / "blocker", "a file where the folder should be");
    tarvo::testing::CapturedPlainLog log;
    FileSettingsStore store(folder.path() / "blocker" / "tarvo");
    store.set(Json(1), "TarvoCount");
    EXPECT_EQ(store.object("TarvoCount"), Json(1));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("tarvo: the settings could not be saved to ")) << log.lines()[0];
}

TEST(FileSettingsStore, DefaultFolderFollowsXdg) {
    struct Case {
        const char* xdgConfigHome;
        const char* home;
        std::optional<fs::path> folder;
    };
    // XDG_CONFIG_HOME is used only when set, non-empty and absolute; otherwise HOME/.config is
    // used. A missing or relative HOME gives no folder.
    for (const auto& c : std::initializer_list<Case>{
             {"/x/config", "/home/me", fs::path("/x/config/tarvo")},
             {nullptr, "/home/me", fs::path("/home/me/.config/tarvo")},
             {"", "/home/me", fs::path("/home/me/.config/tarvo")},
             {"relative/config", "/home/me", fs::path("/home/me/.config/tarvo")},
             {nullptr, nullptr, std::nullopt},
             {nullptr, "relative", std::nullopt},
         }) {
        EXPECT_EQ(FileSettingsStore::defaultFolder(c.xdgConfigHome, c.home), c.folder);
    }
}

TEST(InstallId, MadeOnceThenKept) {
    const auto fixed = [] { return *Uuid::parse("123E4567-E89B-42D3-A456-426614174000"); };
    // Calling this generator throws, so each call that succeeds with it proves the stored id was
    // reused.
    const auto unexpected = []() -> Uuid { throw std::logic_error("a stored id must not be replaced"); };

    MemorySettingsStore fresh;
    // The fixed UUID, written in upper case, is returned and stored in lower case.
    EXPECT_EQ(InstallId::current(fresh, fixed), "123e4567-e89b-42d3-a456-426614174000");
    EXPECT_EQ(fresh.object(InstallId::key), Json("123e4567-e89b-42d3-a456-426614174000"));
    EXPECT_EQ(InstallId::current(fresh, unexpected), "123e4567-e89b-42d3-a456-426614174000");

    MemorySettingsStore upper({{"TarvoInstallId", Json("ABCDEF01-2345-6789-ABCD-EF0123456789")}});
    // A valid id stored in upper case is returned lower-cased but left in the store as it was.
    EXPECT_EQ(InstallId::current(upper, unexpected), "abcdef01-2345-6789-abcd-ef0123456789");
    EXPECT_EQ(upper.object(InstallId::key), Json("ABCDEF01-2345-6789-ABCD-EF0123456789"));

    // A number, a UUID with a leading space and other text are no valid ids; each is replaced by a
    // new one, which is written back.
    for (const Json& stored : {Json(42), Json(" 123e4567-e89b-42d3-a456-426614174000"), Json("not a uuid")}) {
        MemorySettingsStore store({{"TarvoInstallId", stored}});
        EXPECT_EQ(InstallId::current(store, fixed), "123e4567-e89b-42d3-a456-426614174000");
        EXPECT_EQ(store.object(InstallId::key), Json("123e4567-e89b-42d3-a456-426614174000"));
    }

    // With no generator given, a new UUID is made. Index 14 is the version digit of the 8-4-4-4-12
    // form, so '4' marks a random UUID.
    const std::string made = InstallId::current(*std::make_unique<MemorySettingsStore>());
    EXPECT_TRUE(Uuid::isWellFormed(made));
    EXPECT_EQ(made[14], '4');
}

// A save goes to a new file that then takes the old one's name, so a save cut short leaves the
// previous settings whole, and another name for the old file still reads the old settings.
TEST(FileSettingsStore, ASaveNeverRewritesTheFileInPlace) {
    TemporaryFolder folder;
    FileSettingsStore store(folder.path());
    store.set(Json("device-1"), "TarvoDeviceId");
    const std::string before = contents(store.file());
    // The hard link shares the current file's content, so a save that rewrote the file in place
    // would change it too.
    fs::create_hard_link(store.file(), folder.path() / "earlier.json");

    // A child whose files may not grow past 64 bytes: its save of a long value fails half-way.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // 64 bytes is far less than the 4096-character value needs, so the child's save cannot
        // finish.
        limit.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The save fails part-way, and the child then ends with _exit so it runs none of the
        // parent's exit handlers or test teardown.
        FileSettingsStore(folder.path()).set(Json(std::string(4096, 'x')), "TarvoDeviceId");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The failed save left the named file as it was and still readable.
    EXPECT_EQ(contents(store.file()), before);
    EXPECT_EQ(FileSettingsStore(folder.path()).object("TarvoDeviceId"), Json("device-1"));

    store.set(Json("device-2"), "TarvoDeviceId");
    // After a successful save the hard link still holds the earlier content, so the save put a new
    // file under the name.
    EXPECT_EQ(contents(folder.path() / "earlier.json"), before);
    EXPECT_EQ(FileSettingsStore(folder.path()).object("TarvoDeviceId"), Json("device-2"));
}
