#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Support/TemporaryFolder.h"
#include "TarvoCompanion/NativeMessaging/NativeMessagingHost.h"

using tarvo::NativeMessagingHost;
using Outcome = tarvo::NativeMessagingHost::Outcome;

namespace {

std::string contents(const std::filesystem::path& file) {
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

const std::string manifest = R"({"name": "com.tarvo.companion.safari", "type": "stdio"})";

} // namespace

TEST(NativeMessagingHost, PutsTheBuildsManifestWhereTheBrowserLooksWhenItIsMissingOrDifferent) {
    tarvo::testing::TemporaryFolder folder;
    const auto handler = folder / "build" / "tarvo-safari";
    const auto hosts = folder / "config" / "chromium" / "NativeMessagingHosts";
    const auto copy = hosts / "com.tarvo.companion.safari.json";

    EXPECT_EQ(NativeMessagingHost::install(handler, hosts), Outcome::noHandler);
    std::filesystem::create_directories(handler.parent_path());
    std::ofstream(handler) << "#!/bin/sh\n";
    EXPECT_EQ(NativeMessagingHost::install(handler, hosts), Outcome::noManifest);
    EXPECT_FALSE(std::filesystem::exists(hosts)) << "nothing is written for a build without an origin";

    std::ofstream(handler.parent_path() / "com.tarvo.companion.safari.json") << manifest;
    EXPECT_EQ(NativeMessagingHost::install(handler, hosts), Outcome::written);
    EXPECT_EQ(contents(copy), manifest);
    const auto written = std::filesystem::last_write_time(copy);
    EXPECT_EQ(NativeMessagingHost::install(handler, hosts), Outcome::current);
    EXPECT_EQ(std::filesystem::last_write_time(copy), written);

    std::ofstream(copy) << R"({"name": "com.tarvo.companion.safari", "path": "/old/place"})";
    EXPECT_EQ(NativeMessagingHost::install(handler, hosts), Outcome::written);
    EXPECT_EQ(contents(copy), manifest);
}

TEST(NativeMessagingHost, EachChromiumBrowserUsedHereHasAHostsFolderUnderTheUsersConfiguration) {
    tarvo::testing::TemporaryFolder home;
    const auto config = home / ".config";
    EXPECT_TRUE(NativeMessagingHost::hostsFolders(nullptr, home.path().c_str()).empty());

    std::filesystem::create_directories(config / "chromium" / "Default");
    std::filesystem::create_directories(config / "BraveSoftware" / "Brave-Browser");
    std::filesystem::create_directories(config / "firefox");
    const auto folders = NativeMessagingHost::hostsFolders(nullptr, home.path().c_str());
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].browser, "Chromium");
    EXPECT_EQ(folders[0].folder, config / "chromium" / "NativeMessagingHosts");
    EXPECT_EQ(folders[1].browser, "Brave");
    EXPECT_EQ(folders[1].folder, config / "BraveSoftware" / "Brave-Browser" / "NativeMessagingHosts");

    const auto elsewhere = home / "elsewhere";
    std::filesystem::create_directories(elsewhere / "google-chrome");
    const auto configured = NativeMessagingHost::hostsFolders(elsewhere.c_str(), home.path().c_str());
    ASSERT_EQ(configured.size(), 1u);
    EXPECT_EQ(configured[0].folder, elsewhere / "google-chrome" / "NativeMessagingHosts");
    EXPECT_TRUE(NativeMessagingHost::hostsFolders(nullptr, nullptr).empty());
}

TEST(NativeMessagingHost, ABuildWithoutAnOriginTakesAwayTheManifestAnEarlierBuildLeft) {
    tarvo::testing::TemporaryFolder folder;
    const auto handler = folder / "build" / "tarvo-safari";
    const auto hosts = folder / "config" / "google-chrome" / "NativeMessagingHosts";
    std::filesystem::create_directories(handler.parent_path());
    std::ofstream(handler) << "#!/bin/sh\n";
    std::filesystem::create_directories(hosts);
    std::ofstream(hosts / "com.tarvo.companion.safari.json") << manifest;

    EXPECT_EQ(NativeMessagingHost::install(handler, hosts), Outcome::removed);
    EXPECT_FALSE(std::filesystem::exists(hosts / "com.tarvo.companion.safari.json"));
    EXPECT_EQ(NativeMessagingHost::install(handler, hosts), Outcome::noManifest);
}
