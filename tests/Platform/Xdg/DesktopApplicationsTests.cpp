#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Platform/FileWatching/FileStamp.h"
#include "Platform/Xdg/DesktopApplications.h"
#include "Platform/Xdg/DesktopEntry.h"
#include "Support/CapturedPlainLog.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/Clock.h"

namespace tarvo {
namespace {

std::vector<std::string> names(const DesktopApplications& applications) {
    std::vector<std::string> all;
    for (const auto& entry : applications.list()) all.push_back(entry.id + "=" + entry.name);
    return all;
}

void write(const std::filesystem::path& file, const std::string& name) {
    std::ofstream(file, std::ios::trunc) << "[Desktop Entry]\nType=Application\nExec=true\nName=" << name << "\n";
}

// What a listing keeps is given again only while nothing changed: an entry rewritten in place at
// the same size, one added, one made hidden and one removed all show at the next listing, in
// the listing and in its copies.
TEST(DesktopApplications, AListingSeesEveryEntryThatCameWentOrChangedSinceTheLast) {
    testing::TemporaryFolder data;
    const auto folder = data.path() / "applications";
    std::filesystem::create_directories(folder);
    write(folder / "a.desktop", "One");
    const DesktopApplications applications({data.path()});
    const DesktopApplications copy = applications;
    EXPECT_EQ(names(applications), (std::vector<std::string>{"a=One"}));

    write(folder / "a.desktop", "Two");
    EXPECT_EQ(names(applications), (std::vector<std::string>{"a=Two"}));
    write(folder / "b.desktop", "Bee");
    EXPECT_EQ(names(copy), (std::vector<std::string>{"a=Two", "b=Bee"}));
    std::ofstream(folder / "b.desktop", std::ios::app) << "Hidden=true\n";
    EXPECT_EQ(names(applications), (std::vector<std::string>{"a=Two"}));
    std::filesystem::remove(folder / "a.desktop");
    EXPECT_EQ(names(copy), std::vector<std::string>{});
}

// A listing keeps what it read only while every entry's times lie well behind the date of the
// clock it is given: the file system's times move in ticks, and an entry rewritten within the
// tick of its last reading looks unchanged.
TEST(DesktopApplications, OnlyTimesWellBehindTheClocksDateTellOfALaterChange) {
    const FakeClock clock;
    const auto at = [&](std::chrono::milliseconds before) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(clock.date().time_since_epoch() - before);
    };
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        milliseconds modifiedBefore;
        milliseconds changedBefore;
        bool tell;
    };
    for (const Case& c : {
             Case{"both long ago", milliseconds(60'000), milliseconds(60'000), true},
             Case{"both just past the margin", milliseconds(2'001), milliseconds(2'001), true},
             Case{"changed within the margin", milliseconds(60'000), milliseconds(1'999), false},
             Case{"modified within the margin", milliseconds(1'999), milliseconds(60'000), false},
             Case{"at the margin", milliseconds(2'000), milliseconds(2'000), false},
             Case{"after the clock's date", milliseconds(-60'000), milliseconds(-60'000), false},
         }) {
        EXPECT_EQ(tarvo::FileStamp::timesTell(at(c.modifiedBefore), at(c.changedBefore), clock.date()), c.tell)
            << c.name;
    }
}

// Another program of the user's, or an archive unpacked, can put anything in an entry's place:
// the listing and a look-up by id pass it over, without waiting on it or reading it whole.
TEST(DesktopApplications, WhatStandsInAnEntrysPlaceIsPassedOverUnread) {
    testing::TemporaryFolder data;
    const auto folder = data.path() / "applications";
    std::filesystem::create_directories(folder);
    write(folder / "a.desktop", "One");
    ASSERT_EQ(::mkfifo((folder / "fifo.desktop").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder / "zeros.desktop");
    std::filesystem::create_directories(folder / "folder.desktop");
    {
        std::ofstream huge(folder / "huge.desktop");
        huge << "[Desktop Entry]\nType=Application\nExec=true\nName=Huge\n";
    }
    std::filesystem::resize_file(folder / "huge.desktop", 100 << 20);
    const testing::CapturedPlainLog log;
    const DesktopApplications applications({data.path()});

    EXPECT_EQ(names(applications), (std::vector<std::string>{"a=One"}));
    for (const char* id : {"fifo", "zeros", "folder", "huge"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(applications.withId(id).has_value());
    }
    const std::vector<std::string> lines = log.lines();
    EXPECT_NE(std::ranges::find(lines, "tarvo: passed over the application entry " +
                                           (folder / "huge.desktop").string() + " — it holds more than " +
                                           std::to_string(DesktopEntry::readLimit) + " bytes"),
              lines.end());
}

} // namespace
} // namespace tarvo
