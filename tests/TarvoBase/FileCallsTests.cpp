/*
 * Checks that `FileCalls::makeFolders` gives each folder it makes exactly the asked mode under any
 * umask, reports whether it made anything, and leaves folders that already exist alone.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include "Support/FileMode.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/FileCalls.h"

namespace fs = std::filesystem;
using tarvo::FileCalls;
using tarvo::testing::modeOf;
using tarvo::testing::TemporaryFolder;

// A umask of 000 would leave a folder made with the default mode open to every user's writes;
// a strict one could take the owner's own bits.
TEST(FileCalls, MakesEachMissingFolderWithItsModeWhateverTheUmask) {
    // No mask, the usual one, and a mask that takes the owner's write bit and all of the group's
    // and others' bits.
    for (const mode_t umask : {0000u, 0022u, 0277u}) {
        SCOPED_TRACE(umask);
        TemporaryFolder home;
        // An unusual mode on the existing home, so the test can tell that a found folder is not
        // changed.
        ASSERT_EQ(::chmod(home.path().c_str(), 0711), 0);
        const mode_t previous = ::umask(umask);
        const bool made = FileCalls::makeFolders(home / ".local" / "share" / "applications", 0755);
        // Nothing is left to make, so the second call answers false.
        const bool again = FileCalls::makeFolders(home / ".local" / "share" / "applications", 0755);
        const bool own = FileCalls::makeFolders(home / ".local" / "share" / "com.tarvo.companion", 0700);
        ::umask(previous);

        EXPECT_TRUE(made);
        EXPECT_FALSE(again);
        EXPECT_TRUE(own);
        EXPECT_EQ(modeOf(home.path()), 0711u) << "a folder found is left alone";
        EXPECT_EQ(modeOf(home / ".local"), 0755u);
        EXPECT_EQ(modeOf(home / ".local" / "share"), 0755u);
        EXPECT_EQ(modeOf(home / ".local" / "share" / "applications"), 0755u);
        EXPECT_EQ(modeOf(home / ".local" / "share" / "com.tarvo.companion"), 0700u);
    }
}
