#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Process/LinuxProcessRunner.h"
#include "Support/DesktopSession.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using tarvo::LinuxProcessRunner;
using tarvo::testing::DesktopSession;

// The accessibility bus a test desktop's session bus starts keeps its socket in the desktop's own
// runtime folder, not in one every test, clone and run of the computer shares (the cache folder,
// where it goes when no runtime folder is named), and the desktop's folders go with it.
TEST(DesktopSessionFolders, TheAccessibilityBusKeepsItsSocketInTheDesktopsOwnRuntimeFolderWhichGoesWithIt) {
    std::string why;
    auto desktop = DesktopSession::start({.windowManager = false}, why);
    if (!desktop) {
        if (DesktopSession::mustRun()) FAIL() << why;
        GTEST_SKIP() << why;
    }
    const char* runtimeNamed = std::getenv("XDG_RUNTIME_DIR");
    const char* cacheNamed = std::getenv("XDG_CACHE_HOME");
    ASSERT_TRUE(runtimeNamed && cacheNamed);
    const fs::path runtime = runtimeNamed;
    const fs::path cache = cacheNamed;
    ASSERT_TRUE(fs::is_directory(runtime) && fs::is_directory(cache));

    const auto answer = LinuxProcessRunner::runAndWait(
        "/usr/bin/dbus-send",
        {"--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"}, 30s);
    ASSERT_EQ(answer.exitCode, 0) << answer.standardError;
    const std::string socketAt = "unix:path=" + (runtime / "at-spi").string() + "/";
    ASSERT_THAT(answer.standardOutput, ::testing::HasSubstr(socketAt));

    desktop.reset();
    EXPECT_FALSE(fs::exists(runtime));
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr);
}
