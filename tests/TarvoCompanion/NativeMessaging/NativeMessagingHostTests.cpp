/*
 * Tests two things: how NativeMessagingHost::install puts a build's manifest into a browser's
 * hosts folder, and how hostsFolders finds the hosts folders of the Chromium browsers a user has.
 * Each test builds a handler file, a manifest beside it and a hosts folder inside a
 * TemporaryFolder. It then calls install again and again, changing the files on disk between
 * calls, and checks each Outcome it reports. The later tests plant links, a fifo, a huge file or a
 * folder where the copy goes, or make the hosts folder itself a link, and check what install
 * replaces, what it refuses and what it leaves untouched.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <system_error>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Support/TemporaryFolder.h"
#include "TarvoBase/PrivateFolder.h"
#include "TarvoCompanion/NativeMessaging/NativeMessagingHost.h"

using tarvo::NativeMessagingHost;
using Outcome = tarvo::NativeMessagingHost::Outcome;

namespace {

// Streams the file's buffer into a string, so the test compares the exact bytes on disk.
std::string contents(const std::filesystem::path& file) {
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

// The manifest a build leaves beside its handler; every copy install makes must equal it byte for
// byte.
const std::string manifest = R"({"name": "com.tarvo.companion.safari", "type": "stdio"})";

} // namespace

// Walks one folder through the outcomes in order: noHandler, then noManifest, written, current,
// and written again once the copy differs.
TEST(NativeMessagingHost, PutsTheBuildsManifestWhereTheBrowserLooksWhenItIsMissingOrDifferent) {
    tarvo::testing::TemporaryFolder folder;
    const auto handler = folder / "build" / "tarvo-safari";
    const auto hosts = folder / "config" / "chromium" / "NativeMessagingHosts";
    const auto copy = hosts / "com.tarvo.companion.safari.json";

    // The handler does not exist yet, so install reports that before it looks for any manifest.
    EXPECT_EQ(NativeMessagingHost::install(handler, hosts), Outcome::noHandler);
    std::filesystem::create_directories(handler.parent_path());
    std::ofstream(handler) << "#!/bin/sh\n";
    EXPECT_EQ(NativeMessagingHost::install(handler, hosts), Outcome::noManifest);
    EXPECT_FALSE(std::filesystem::exists(hosts)) << "nothing is written for a build without an origin";

    // The manifest is looked for beside the handler, under the same file name the copy takes in
    // the hosts folder.
    std::ofstream(handler.parent_path() / "com.tarvo.companion.safari.json") << manifest;
    EXPECT_EQ(NativeMessagingHost::install(handler, hosts), Outcome::written);
    EXPECT_EQ(contents(copy), manifest);
    // The copy's write time is kept so the next check can show that a current copy is not
    // rewritten.
    const auto written = std::filesystem::last_write_time(copy);
    EXPECT_EQ(NativeMessagingHost::install(handler, hosts), Outcome::current);
    EXPECT_EQ(std::filesystem::last_write_time(copy), written);

    // A copy with other contents counts as different and is overwritten with the build's manifest.
    std::ofstream(copy) << R"({"name": "com.tarvo.companion.safari", "path": "/old/place"})";
    EXPECT_EQ(NativeMessagingHost::install(handler, hosts), Outcome::written);
    EXPECT_EQ(contents(copy), manifest);
}

// Only browser folders that exist are listed, Chromium before Brave, and firefox is never listed.
// A configured folder, when given as the first argument, is searched instead of home/.config.
TEST(NativeMessagingHost, EachChromiumBrowserUsedHereHasAHostsFolderUnderTheUsersConfiguration) {
    tarvo::testing::TemporaryFolder home;
    const auto config = home / ".config";
    // Nothing exists under home/.config yet, so there is no browser to list.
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
    // With a configured folder, the chromium and Brave folders under home/.config are no longer
    // listed.
    const auto configured = NativeMessagingHost::hostsFolders(elsewhere.c_str(), home.path().c_str());
    ASSERT_EQ(configured.size(), 1u);
    EXPECT_EQ(configured[0].folder, elsewhere / "google-chrome" / "NativeMessagingHosts");
    // With neither a configured folder nor a home, there is nowhere to look.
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

    // No manifest is beside the handler while a copy sits in the hosts folder, so install deletes
    // the copy; the next call finds nothing to remove and reports noManifest.
    EXPECT_EQ(NativeMessagingHost::install(handler, hosts), Outcome::removed);
    EXPECT_FALSE(std::filesystem::exists(hosts / "com.tarvo.companion.safari.json"));
    EXPECT_EQ(NativeMessagingHost::install(handler, hosts), Outcome::noManifest);
}

// Another program of the user's can put anything where the copy goes: it is replaced, never read
// whole nor waited on, and what a link points to is left as it is.
TEST(NativeMessagingHost, WhatStandsInTheCopysPlaceIsReplacedUnreadAndALinksTargetLeftAlone) {
    tarvo::testing::TemporaryFolder folder;
    const auto handler = folder / "build" / "tarvo-safari";
    const auto hosts = folder / "config" / "chromium" / "NativeMessagingHosts";
    const auto copy = hosts / "com.tarvo.companion.safari.json";
    std::filesystem::create_directories(handler.parent_path());
    std::ofstream(handler) << "#!/bin/sh\n";
    std::ofstream(handler.parent_path() / "com.tarvo.companion.safari.json") << manifest;
    std::ofstream(folder / "notes.txt") << "the user's own notes";
    // The four things planted are a link to the user's notes, a fifo, a link to an endless device
    // and a 100 MiB file (100 << 20 = 104857600 bytes).
    const std::function<void()> planted[] = {
        [&] { std::filesystem::create_symlink(folder / "notes.txt", copy); },
        [&] { ASSERT_EQ(::mkfifo(copy.c_str(), 0600), 0); },
        [&] { std::filesystem::create_symlink("/dev/zero", copy); },
        [&] {
            std::ofstream{copy};
            std::filesystem::resize_file(copy, 100 << 20);
        },
    };
    for (const auto& plant : planted) {
        // Each plant starts from an empty place. The hosts folder is created for the first round,
        // and the copy from the previous round is removed.
        std::filesystem::create_directories(hosts);
        std::filesystem::remove(copy);
        plant();
        EXPECT_EQ(NativeMessagingHost::install(handler, hosts), Outcome::written);
        // symlink_status looks at the copy itself, so a link left in place fails this check even
        // if its target is a regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(copy)));
        EXPECT_EQ(contents(copy), manifest);
    }
    // The notes being unchanged shows the link at the copy's place was replaced, not written
    // through.
    EXPECT_EQ(contents(folder / "notes.txt"), "the user's own notes");

    // A folder in its place is no file to replace: said, and left.
    std::filesystem::remove(copy);
    // The folder has a child, so it cannot be taken for an empty folder; install throws and the
    // folder stays.
    std::filesystem::create_directories(copy / "inside");
    EXPECT_THROW(NativeMessagingHost::install(handler, hosts), std::system_error);
    EXPECT_TRUE(std::filesystem::exists(copy / "inside"));
}

// The hosts folder replaced by a link, by an archive unpacked or another program: the same-named
// file where it points is neither replaced nor taken away, whatever the build writes.
TEST(NativeMessagingHost, AHostsFolderThatIsALinkIsNeverWrittenThrough) {
    // The hosts path is made a directory link to elsewhere, which already holds a file named like
    // the copy.
    tarvo::testing::TemporaryFolder folder;
    const auto handler = folder / "build" / "tarvo-safari";
    const auto hosts = folder / "config" / "chromium" / "NativeMessagingHosts";
    const auto elsewhere = folder / "elsewhere";
    std::filesystem::create_directories(handler.parent_path());
    std::filesystem::create_directories(hosts.parent_path());
    std::filesystem::create_directories(elsewhere);
    std::ofstream(handler) << "#!/bin/sh\n";
    std::ofstream(elsewhere / "com.tarvo.companion.safari.json") << "someone else's";
    std::filesystem::create_directory_symlink(elsewhere, hosts);

    for (const bool withOrigin : {true, false}) {
        SCOPED_TRACE(withOrigin ? "a build that writes the manifest" : "a build that takes it away");
        const auto built = handler.parent_path() / "com.tarvo.companion.safari.json";
        // Writing the manifest drives install toward writing; removing it drives install toward
        // removal. It must refuse both through the link.
        if (withOrigin) std::ofstream(built) << manifest;
        else std::filesystem::remove(built);
        EXPECT_THROW(NativeMessagingHost::install(handler, hosts), tarvo::PrivateFolder::Unsafe);
        EXPECT_EQ(contents(elsewhere / "com.tarvo.companion.safari.json"), "someone else's");
        EXPECT_EQ(std::filesystem::directory_iterator(elsewhere)->path().filename(), "com.tarvo.companion.safari.json");
    }
}
