#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Chromium/DesktopBrowserLocator.h"
#include "Platform/Process/LinuxProcessRunner.h"
#include "Support/CapturedPlainLog.h"
#include "Support/StandInProgram.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/AtomicFile.h"
#include "TarvoBase/FileDescriptor.h"

using tarvo::AtomicFile;
using tarvo::DesktopBrowserLocator;
using tarvo::FileDescriptor;
using tarvo::testing::TemporaryFolder;
using tarvo::testing::writeStandIn;

namespace fs = std::filesystem;

TEST(DesktopBrowserLocator, FindsBrowsersByTheirEntriesAsksXdgSettingsAndStartsTheEntrysProgram) {
    TemporaryFolder folder;
    fs::create_directories(folder / "bin");
    fs::create_directories(folder / "own" / "applications");
    fs::create_directories(folder / "system" / "applications");
    const std::string fifo = (folder / "report").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening the FIFO non-blocking for reading returns before any writer has opened it, so the
    // poll below does all the waiting.
    const FileDescriptor report(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const std::string chrome = writeStandIn(folder / "bin" / "google chrome", "printf '%s|' \"$@\" > " + fifo);
    // Answers only the exact default-web-browser query; any other arguments print nothing.
    writeStandIn(folder / "bin" / "xdg-settings",
                 "[ \"$*\" = 'get default-web-browser' ] && echo microsoft-edge.desktop");
    // Exec quotes the program path because of its space; the final check expects %U replaced by
    // the one address opened.
    AtomicFile::write(folder / "system" / "applications" / "google-chrome.desktop",
                      "[Desktop Entry]\nName=Google Chrome\nExec=\"" + chrome + "\" --new-window %U\n");
    // The own folder is searched before the system one; the last argument is true here, while the
    // no-display test passes false and expects open to refuse.
    DesktopBrowserLocator browsers({folder / "own", folder / "system"}, "relative:" + (folder / "bin").string(),
                                   std::make_shared<tarvo::LinuxProcessRunner>(), true);

    const auto location = browsers.applicationLocation("com.google.Chrome");
    ASSERT_EQ(location, (folder / "system" / "applications" / "google-chrome.desktop").string());
    EXPECT_EQ(browsers.applicationLocation("com.microsoft.edgemac"), std::nullopt);
    EXPECT_EQ(browsers.applicationLocation("company.thebrowser.Browser"), std::nullopt);
    // This entry is written after the locator was made yet is still found, so entries are looked
    // up when asked, not only at construction.
    AtomicFile::write(folder / "own" / "applications" / "chromium.desktop",
                      "[Desktop Entry]\nName=Chromium\nExec=chromium %U\n");
    EXPECT_EQ(browsers.applicationLocation("org.chromium.Chromium"),
              (folder / "own" / "applications" / "chromium.desktop").string());
    EXPECT_EQ(browsers.defaultBrowser(), "com.microsoft.edgemac");

    const tarvo::testing::CapturedPlainLog log;
    // The $(b) in the address must reach the browser exactly as written, as the check on the FIFO
    // report expects.
    browsers.open("https://tarvo.app/app/settings/extension/connect?a=$(b)", *location);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"tarvo: opened https://tarvo.app/app/settings/extension/connect?a=$(b) "
                                                    "in Google Chrome"});

    pollfd waiting{report.get(), POLLIN, 0};
    // Waits up to 60000 ms; a result of 1 means the one descriptor became readable.
    ASSERT_EQ(::poll(&waiting, 1, 60000), 1);
    std::string line(512, '\0');
    // A failed read returns -1, which max turns into an empty line instead of a huge size.
    line.resize(static_cast<std::size_t>(std::max<ssize_t>(::read(report.get(), line.data(), line.size()), 0)));
    EXPECT_EQ(line, "--new-window|https://tarvo.app/app/settings/extension/connect?a=$(b)|");
}

TEST(DesktopBrowserLocator, WithoutXdgSettingsTheDefaultIsUnknown) {
    TemporaryFolder folder;
    // The only folder given holds no xdg-settings, so there is nothing to ask for the default.
    DesktopBrowserLocator browsers({folder.path()}, folder.path().string(),
                                   std::make_shared<tarvo::LinuxProcessRunner>(), true);
    EXPECT_EQ(browsers.defaultBrowser(), std::nullopt);
}

TEST(DesktopBrowserLocator, WithoutADisplayNoBrowserWindowIsStartedAndTheFailureSaysWhy) {
    TemporaryFolder folder;
    const fs::path started = folder / "started";
    const std::string browser = writeStandIn(folder / "chromium", "touch '" + started.string() + "'");
    fs::create_directories(folder / "applications");
    AtomicFile::write(folder / "applications" / "chromium.desktop",
                      "[Desktop Entry]\nName=Chromium\nExec=" + browser + " %U\n");
    DesktopBrowserLocator browsers({folder.path()}, folder.path().string(),
                                   std::make_shared<tarvo::LinuxProcessRunner>(), false);
    try {
        browsers.open("https://tarvo.app/", (folder / "applications" / "chromium.desktop").string());
        FAIL() << "a browser was started without a display";
    } catch (const std::runtime_error& refused) {
        EXPECT_STREQ(refused.what(), "there is no display to show Chromium on, so it was not started");
    }
    EXPECT_FALSE(fs::exists(started));
}
