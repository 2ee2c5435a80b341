/*
 * Tests PrivateFolder::make and open on real folders under a temporary home, reading modes back
 * with modeOf and log lines with CapturedPlainLog. make creates missing folders as owner-only, and
 * narrows existing ones that others can enter, logging each narrowing. A symbolic link in the
 * folder's place is neither followed nor changed, and a world-writable sticky folder is left as it
 * is.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Support/CapturedPlainLog.h"
#include "Support/FileMode.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/PrivateFolder.h"

namespace fs = std::filesystem;
using tarvo::PrivateFolder;
using tarvo::testing::CapturedPlainLog;
using tarvo::testing::modeOf;
using tarvo::testing::TemporaryFolder;

namespace {

// Sets the umask for as long as it lives.
struct Umask {
    // umask returns the previous mask, which the destructor restores so later tests see the
    // process's own mask.
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    ~Umask() { ::umask(previous); }
    mode_t previous;
};

} // namespace

TEST(PrivateFolder, MakesEveryMissingFolderForItsOwnerWhateverTheUmask) {
    TemporaryFolder home;
    CapturedPlainLog log;
    {
        // A zero umask would let a plain mkdir give everyone access, so the 0700 results below
        // come from make itself.
        const Umask open(0);
        PrivateFolder::make(home / "data" / "com.tarvo.companion");
        // The second call finds both folders already at 0700 and must neither change nor log
        // anything.
        PrivateFolder::make(home / "data" / "com.tarvo.companion");
    }
    EXPECT_EQ(modeOf(home / "data"), 0700u);
    EXPECT_EQ(modeOf(home / "data" / "com.tarvo.companion"), 0700u);
    EXPECT_TRUE(log.lines().empty());
}

TEST(PrivateFolder, NarrowsAFolderOthersCanEnterAndSaysSo) {
    // Each mode grants group or others at least one bit; 0701, for example, lets others only
    // enter.
    for (const mode_t found : {0755u, 0750u, 0710u, 0770u, 0701u, 0777u}) {
        SCOPED_TRACE(found);
        TemporaryFolder home;
        const fs::path folder = home / "com.tarvo.companion";
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), found), 0);
        CapturedPlainLog log;

        PrivateFolder::make(folder);

        EXPECT_EQ(modeOf(folder), 0700u);
        char mode[8];
        // %04o prints the found mode with a leading zero, so 0755 appears as "0755" in the
        // expected log line.
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(found));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"tarvo: " + folder.string() + " could be entered by other users (" +
                                                        mode + ") — narrowed it to 0700"});
        // Opened to be worked in, it is narrowed the same way.
        ASSERT_EQ(::chmod(folder.c_str(), found), 0);
        EXPECT_TRUE(PrivateFolder::open(folder).isOpen());
        EXPECT_EQ(modeOf(folder), 0700u);
    }
}

TEST(PrivateFolder, ALinkInAFoldersPlaceIsNeitherFollowedNorNarrowed) {
    TemporaryFolder home;
    const fs::path documents = home / "Documents";
    fs::create_directory(documents);
    ASSERT_EQ(::chmod(documents.c_str(), 0755), 0);
    std::ofstream(documents / "note.txt") << "keep me";
    const fs::path folder = home / "com.tarvo.companion";
    fs::create_directory_symlink(documents, folder);
    CapturedPlainLog log;

    PrivateFolder::make(folder);
    // make only logs and leaves the link alone, while open refuses it by throwing, adding no
    // second log line.
    EXPECT_THROW(PrivateFolder::open(folder), PrivateFolder::Unsafe);

    EXPECT_EQ(modeOf(documents), 0755u);
    EXPECT_TRUE(fs::is_symlink(folder));
    EXPECT_TRUE(fs::exists(documents / "note.txt"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"tarvo: " + folder.string() +
                                                    " is a symbolic link — left it as it is"});
}

TEST(PrivateFolder, LeavesASharedStickyFolderAsItIs) {
    TemporaryFolder home;
    const fs::path shared = home / "tmp";
    fs::create_directory(shared);
    // all plus sticky_bit gives 01777, the shape of a shared temporary folder.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    CapturedPlainLog log;

    PrivateFolder::make(shared);

    EXPECT_EQ(modeOf(shared), 01777u);
    EXPECT_TRUE(log.lines().empty());
}
