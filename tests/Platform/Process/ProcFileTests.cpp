#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Process/ProcFile.h"
#include "Support/TemporaryFolder.h"

namespace tarvo {
namespace {

TEST(ProcFile, ReadsAFileWholeAndWhatCannotBeReadAsEmpty) {
    EXPECT_TRUE(ProcFile::text("/proc/self/stat").starts_with(std::to_string(::getpid()) + " ("));

    testing::TemporaryFolder folder;
    const std::string longer(10'000, 'x');
    std::ofstream(folder / "long") << longer;
    EXPECT_EQ(ProcFile::text(folder / "long"), longer);

    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_EQ(ProcFile::text("/proc/" + std::to_string(child) + "/environ"), "");

    // Opened, then failing to read, as the file of a process that ends mid-read does.
    EXPECT_EQ(ProcFile::text(folder.path()), "");
}

} // namespace
} // namespace tarvo
