/*
 * Tests folder listing: which paths count as no folder, how the system's refusals are worded,
 * which entries are listed, and how a folder larger than the visit limit is cut. failureOf calls
 * listedFolder with pattern "*" and limit 10, and returns the thrown sentence, or "listed" if
 * nothing is thrown. relativePaths turns the results into a set of paths relative to the folder,
 * so those checks ignore order. The last test checks order itself against a walk in directory
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "Platform/Files/MacFileOperator.h"
#include "Platform/Files/MacFileOperatorTestSupport.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"

using tarvo::FoundFiles;
using tarvo::MacFileOperator;
using tarvo::OperatorPortFailure;
using tarvo::testing::TemporaryFolder;
using tarvo::testing::touchAt;
using tarvo::testing::writeFile;
namespace fs = std::filesystem;

namespace {

std::string failureOf(const std::string& path, const std::string& home) {
    try {
        MacFileOperator::listedFolder(path, "*", 10, home);
    } catch (const OperatorPortFailure& failure) {
        return failure.sentence;
    }
    return "listed";
}

std::set<std::string> relativePaths(const FoundFiles& found, const fs::path& under) {
    std::set<std::string> paths;
    for (const auto& file : found.files) paths.insert(fs::path(file.path).lexically_relative(under).string());
    return paths;
}

// Binding a Unix socket creates a socket file on disk. Closing the descriptor afterwards leaves
// that file in place.
void makeSocket(const fs::path& path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zero-initialised address supplies the terminating NUL, so the path must be strictly
    // shorter than sun_path.
    ASSERT_LT(path.string().size(), sizeof(address.sun_path));
    std::copy_n(path.c_str(), path.string().size(), address.sun_path);
    EXPECT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(socket);
}

} // namespace

TEST(MacFileOperatorListing, NoFolderThereIsSaidSo) {
    TemporaryFolder home;
    writeFile(home / "file.txt", "x");
    // A path that does not exist and a path that is a plain file both give the no-folder sentence.
    EXPECT_EQ(failureOf((home / "missing").string(), home.path()), MacFileOperator::noFolderSentence);
    EXPECT_EQ(failureOf((home / "file.txt").string(), home.path()), MacFileOperator::noFolderSentence);
}

// File permissions do not bind the superuser; tools/test.sh runs this again as a user without
// any.
TEST(MacFileOperatorListing, AFolderTheSystemRefusesNamesWhatToAllow) {
    if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
    TemporaryFolder home;
    fs::create_directories(home / "Desktop/Inner");
    fs::create_directories(home / "Projects");
    // With no permissions left, opening either folder fails with a permission error.
    fs::permissions(home / "Desktop", fs::perms::none);
    fs::permissions(home / "Projects", fs::perms::none);
    // Desktop's refusal names Desktop under Files & Folders, while the Projects folder gets the
    // Full Disk Access sentence.
    EXPECT_EQ(failureOf((home / "Desktop").string(), home.path()),
              "macOS has not let Tarvo open your Desktop folder, so nothing was read. To allow it: System Settings "
              "\u2192 Privacy & Security \u2192 Files & Folders \u2192 Tarvo \u2192 Desktop.");
    // A folder inside a refused Desktop gets the same sentence as Desktop itself.
    EXPECT_EQ(failureOf((home / "Desktop/Inner").string(), home.path()),
              failureOf((home / "Desktop").string(), home.path()));
    EXPECT_EQ(failureOf((home / "Projects").string(), home.path()),
              "macOS did not let Tarvo open that folder, so nothing was read. To allow it: System Settings \u2192 "
              "Privacy & Security \u2192 Full Disk Access \u2192 Tarvo.");
    // Access is given back so the tree can be removed; a folder with no permissions cannot be
    // entered to delete Inner. Projects is empty, so it can be removed without this.
    fs::permissions(home / "Desktop", fs::perms::owner_all);
}

TEST(MacFileOperatorListing, OnlyTheUsersOwnPlainFilesNearTheTopAreListed) {
    TemporaryFolder home;
    const fs::path folder = home / "Work";
    // Only files up to two folders down are listed, so a/b/c/four.txt is left out. Hidden names,
    // hidden folders, .app bundles and .framework bundles are skipped.
    for (const char* name : {"top.txt", "a/one.txt", "a/b/three.txt", "a/b/c/four.txt", ".hidden.txt",
                             ".secret/inside.txt", "Tool.app/Contents/inside.txt", "Kit.framework/inside.txt"})
        writeFile(folder / name, "x");
    writeFile(home / "Elsewhere/away.txt", "x");
    // A folder link, a file link, a FIFO and a socket all carry .txt names, but none is a plain
    // file, so none is listed.
    fs::create_directory_symlink(home / "Elsewhere", folder / "linked-folder");
    fs::create_symlink(folder / "top.txt", folder / "linked.txt");
    ASSERT_EQ(::mkfifo((folder / "pipe.txt").c_str(), 0600), 0);
    makeSocket(folder / "socket.txt");

    const FoundFiles all = MacFileOperator::listedFolder(folder.string(), "*", 100, home.path());
    EXPECT_EQ(relativePaths(all, folder), (std::set<std::string>{"top.txt", "a/one.txt", "a/b/three.txt"}));
    EXPECT_FALSE(all.truncated);

    // "TOP" finds top.txt, so names match regardless of case. The file's size is 1, the single "x"
    // written.
    const FoundFiles named = MacFileOperator::listedFolder(folder.string(), "TOP", 100, home.path());
    EXPECT_EQ(relativePaths(named, folder), std::set<std::string>{"top.txt"});
    EXPECT_EQ(named.files.at(0).bytes, 1);

    // A limit of 0 still returns one file and marks the listing as truncated.
    const FoundFiles one = MacFileOperator::listedFolder(folder.string(), "*", 0, home.path());
    EXPECT_EQ(one.files.size(), 1u);
    EXPECT_TRUE(one.truncated);
}

TEST(MacFileOperatorListing, AFolderOfManyFilesGivesTheNewestOfTheFirstVisitedAndSaysThereWasMore) {
    TemporaryFolder home;
    const fs::path folder = home / "Many";
    fs::create_directories(folder);
    for (int i = 0; i < 6000; ++i) {
        const fs::path file = folder / ("f" + std::to_string(i) + ".txt");
        writeFile(file, "x");
        // The files are one second apart, so f0 is the oldest and each name's number gives its
        // time.
        touchAt(file, 1'600'000'000 + i);
    }
    // The walk visits in the order the file system gives, as this does.
    std::vector<std::pair<fs::file_time_type, std::string>> visited;
    // Only the first visitLimit entries take part, so the expected result is the newest of those,
    // not the newest of all 6000.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (visited.size() == MacFileOperator::visitLimit) break;
        visited.emplace_back(fs::last_write_time(entry.path()), entry.path().string());
    }
    // Sorting pairs with greater<> puts the newest first. The times are all different, so the path
    // never decides the order.
    std::ranges::sort(visited, std::greater<>());

    tarvo::RunLoop loop;
    MacFileOperator files = tarvo::testing::signedOutOperator(home.path());
    // The asynchronous listFolder runs to completion on the loop, with a limit of 7.
    const FoundFiles found = tarvo::runUntilDone(loop, files.listFolder(folder.string(), "*", 7));
    ASSERT_EQ(found.files.size(), 7u);
    EXPECT_TRUE(found.truncated);
    for (std::size_t i = 0; i < found.files.size(); ++i) EXPECT_EQ(found.files[i].path, visited[i].second);
    // Removing the leading "f" from the name leaves i, so the newest file must be dated
    // 1'600'000'000 + i.
    const int newest = std::stoi(fs::path(visited[0].second).stem().string().substr(1));
    EXPECT_EQ(found.files[0].modifiedAt, std::chrono::system_clock::time_point(std::chrono::seconds(1'600'000'000 + newest)));
}
