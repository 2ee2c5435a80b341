/*
 * Tests PanelDownloads, which chooses where a panel download is saved, stages it in a private
 * folder inside Downloads, moves it into place on finish and tells the page each step by script.
 * RecordingSavedFiles takes the platform's SavedFiles role: it reports the downloads folder,
 * answers extension types from a small map, records every mark, open and reveal, and can be told
 * to fail marking. The Downloads fixture joins one PanelDownloads to that object under a temporary
 * home. Its finish helper writes the bytes into the staging folder before calling finish, because
 * finish expects the staged file to exist already. The free-path and event-script tests call
 * static members and need no fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Support/CapturedPlainLog.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/Text.h"
#include "TarvoBase/Uuid.h"
#include "TarvoCore/Panel/PanelDownloads.h"

namespace fs = std::filesystem;
using tarvo::PanelDownloads;
using tarvo::SavedFiles;
using tarvo::testing::CapturedPlainLog;
using tarvo::testing::TemporaryFolder;

namespace {

// Answers every SavedFiles call from public fields and keeps a record of each call, so a test can
// set the folder, the known types and a marking failure beforehand and then inspect marks, opened
// and revealed.
struct RecordingSavedFiles final : SavedFiles {
    fs::path folder;
    // Only these three extensions have a type here, and lookup is an exact, case-sensitive key
    // match. Any other extension, such as pptx, gets nullopt.
    std::map<std::string, std::string> types = {{"md", "text/markdown"}, {"pdf", "application/pdf"},
                                                {"zip", "application/zip"}};
    // When set, markDownloaded returns this message and records nothing.
    std::optional<std::string> markFailure;
    struct Mark {
        fs::path file;
        std::optional<std::string> origin;
        std::optional<std::string> referrer;
    };
    // One entry per successful markDownloaded, in call order.
    std::vector<Mark> marks;
    std::vector<fs::path> opened;
    std::vector<fs::path> revealed;

    fs::path downloadsFolder() const override { return folder; }
    std::optional<std::string> markDownloaded(const fs::path& file, const std::optional<std::string>& origin,
                                              const std::optional<std::string>& referrer) override {
        // The failure returns before recording, so marks never lists a file whose marking failed.
        if (markFailure) return markFailure;
        marks.push_back({file, origin, referrer});
        return std::nullopt;
    }
    std::optional<std::string> typeOfExtension(const std::string& extension) const override {
        const auto found = types.find(extension);
        if (found == types.end()) return std::nullopt;
        return found->second;
    }
    void open(const fs::path& file) override { opened.push_back(file); }
    void reveal(const fs::path& file) override { revealed.push_back(file); }
};

// Creates or truncates the file and writes the bytes. The temporary stream is closed at the end of
// the statement, so the bytes are on disk before the next line runs.
void touch(const fs::path& path, const std::string& bytes = "") { std::ofstream(path) << bytes; }

std::string contents(const fs::path& path) {
    std::ifstream in(path);
    // Reads every character up to end of file into one string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    // The names are sorted because directory iteration order is unspecified, and the tests compare
    // whole vectors.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Builds the exact script the code under test sends, so expectations compare whole strings.
std::string event(const std::string& state, const std::optional<std::string>& reason = std::nullopt) {
    return PanelDownloads::eventScript(state, reason);
}

// Each test gets a fresh temporary home with a Downloads subfolder that is named but not created,
// so any folder found later was made by the code under test.
struct Downloads : ::testing::Test {
    TemporaryFolder home;
    std::shared_ptr<RecordingSavedFiles> files = std::make_shared<RecordingSavedFiles>();
    // Declared after files, so files is already constructed when downloads receives it. Both share
    // the one RecordingSavedFiles, so tests that later change files->folder also change what this
    // PanelDownloads is given.
    PanelDownloads downloads{files};
    std::vector<std::string> told;
    CapturedPlainLog log;

    // Set in the body, after downloads is constructed, so the folder is still empty while the
    // PanelDownloads constructor runs.
    Downloads() { files->folder = home / "Downloads"; }

    // The callback captures this, so it must not be called after the fixture is gone.
    PanelDownloads::Tell tell() {
        return [this](const std::string& script) { told.push_back(script); };
    }
    PanelDownloads::Download download(std::string id, std::string name,
                                      std::string address = "https://tarvo.example/api/attachments/42") {
        // The fields are id, requested address, a 200 response from that same address, the
        // suggested name and the referring page. The default address is an attachment address,
        // which the refusal test shows must not be answered from anywhere else.
        return {std::move(id), address, PanelDownloads::Response{200, address}, std::move(name),
                "https://tarvo.example/app"};
    }
    // Writes `bytes` where the engine would and finishes the download.
    void finish(const std::string& id, const std::string& bytes) {
        // The staged file is named by the download id, the same layout the link test uses when it
        // calls finish itself.
        const fs::path written = downloads.stagingFolder() / id;
        touch(written, bytes);
        downloads.finish(id, written);
    }
};

} // namespace

// Each case starts in an empty folder holding only its taken names. A number goes in before the
// last extension, so archive.tar.gz becomes archive.tar 2.gz. Slashes, colons, tabs, control bytes
// and DEL each become a hyphen. Leading dots and trailing dots and spaces are stripped, and a name
// with nothing left becomes tarvo-download.
TEST(PanelDownloadsFreePath, CleansTheNameAndNumbersItPastTakenFiles) {
    struct Case {
        std::vector<std::string> taken;
        std::string suggested;
        std::string chosen;
    };
    // Rows with NUL bytes pass an explicit length, because the const char* constructor would stop
    // at the first NUL. x.desktop followed by NUL and .pdf keeps only .pdf as its extension.
    const Case cases[] = {
        {{}, "report.pdf", "report.pdf"},
        {{"report.pdf"}, "report.pdf", "report 2.pdf"},
        {{"report.pdf", "report 2.pdf"}, "report.pdf", "report 3.pdf"},
        {{}, "a/b:c.txt", "a-b-c.txt"},
        {{}, std::string("a\0b\nc\x7f.txt", 10), "a-b-c-.txt"},
        {{}, " . .. ", "tarvo-download"},
        {{}, ".env", "env"},
        {{"env"}, "..env. ", "env 2"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar 2.gz"},
        {{"notes"}, "notes", "notes 2"},
        {{}, std::string("x.desktop\0.pdf", 14), "x.desktop-.pdf"},
        {{}, "\xff\xfe.txt", "\xEF\xBF\xBD\xEF\xBF\xBD.txt"},
        {{}, "tab\there.txt", "tab-here.txt"},
    };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        for (const std::string& name : c.taken) touch(folder / name);
        EXPECT_EQ(PanelDownloads::freePath(folder.path(), c.suggested), folder / c.chosen) << c.suggested;
    }
}

// Takes report.pdf and report 2.pdf through report 500.pdf, so every numbered form is in use and
// the next name must fall back to a UUID.
TEST(PanelDownloadsFreePath, GivesAUuidNameOnceFiveHundredAreTaken) {
    TemporaryFolder folder;
    touch(folder / "report.pdf");
    for (int n = 2; n <= 500; ++n) touch(folder / ("report " + std::to_string(n) + ".pdf"));
    const std::string name = PanelDownloads::freePath(folder.path(), "report.pdf").filename().string();
    // The length is 7 for the report- prefix, plus 36 for a hyphenated UUID, plus 4 for .pdf,
    // making 47.
    ASSERT_EQ(name.size(), std::string("report-").size() + 36 + 4) << name;
    EXPECT_TRUE(name.starts_with("report-") && name.ends_with(".pdf")) << name;
    const std::string uuid = name.substr(7, 36);
    // No lowercase a to f may appear, so any hex letters in the UUID are uppercase.
    EXPECT_TRUE(tarvo::Uuid::isWellFormed(uuid) && uuid.find_first_of("abcdef") == std::string::npos) << name;
}

// 148 two-byte é characters plus .pdf make 300 bytes, over the 255-byte name limit, so freePath
// must shorten the stem.
TEST(PanelDownloadsFreePath, CutsALongNameOnWholeCharactersSoThatItsNumberedFormFits) {
    TemporaryFolder folder;
    std::string stem;
    // Each é is two bytes, so a cut on a byte boundary could split a character. The UTF-8 check
    // further down catches such a split.
    for (int i = 0; i < 148; ++i) stem += "é";
    const std::string suggested = stem + ".pdf";
    ASSERT_GT(suggested.size(), 255u);
    const fs::path first = PanelDownloads::freePath(folder.path(), suggested);
    touch(first);
    ASSERT_TRUE(fs::exists(first)) << "the file system took the name";
    // The second call finds the first name taken and puts the number after the already shortened
    // stem, keeping .pdf.
    EXPECT_EQ(PanelDownloads::freePath(folder.path(), suggested), folder / (first.stem().string() + " 2.pdf"));
    // Every numbered form up to 500 must be creatable, so the shortened stem has to leave room for
    // the longest suffix as well as the first.
    for (int n = 2; n <= 500; ++n) {
        const fs::path numbered = folder / (first.stem().string() + " " + std::to_string(n) + ".pdf");
        touch(numbered);
        ASSERT_TRUE(fs::exists(numbered)) << numbered.filename();
    }
    for (const std::string& name : namesIn(folder.path())) {
        EXPECT_LE(name.size(), 255u);
        EXPECT_TRUE(tarvo::Text::isWellFormedUtf8(name)) << name;
        EXPECT_TRUE(name.ends_with(".pdf")) << name;
    }
    // With all 500 forms taken this call falls to the UUID name, which must fit as well.
    const fs::path last = PanelDownloads::freePath(folder.path(), suggested);
    touch(last);
    EXPECT_TRUE(fs::exists(last)) << last.filename();
}

// A 404 status, an attachment answered from another URL, and no response at all are each refused.
// Each refusal sends the page exactly one failed event and logs a line naming the cause.
TEST_F(Downloads, RefusesAnAnswerItMustNotSaveAndTellsThePageWhy) {
    struct Case {
        std::string what;
        PanelDownloads::Download download;
        std::string line;
        std::string reason;
    };
    const std::string signIn = "That file needs the panel to sign in again, so nothing was saved.";
    PanelDownloads::Download notFound = download("a", "x.pdf");
    // response is optional. The status and URL are edited in place, and the unanswered case resets
    // the response entirely.
    notFound.response->status = 404;
    PanelDownloads::Download redirected = download("b", "login.html");
    redirected.response->url = "https://tarvo.example/login?next=/app";
    PanelDownloads::Download unanswered = download("c", "x.pdf");
    unanswered.response.reset();
    const Case cases[] = {
        {"404", notFound, "tarvo: not saving a download the server refused with 404",
         "The server refused that file (404), so nothing was saved."},
        {"redirected", redirected, "tarvo: not saving a download that was redirected away from the file", signIn},
        {"no answer", unanswered, "tarvo: not saving a download that was redirected away from the file", signIn},
    };
    for (const Case& c : cases) {
        told.clear();
        // The download is marked to open first, so the refusal is checked even for a download the
        // page asked to open.
        downloads.openWhenSaved(c.download.id);
        EXPECT_EQ(downloads.decideDestination(c.download, tell()), std::nullopt) << c.what;
        EXPECT_EQ(told, std::vector<std::string>{event("failed", c.reason)}) << c.what;
        EXPECT_EQ(log.lines().back(), c.line) << c.what;
    }
    // No refusal creates the downloads folder.
    EXPECT_FALSE(fs::exists(files->folder));

    // Only an attachment must come from where it was asked: any other address may redirect.
    PanelDownloads::Download elsewhere = download("d", "x.pdf", "https://files.example/x.pdf");
    elsewhere.response->url = "https://cdn.example/x.pdf";
    EXPECT_NE(downloads.decideDestination(elsewhere, tell()), std::nullopt);
}

// A plain file where Downloads should be makes folder creation fail with not_a_directory. The page
// gets that error's system message, and the log names the path.
TEST_F(Downloads, SaysWhyWhenTheDownloadsFolderCannotBeMade) {
    touch(home / "Downloads");
    EXPECT_EQ(downloads.decideDestination(download("a", "x.pdf"), tell()), std::nullopt);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], event("failed", std::make_error_code(std::errc::not_a_directory).message()));
    EXPECT_TRUE(log.lines().back().starts_with("tarvo: cannot use " + (home / "Downloads").string() +
                                               " for a download — "));
}

// Names are reserved when the destination is decided, not when a download finishes. The second
// report.pdf gets report 2.pdf while the first is still running, and finishing them in reverse
// order still puts each file's bytes under its own name.
TEST_F(Downloads, GivesTwoRunningDownloadsOfOneNameTwoFilesAndLosesNeither) {
    const auto first = downloads.decideDestination(download("a", "report.pdf"), tell());
    const auto second = downloads.decideDestination(download("b", "report.pdf"), tell());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename(), "report.pdf");
    EXPECT_EQ(second->filename(), "report 2.pdf");
    finish("b", "second");
    finish("a", "first");
    EXPECT_EQ(contents(*first), "first");
    EXPECT_EQ(contents(*second), "second");
    EXPECT_EQ(namesIn(files->folder), (std::vector<std::string>{"report 2.pdf", "report.pdf"}));
    // Two started events come from the two decisions and two saved events from the two finishes,
    // in that order.
    EXPECT_EQ(told, (std::vector<std::string>{event("started"), event("started"), event("saved"), event("saved")}));
}

TEST_F(Downloads, OpensOnlyAFileMarkedToOpenWhoseTypeOpensDirectlyAndRevealsTheRest) {
    struct Case {
        std::string name;
        bool toOpen;
        bool opened;
        std::optional<std::string> markFailure = std::nullopt;
    };
    // A markdown file marked to open is opened, and the uppercase MD still counts. Unmarked files,
    // zip archives, files whose marking failed and types with no known entry are revealed instead.
    const Case cases[] = {
        {"notes.MD", true, true},
        {"notes.md", false, false},
        {"archive.zip", true, false},
        {"paper.pdf", true, false, "Operation not supported"},
        {"slides.pptx", true, false},
    };
    // Ids run 1, 2, 3 and so on, so each case stages under its own file name.
    int id = 0;
    for (const Case& c : cases) {
        files->opened.clear();
        files->revealed.clear();
        files->markFailure = c.markFailure;
        const std::string name = std::to_string(++id);
        if (c.toOpen) downloads.openWhenSaved(name);
        const auto destination = downloads.decideDestination(download(name, c.name), tell());
        ASSERT_TRUE(destination) << c.name;
        // Cleared after deciding, so only the event sent by finish is compared.
        told.clear();
        finish(name, "bytes");
        EXPECT_EQ(files->opened, c.opened ? std::vector<fs::path>{*destination} : std::vector<fs::path>{}) << c.name;
        EXPECT_EQ(files->revealed, c.opened ? std::vector<fs::path>{} : std::vector<fs::path>{*destination})
            << c.name;
        EXPECT_EQ(told, std::vector<std::string>{event("saved")}) << c.name;
        EXPECT_EQ(contents(*destination), "bytes");
    }
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "tarvo: could not mark paper.pdf as downloaded — Operation not supported"),
              lines.end());
    // The first case marks successfully, so marks[0] carries the download's requested address as
    // origin and its referring page as referrer.
    ASSERT_FALSE(files->marks.empty());
    EXPECT_EQ(files->marks[0].origin, "https://tarvo.example/api/attachments/42");
    EXPECT_EQ(files->marks[0].referrer, "https://tarvo.example/app");
}

TEST_F(Downloads, AFailedDownloadGivesBackItsNameAndTellsThePage) {
    const auto destination = downloads.decideDestination(download("a", "report.pdf"), tell());
    ASSERT_TRUE(destination);
    // Nothing is under the name before the file is whole, so an end mid-download leaves nothing there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(*destination)));
    // No callback is passed here, yet the page still hears the failure through the one given to
    // decideDestination.
    downloads.fail("a", "the network connection was lost");
    // Downloads ends fully empty, the staging folder included.
    EXPECT_EQ(namesIn(files->folder), std::vector<std::string>{});
    EXPECT_EQ(told, (std::vector<std::string>{event("started"), event("failed", "the network connection was lost")}));
    EXPECT_EQ(log.lines().back(), "tarvo: a download failed — the network connection was lost");
    EXPECT_TRUE(files->revealed.empty() && files->opened.empty());

    told.clear();
    // An id that was never decided can still be failed when a callback is passed, and only that
    // one event is sent.
    downloads.fail("b", "could not connect", tell());
    EXPECT_EQ(told, std::vector<std::string>{event("failed", "could not connect")});
}

// Files an earlier run left in the staging folder are deleted, a subfolder there is kept, and the
// file already saved in Downloads is untouched.
TEST_F(Downloads, AnEmptiedStagingFolderKeepsNothingAnEarlierEngineLeftHalfWritten) {
    touch(downloads.stagingFolder() / "8f1c-partial", "half");
    touch(downloads.stagingFolder() / "8f1c-partial.crdownload", "half");
    fs::create_directory(downloads.stagingFolder() / "kept");
    touch(files->folder / "report.pdf", "saved");
    EXPECT_EQ(downloads.emptiedStagingFolder(), files->folder / PanelDownloads::stagingFolderName);
    EXPECT_EQ(namesIn(downloads.stagingFolder()), std::vector<std::string>{"kept"});
    EXPECT_EQ(contents(files->folder / "report.pdf"), "saved");
}

// stagingFolder() creates the folder readable only by its owner. Emptying a folder that ends up
// empty removes it. A later call on the missing folder returns the same path and creates nothing.
TEST_F(Downloads, AStagingFolderLeftEmptyIsRemovedAndAMadeOneIsTheOwnersAlone) {
    const fs::path staging = downloads.stagingFolder();
    EXPECT_EQ(fs::status(staging).permissions(), fs::perms::owner_all);
    touch(staging / "8f1c-partial", "half");
    EXPECT_EQ(downloads.emptiedStagingFolder(), staging);
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_EQ(namesIn(files->folder), std::vector<std::string>{});
    // Until a download begins there is none to empty, and none is made.
    EXPECT_EQ(downloads.emptiedStagingFolder(), staging);
    EXPECT_FALSE(fs::exists(staging));
}

// An archive unpacked into Downloads can hold a link, or a folder, of the staging folder's name.
TEST_F(Downloads, WhatStandsInTheStagingFoldersPlaceIsLeftAsItIsAndDownloadsGoToAFreshOne) {
    struct Case {
        std::string name;
        std::string target;
        std::string line;
    };
    // Each case puts a link to a folder that has files and group or other permissions at the
    // staging folder's path, or puts a plain file there. Emptying must not follow it, delete
    // through it or change the target's permissions, and must pick a fresh sibling folder.
    const Case cases[] = {
        {"a link to the home folder", "..", " is a symbolic link — left it as it is; downloads go to "},
        {"a link to a folder of documents", "../Documents", " is a symbolic link — left it as it is; downloads go to "},
        {"a file", "", " is not a folder — left it as it is; downloads go to "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder root;
        files->folder = root / "Downloads";
        // A new PanelDownloads per case, because the staging folder it settles on is the one its
        // later downloads use.
        PanelDownloads fresh{files};
        fs::create_directories(root / "Documents");
        fs::create_directories(files->folder);
        touch(root / ".bashrc", "alias ll='ls -l'");
        touch(root / "Documents" / "note.txt", "keep me");
        // These permissions are not owner-only, so any permission change made through the link
        // would show in the checks below.
        fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        fs::permissions(root / "Documents", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                fs::perms::others_read | fs::perms::others_exec);
        const fs::path planted = files->folder / PanelDownloads::stagingFolderName;
        if (c.target.empty()) {
            touch(planted, "not a folder");
        } else {
            fs::create_directory_symlink(c.target, planted);
        }

        const fs::path staging = fresh.emptiedStagingFolder();

        EXPECT_NE(staging, planted);
        EXPECT_EQ(staging.parent_path(), files->folder);
        const std::vector<std::string> lines = log.lines();
        EXPECT_NE(std::ranges::find(lines, "tarvo: " + planted.string() + c.line + staging.string()), lines.end());
        EXPECT_EQ(contents(root / ".bashrc"), "alias ll='ls -l'");
        EXPECT_EQ(contents(root / "Documents" / "note.txt"), "keep me");
        EXPECT_EQ(fs::status(root.path()).permissions() & fs::perms::mask,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        EXPECT_EQ(fs::status(root / "Documents").permissions() & fs::perms::mask,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec);
        // The planted entry is still the same kind of entry: a regular file stays a file and a
        // link stays a link.
        EXPECT_EQ(fs::symlink_status(planted).type(),
                  c.target.empty() ? fs::file_type::regular : fs::file_type::symlink);

        // A download goes through the fresh folder, made for the user alone.
        told.clear();
        ASSERT_TRUE(fresh.decideDestination(download("a", "report.pdf"), tell()));
        EXPECT_EQ(fresh.stagingFolder(), staging);
        // symlink_status reads the folder itself rather than anything it might point to.
        EXPECT_EQ(fs::symlink_status(staging).permissions(), fs::perms::owner_all);
        touch(staging / "a", "pdf");
        fresh.finish("a", staging / "a");
        EXPECT_EQ(contents(files->folder / "report.pdf"), "pdf");
    }
}

// The first call settles on the usual staging path but finds nothing to empty. A link to a shared
// folder is then put there, and decideDestination must refuse rather than stage through it.
TEST_F(Downloads, AStagingFolderReplacedByALinkWhileThePanelRunsTakesNoDownload) {
    EXPECT_EQ(downloads.emptiedStagingFolder(), files->folder / PanelDownloads::stagingFolderName);
    fs::create_directories(files->folder);
    const fs::perms shared = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    fs::create_directories(home / "elsewhere");
    fs::permissions(home / "elsewhere", shared);
    fs::create_directory_symlink(home / "elsewhere", files->folder / PanelDownloads::stagingFolderName);

    EXPECT_FALSE(downloads.decideDestination(download("a", "report.pdf"), tell()));

    // The link's target keeps its shared permissions.
    EXPECT_EQ(fs::status(home / "elsewhere").permissions() & fs::perms::mask, shared);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told.front().find("\"failed\"") != std::string::npos) << told.front();
}

TEST_F(Downloads, AHostileNameGivesOneVisibleFileInDownloadsAndOverwritesNothing) {
    // 0xff never occurs in well-formed UTF-8, so these names cannot be kept as given.
    const std::string invalid(10000, '\xff');
    const std::string suggestions[] = {
        std::string("x.desktop\0.pdf", 14),
        invalid + ".bashrc",
        invalid,
        std::string(10000, 'a') + ".pdf",
        "..",
        "../../.bashrc",
        "line\nbreak\t.txt",
        "report.pdf",
    };
    int id = 0;
    for (const std::string& suggested : suggestions) {
        SCOPED_TRACE(id);
        TemporaryFolder home;
        // The same PanelDownloads serves every case, and only the folder it is given changes.
        files->folder = home / "Downloads";
        fs::create_directories(files->folder);
        // These two files hold the plain name and the fallback name, so a choice that overwrote
        // either would show as a changed content.
        touch(files->folder / "report.pdf", "mine");
        touch(files->folder / "tarvo-download", "mine");
        const std::string name = std::to_string(++id);
        const auto destination = downloads.decideDestination(download(name, suggested), tell());
        ASSERT_TRUE(destination);
        // Something takes the chosen name while the download runs.
        touch(*destination, "theirs");
        // finish must not replace the file that appeared in the meantime, so the bytes land under
        // another free name.
        finish(name, "downloaded");

        std::vector<std::string> saved;
        for (const std::string& entry : namesIn(files->folder)) {
            const std::string bytes = contents(files->folder / entry);
            if (bytes == "downloaded") saved.push_back(entry);
            // No entry may start with a dot, so nothing saved ends up hidden.
            EXPECT_FALSE(entry.starts_with(".")) << entry;
        }
        ASSERT_EQ(saved.size(), 1u);
        const std::string& file = saved.front();
        EXPECT_LE(file.size(), 255u);
        EXPECT_TRUE(tarvo::Text::isWellFormedUtf8(file)) << file;
        EXPECT_EQ(std::count_if(file.begin(), file.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                  0)
            << file;
        EXPECT_EQ(contents(files->folder / "report.pdf"), "mine");
        EXPECT_EQ(contents(files->folder / "tarvo-download"), "mine");
        EXPECT_EQ(contents(*destination), "theirs");
        // The four entries are the two prepared files, the intruder and the one saved file, which
        // leaves no room for a leftover staging folder.
        EXPECT_EQ(namesIn(files->folder).size(), 4u);
    }
}

// The state and the optional reason go into the event's detail object as JSON. Double quotes in
// the reason are escaped, while the single quote is passed through unchanged.
TEST(PanelDownloadsEvent, CarriesTheStateAndReasonAsJson) {
    EXPECT_EQ(PanelDownloads::eventScript("started", std::nullopt),
              "window.dispatchEvent(new CustomEvent('tarvo:download', { detail: {\"state\":\"started\"} }))");
    EXPECT_EQ(PanelDownloads::eventScript("failed", "it's \"gone\""),
              "window.dispatchEvent(new CustomEvent('tarvo:download', { detail: "
              "{\"state\":\"failed\",\"reason\":\"it's \\\"gone\\\"\"} }))");
    // A reason that is not well-formed UTF-8 makes the whole script empty instead of sending a
    // partial one.
    EXPECT_EQ(PanelDownloads::eventScript("failed", std::string("\xff")), "");
}
