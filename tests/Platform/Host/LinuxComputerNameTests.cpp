/*
 * Reads the computer's name as the PRETTY_HOSTNAME entry of a machine-info file, with single or
 * double quotes and backslash escapes undone. It falls back to the host name when that entry is
 * empty or absent, or when the file does not exist.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "Platform/Host/LinuxComputerName.h"
#include "Support/TemporaryFolder.h"

namespace fs = std::filesystem;

TEST(LinuxComputerName, PrettyNameFromMachineInfoElseTheHostName) {
    const tarvo::testing::TemporaryFolder folder;
    const fs::path info = folder / "machine-info";
    char host[256] = {};
    // Passing one byte less than the buffer keeps its last byte zero, so the name is ended even if
    // it was cut short.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);

    struct Case {
        const char* contents;
        std::string expected;
    };
    const Case cases[] = {
        {"PRETTY_HOSTNAME=Workbench\n", "Workbench"},
        {"CHASSIS=laptop\nPRETTY_HOSTNAME=\"Ada's \\\"big\\\" laptop\"\n", "Ada's \"big\" laptop"},
        {"PRETTY_HOSTNAME='Single quoted'\n", "Single quoted"},
        {"PRETTY_HOSTNAME=\n", host},
        {"CHASSIS=desktop\n", host},
    };
    for (const auto& c : cases) {
        // Each case overwrites the file and then makes a new reader on it.
        std::ofstream(info) << c.contents;
        EXPECT_EQ(tarvo::LinuxComputerName(info).current(), c.expected) << c.contents;
    }
    EXPECT_EQ(tarvo::LinuxComputerName(folder / "missing").current(), std::string(host));
}
