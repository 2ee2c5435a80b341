#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <sys/stat.h>

#include "CompanionHome.h"
#include "Support/DesktopSessionTest.h"
#include "Support/DesktopSessionWait.h"
#include "Support/RefusingPort.h"
#include "TarvoCore/Panel/PanelDownloads.h"

namespace fs = std::filesystem;
using tarvo::PanelDownloads;
using tarvo::testing::RefusingPort;

namespace {

// What a listing of the home keeps of each entry: whatever a write, a removal, a new mode or a
// new link would change.
using Entry = std::tuple<fs::file_type, std::uintmax_t, mode_t, std::int64_t, std::string>;

std::map<std::string, Entry> listing(const fs::path& home, const std::vector<std::string>& ownFolders) {
    std::map<std::string, Entry> entries;
    auto walk = fs::recursive_directory_iterator(home, fs::directory_options::skip_permission_denied);
    for (auto entry = walk; entry != fs::recursive_directory_iterator(); ++entry) {
        const std::string name = entry->path().lexically_relative(home).string();
        if (std::ranges::any_of(ownFolders, [&](const std::string& own) { return name == own || name.starts_with(own + "/"); })) {
            if (entry->symlink_status().type() == fs::file_type::directory) entry.disable_recursion_pending();
            continue;
        }
        struct stat status {};
        ::lstat(entry->path().c_str(), &status);
        const fs::file_type type = entry->symlink_status().type();
        const std::string target = type == fs::file_type::symlink ? fs::read_symlink(entry->path()).string() : "";
        const std::int64_t modified = std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
        const std::uintmax_t size = type == fs::file_type::directory ? 0 : static_cast<std::uintmax_t>(status.st_size);
        entries[name] = {type, size, status.st_mode & 07777, type == fs::file_type::directory ? 0 : modified, target};
    }
    return entries;
}

#if !defined(__SANITIZE_ADDRESS__)
// The most memory the process has held, in KiB; nothing once it is gone.
std::optional<long> peakKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    }
    return std::nullopt;
}
#endif

// Waits for the program to end after SIGTERM, for at most `within`: false when it lives on.
bool endsAfterSigterm(tarvo::testing::RunningProgram& program, std::chrono::seconds within) {
    program.signal(SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!program.hasEnded()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return program.exitStatus() == 0;
}

// A home with the user's own files in it beside the program's.
struct PlantedHome : tarvo::testing::CompanionHome {
    using CompanionHome::home;
    using CompanionHome::leaveTheDesktopsCachesToTheLeakChecker;
    using CompanionHome::start;
    using CompanionHome::useService;

    PlantedHome() {
        fs::create_directories(home / "outside" / "Documents");
        std::ofstream(home / "outside" / "notes.txt") << "the user's own notes";
        std::ofstream(home / "outside" / "Documents" / "letter.txt") << "dear";
        std::ofstream(home / ".bashrc") << "alias ll='ls -l'\n";
        fs::create_directories(home / "config" / "chromium" / "Default");
        fs::create_directories(home / "config" / "chromium" / "NativeMessagingHosts");
    }

    // What the program may change: its own folders, the desktop's entries and icons it keeps up to
    // date, and the host manifest it puts where the browser looks.
    std::map<std::string, Entry> listing() const {
        return ::listing(home.path(), {"config/tarvo", "data/com.tarvo.companion", "run", ".cache", "data/icons",
                                       "config/chromium/NativeMessagingHosts"});
    }
};

} // namespace

// Whatever another program, or an archive unpacked, puts where the program reads its files: it
// starts, answers, ends at SIGTERM, keeps its memory and changes nothing of the user's.
TEST(PlantedFiles, NoLinkFifoDeviceFolderOrHugeFileWhereTheProgramReadsStallsOrSwellsItOrChangesTheUsersFiles) {
    RefusingPort service;
    const std::vector<std::string> files = {
        "data/com.tarvo.companion/handed-over.jsonl",
        "data/com.tarvo.companion/panel-cookies.json",
        "data/com.tarvo.companion/whatsapp-sent.json",
        "config/chromium/NativeMessagingHosts/com.tarvo.companion.safari.json",
    };
    struct Kind {
        std::string name;
        std::function<void(const fs::path& file, const fs::path& home)> plant;
    };
    const Kind kinds[] = {
        {"a link out of the program's folders",
         [](const fs::path& file, const fs::path& home) { fs::create_symlink(home / "outside" / "notes.txt", file); }},
        {"a FIFO", [](const fs::path& file, const fs::path&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const fs::path& file, const fs::path&) { fs::create_symlink("/dev/zero", file); }},
        {"a folder",
         [](const fs::path& file, const fs::path&) {
             fs::create_directories(file);
             std::ofstream(file / "inside") << "inside";
         }},
        {"a file of 100 MB",
         [](const fs::path& file, const fs::path&) {
             std::ofstream{file};
             fs::resize_file(file, 100 << 20);
         }},
    };
    for (const std::string& file : files) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(file + ", " + kind.name);
            PlantedHome planted;
            planted.useService(service.baseURL(), false);
            kind.plant(planted.home / file, planted.home.path());
            const auto before = planted.listing();

            const auto companion = planted.start({});
            ASSERT_TRUE(companion->waitFor(") started on ", std::chrono::seconds(60))) << companion->output();
            const auto asked = planted.start({"status"});
            EXPECT_EQ(asked->exitStatus(), 0) << asked->output();
#if !defined(__SANITIZE_ADDRESS__)
            // The sanitizers' own bookkeeping would swamp what is measured.
            const std::optional<long> peak = peakKiB(companion->pid());
            ASSERT_TRUE(peak);
            EXPECT_LT(*peak, 96 * 1024) << "KiB at most";
#endif
            EXPECT_TRUE(endsAfterSigterm(*companion, std::chrono::seconds(20))) << companion->output();

            EXPECT_EQ(planted.listing(), before);
            std::ifstream notes(planted.home / "outside" / "notes.txt");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "the user's own notes");
        }
    }
}

// Unpacked from an archive into Downloads, a link of the staging folder's name: the panel the
// user opens on the desktop neither empties nor narrows what it points to.
class PanelOnTheDesktop : public tarvo::testing::DesktopSessionTest, protected PlantedHome {
protected:
    PanelOnTheDesktop() { leaveTheDesktopsCachesToTheLeakChecker(); }

    // The user's own files, apart from what the desktop's libraries and the browser keep in the
    // home, and the fresh staging folder the panel may make.
    std::map<std::string, Entry> usersFiles() const {
        std::map<std::string, Entry> files = listing();
        std::erase_if(files, [](const auto& entry) {
            const std::string& name = entry.first;
            const bool users = name == ".bashrc" || name.starts_with("outside") || name.starts_with("Downloads");
            return !users || name.starts_with("Downloads/.tarvo-downloading-");
        });
        return files;
    }
};

TEST_F(PanelOnTheDesktop, ALinkInTheDownloadsStagingFoldersPlaceIsLeftAlone) {
    RefusingPort service;
    useService(service.baseURL());
    fs::create_directories(home / "Downloads");
    ASSERT_EQ(::chmod(home.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((home / "outside" / "Documents").c_str(), 0750), 0);
    const fs::path link = home / "Downloads" / PanelDownloads::stagingFolderName;
    fs::create_directory_symlink("..", link);
    fs::create_directory_symlink("../outside/Documents", home / "Downloads" / "documents");
    const auto before = usersFiles();

    const auto companion = start({});
    ASSERT_TRUE(companion->waitFor(") started on ", std::chrono::seconds(60))) << companion->output();
    // The panel's browser, and with it its downloads, starts only when the user opens the panel.
    // The menu offers the panel once the stored sign-in is read, which a busy machine finishes
    // after the start line.
    ASSERT_TRUE(tarvo::testing::eventually([&] { return start({"press", "panel"})->exitStatus() == 0; },
                                           std::chrono::seconds(60)))
        << companion->output();
    ASSERT_TRUE(companion->waitFor(link.string() + " is a symbolic link — left it as it is; downloads go to ",
                                   std::chrono::seconds(120)))
        << companion->output();
    EXPECT_TRUE(endsAfterSigterm(*companion, std::chrono::seconds(20))) << companion->output();

    EXPECT_EQ(usersFiles(), before);
    struct stat folder {};
    ASSERT_EQ(::stat(home.path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0755u);
}

// Under a umask of 000 every folder the program makes is still closed to other users' writes.
TEST(PlantedFiles, EveryFolderTheProgramMakesUnderAnOpenUmaskIsWritableByTheUserAlone) {
    RefusingPort service;
    PlantedHome planted;
    // Made by the program this time, not by the test.
    fs::remove_all(planted.home / "run");
    fs::remove_all(planted.home / "data" / "com.tarvo.companion");
    planted.useService(service.baseURL(), false);
    std::map<std::string, Entry> before = ::listing(planted.home.path(), {});
    const mode_t previous = ::umask(0);
    const auto companion = planted.start({});
    ::umask(previous);
    ASSERT_TRUE(companion->waitFor(") started on ", std::chrono::seconds(60))) << companion->output();
    const auto asked = planted.start({"status"});
    EXPECT_EQ(asked->exitStatus(), 0) << asked->output();
    EXPECT_TRUE(endsAfterSigterm(*companion, std::chrono::seconds(20))) << companion->output();

    std::vector<std::string> made;
    auto walk = fs::recursive_directory_iterator(planted.home.path(), fs::directory_options::skip_permission_denied);
    for (auto entry = walk; entry != fs::recursive_directory_iterator(); ++entry) {
        if (entry->is_symlink() || !entry->is_directory()) continue;
        const std::string name = entry->path().lexically_relative(planted.home.path()).string();
        struct stat status {};
        ASSERT_EQ(::lstat(entry->path().c_str(), &status), 0);
        // Nobody else enters a folder of the user's alone, whatever is made inside it.
        if ((status.st_mode & 0077) == 0) entry.disable_recursion_pending();
        if (before.contains(name)) continue;
        made.push_back(name);
        EXPECT_EQ(status.st_mode & 0022, 0u) << name << " is " << std::oct << (status.st_mode & 07777);
    }
    EXPECT_NE(std::ranges::find(made, "data/com.tarvo.companion"), made.end()) << ::testing::PrintToString(made);
    EXPECT_NE(std::ranges::find(made, "data/icons/hicolor/scalable/apps"), made.end()) << ::testing::PrintToString(made);
}
