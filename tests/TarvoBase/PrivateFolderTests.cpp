#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Support/CapturedPlainLog.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/PrivateFolder.h"

namespace fs = std::filesystem;
using tarvo::PrivateFolder;
using tarvo::testing::CapturedPlainLog;
using tarvo::testing::TemporaryFolder;

namespace {

mode_t modeOf(const fs::path& folder) {
    struct stat status {};
    EXPECT_EQ(::stat(folder.c_str(), &status), 0) << folder;
    return status.st_mode & 07777;
}

// Sets the umask for as long as it lives.
struct Umask {
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    ~Umask() { ::umask(previous); }
    mode_t previous;
};

} // namespace

TEST(PrivateFolder, MakesEveryMissingFolderForItsOwnerWhateverTheUmask) {
    TemporaryFolder home;
    CapturedPlainLog log;
    {
        const Umask open(0);
        PrivateFolder::make(home / "data" / "com.tarvo.companion");
        PrivateFolder::make(home / "data" / "com.tarvo.companion");
    }
    EXPECT_EQ(modeOf(home / "data"), 0700u);
    EXPECT_EQ(modeOf(home / "data" / "com.tarvo.companion"), 0700u);
    EXPECT_TRUE(log.lines().empty());
}

TEST(PrivateFolder, NarrowsAFolderOthersCanEnterAndSaysSo) {
    TemporaryFolder home;
    const fs::path folder = home / "com.tarvo.companion";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    CapturedPlainLog log;

    PrivateFolder::make(folder);

    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"tarvo: " + folder.string() +
                                                    " could be entered by other users (0755) — narrowed it to 0700"});
}

TEST(PrivateFolder, LeavesASharedStickyFolderAsItIs) {
    TemporaryFolder home;
    const fs::path shared = home / "tmp";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    CapturedPlainLog log;

    PrivateFolder::make(shared);

    EXPECT_EQ(modeOf(shared), 01777u);
    EXPECT_TRUE(log.lines().empty());
}
