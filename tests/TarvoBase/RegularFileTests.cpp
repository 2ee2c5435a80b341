/*
 * Tests RegularFile::read, which refuses anything that is not a regular file within the given byte
 * limit and gives the reason as the exception text. Also tests RegularFile::keepAside, which
 * renames whatever is at a path to the next free .corrupt-N name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "Support/TemporaryFolder.h"
#include "TarvoBase/RegularFile.h"

namespace fs = std::filesystem;
using tarvo::RegularFile;
using tarvo::testing::TemporaryFolder;

// Each of these would hold the reader for ever, feed it without end or fill its memory.
TEST(RegularFile, ReadsNothingButARegularFileWithinItsLimit) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> plant;
        std::string refusal;
    };
    // The FIFO and the folder are made at the path itself. The /dev/zero case is a link whose
    // refusal names a character device, so the type is judged on what the link leads to.
    const Case cases[] = {
        {"a FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "it is a FIFO, not a regular file"},
        {"a link to /dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
         "it is a character device, not a regular file"},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }, "it is a folder, not a regular file"},
        {"a file of 100 MB",
         [](const fs::path& file) {
             std::ofstream{file};
             // 100 << 20 is 104857600 bytes, far above the 65536-byte limit used below.
             fs::resize_file(file, 100 << 20);
         },
         "it holds more than 65536 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder home;
        const fs::path file = home / "panel-cookies.json";
        c.plant(file);
        try {
            // 64 << 10 is the 65536 bytes named in the expected refusal; a read that returns
            // instead of throwing fails the case.
            RegularFile::read(file, 64 << 10);
            ADD_FAILURE() << "read";
        } catch (const RegularFile::Refused& refused) {
            EXPECT_EQ(std::string(refused.what()), c.refusal);
        }
    }
}

TEST(RegularFile, KeepsAsideWhatIsInAFilesPlaceNeverWhatALinkPointsTo) {
    TemporaryFolder home;
    std::ofstream(home / "notes.txt") << "mine";
    fs::create_symlink(home / "notes.txt", home / "handed-over.jsonl");
    std::ofstream(home / "handed-over.jsonl.corrupt-1") << "earlier";

    // corrupt-1 is taken, so the next free name is corrupt-2. The link itself is renamed, and the
    // file it points to stays where it is.
    EXPECT_EQ(RegularFile::keepAside(home / "handed-over.jsonl"), home / "handed-over.jsonl.corrupt-2");

    EXPECT_FALSE(fs::exists(fs::symlink_status(home / "handed-over.jsonl")));
    EXPECT_TRUE(fs::is_symlink(home / "handed-over.jsonl.corrupt-2"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(home / "notes.txt")));
}
