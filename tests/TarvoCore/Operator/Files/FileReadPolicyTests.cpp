/*
 * Checks FileReadPolicy's path rules case by case. It covers which paths are denied as secrets,
 * which are listable under a home given with or without a trailing slash, and which folder kind a
 * path falls in. It also covers which names count as documents, when sending needs a press and how
 * that sentence reads, and how realPath resolves links. Only the realPath test touches the disk,
 * in a temporary folder; the others work on strings alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Support/TemporaryFolder.h"
#include "TarvoCore/Operator/Files/FileReadPolicy.h"

using tarvo::FileReadPolicy;
using tarvo::MacFileFolder;

namespace {

// Every denial returns this one sentence, so the cases compare the optional against it.
const std::string denied(FileReadPolicy::deniedSentence);
// The trailing slash lets cases append a file name directly.
const std::string cloudDocs = "/Users/ann/Library/Mobile Documents/com~apple~CloudDocs/";

} // namespace

// Matching ignores case (.SSH, .ENV, KDBX). .env.local is denied but .envrc is not, and "ssh"
// inside a file name is not a folder match. The empty path is denied and "/" is not.
TEST(FileReadPolicy, DeniesSecretsByFolderNameAndExtension) {
    struct Case {
        std::string path;
        bool isDenied;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"/Users/ann/.SSH/config", true},
             {"/Users/ann/Projects/Keychains/notes.txt", true},
             {"/Users/ann/.gnupg", true},
             {"/Users/ann/app/.env", true},
             {"/Users/ann/app/.env.local", true},
             {"/Users/ann/app/.ENV", true},
             {"/Users/ann/id_rsa.pub", true},
             {"/Users/ann/ID_ED25519", true},
             {"/Users/ann/Vault.KDBX", true},
             {"/Users/ann/login.keychain-db", true},
             {"", true},
             {"/Users/ann/app/env.txt", false},
             {"/Users/ann/app/.envrc", false},
             {"/Users/ann/Documents/ssh notes.txt", false},
             {"/Users/ann/Documents/a.pdf", false},
             {"/", false},
         }) {
        EXPECT_EQ(FileReadPolicy::denial(c.path), c.isDenied ? std::optional(denied) : std::nullopt) << c.path;
    }
}

// Each case runs against both spellings of home, so the trailing slash must not change the answer.
// A sibling whose name starts with the home name is outside it. Home itself is not listable. Under
// Library only the cloud documents folder is listable. Hidden parts, `..` parts, .app and
// .photoslibrary packages and a .pem key are refused.
TEST(FileReadPolicy, ListsOnlyVisibleFilesUnderHomeOutsideLibraryAndPackages) {
    struct Case {
        std::string path;
        bool listable;
    };
    for (const char* home : {"/Users/ann", "/Users/ann/"}) {
        for (const auto& c : std::initializer_list<Case>{
                 {"/Users/ann/Documents/a.pdf", true},
                 {"/Users/ann/notes.txt", true},
                 {cloudDocs + "a.pdf", true},
                 {"/Users/bob/a.pdf", false},
                 {"/Users/anna/a.pdf", false},
                 {"/Users/ann", false},
                 {"/Users/ann/Library/Preferences/x.plist", false},
                 {"/Users/ann/Library/Mobile Documents/other/a.pdf", false},
                 {"/Users/ann/Documents/.hidden/a.pdf", false},
                 {"/Users/ann/Documents/../.ssh/a.pdf", false},
                 {"/Users/ann/Downloads/Tool.app/Contents/Info.plist", false},
                 {"/Users/ann/Downloads/Tool.app", false},
                 {"/Users/ann/Documents/Photos Library.photoslibrary", false},
                 {"/Users/ann/Documents/key.pem", false},
             }) {
            EXPECT_EQ(FileReadPolicy::isListable(c.path, home), c.listable) << c.path << " under " << home;
        }
    }
}

// A kind is given only below the named folder, and the match is case-sensitive: "documents" and
// the Documents folder itself both give other.
TEST(FileReadPolicy, NamesTheKindOfFolderBelowHome) {
    struct Case {
        std::string path;
        MacFileFolder folder;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"/Users/ann/Documents/a.pdf", MacFileFolder::documents},
             {"/Users/ann/Desktop/x/y.txt", MacFileFolder::desktop},
             {"/Users/ann/Downloads/a.zip", MacFileFolder::downloads},
             {cloudDocs + "a.pdf", MacFileFolder::icloud},
             {"/Users/ann/Documents", MacFileFolder::other},
             {"/Users/ann/documents/a.pdf", MacFileFolder::other},
             {"/Users/ann/Projects/a.pdf", MacFileFolder::other},
             {"/Volumes/Disk/a.pdf", MacFileFolder::other},
         }) {
        EXPECT_EQ(FileReadPolicy::folder(c.path, "/Users/ann"), c.folder) << c.path;
    }
}

// Extensions match without regard to case and .rtfd counts. Only the last extension decides, so
// x.tar.json is a document and x.pdf.zip is not. A name with no dot, or one that is only an
// extension, is not a document.
TEST(FileReadPolicy, ReadsDocumentsOnly) {
    for (const char* path : {"/a/Report.PDF", "/a/notes.md", "/a/Book.rtfd", "/a/page.htm", "/a/x.tar.json"})
        EXPECT_TRUE(FileReadPolicy::isDocument(path)) << path;
    for (const char* path : {"/a/photo.jpg", "/a/archive.zip", "/a/README", "/a/.txt", "/a/pdf", "/a/x.pdf.zip"})
        EXPECT_FALSE(FileReadPolicy::isDocument(path)) << path;
}

// The limit is in decimal bytes: 47,999,999 from downloads goes without a press and 48,000,000
// needs one. Other folders need a press even for 10 bytes.
TEST(FileReadPolicy, SendingWithoutAPressNeedsAUsualFolderAndLessThan48Megabytes) {
    EXPECT_FALSE(FileReadPolicy::needsPressToSend(MacFileFolder::downloads, 47'999'999));
    EXPECT_TRUE(FileReadPolicy::needsPressToSend(MacFileFolder::downloads, 48'000'000));
    EXPECT_FALSE(FileReadPolicy::needsPressToSend(MacFileFolder::icloud, 0));
    EXPECT_TRUE(FileReadPolicy::needsPressToSend(MacFileFolder::other, 10));
}

// Runs of spaces, tabs and line feeds collapse to one space, and the ends are trimmed. Megabytes
// are decimal and round half up: 48,499,999 shows 48 and 48,500,000 shows 49. Names longer than 80
// characters keep 80 and gain an ellipsis. In these cases the size appears only at 48 MB or more.
TEST(FileReadPolicy, SendPressSentenceShortensTheNameAndRoundsMegabytes) {
    const std::string eighty(80, 'a');
    struct Case {
        std::string name;
        MacFileFolder folder;
        std::int64_t bytes;
        std::string sentence;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"Report.pdf", MacFileFolder::documents, 2'000'000, "Bring \u201CReport.pdf\u201D back from your Mac."},
             {"Backup  2024.zip", MacFileFolder::other, 52'400'000,
              "Bring \u201CBackup 2024.zip\u201D back from outside your usual folders, 52 MB."},
             {" \tline\none ", MacFileFolder::desktop, 1, "Bring \u201Cline one\u201D back from your Mac."},
             {"x", MacFileFolder::desktop, 48'000'000, "Bring \u201Cx\u201D back from your Mac, 48 MB."},
             {"x", MacFileFolder::desktop, 48'499'999, "Bring \u201Cx\u201D back from your Mac, 48 MB."},
             {"x", MacFileFolder::desktop, 48'500'000, "Bring \u201Cx\u201D back from your Mac, 49 MB."},
             {eighty, MacFileFolder::documents, 1, "Bring \u201C" + eighty + "\u201D back from your Mac."},
             {eighty + "b", MacFileFolder::documents, 1, "Bring \u201C" + eighty + "\u2026\u201D back from your Mac."},
         }) {
        EXPECT_EQ(FileReadPolicy::sendPressSentence(c.name, c.folder, c.bytes), c.sentence);
    }
}

// A path through the Docs link resolves to Documents, and `..` is resolved too. A path to a
// missing file comes back unchanged even though it passes through the link, and the empty path
// stays empty.
TEST(FileReadPolicy, RealPathResolvesLinksAndKeepsWhatCannotBeResolved) {
    tarvo::testing::TemporaryFolder folder;
    const auto real = std::filesystem::canonical(folder.path());
    std::filesystem::create_directory(real / "Documents");
    std::filesystem::create_directory_symlink(real / "Documents", real / "Docs");
    { std::ofstream(real / "Documents" / "a.txt") << "a"; }

    EXPECT_EQ(FileReadPolicy::realPath((real / "Docs" / "a.txt").string()), (real / "Documents" / "a.txt").string());
    EXPECT_EQ(FileReadPolicy::realPath((real / "Docs" / ".." / "Documents").string()), (real / "Documents").string());
    const std::string gone = (real / "Docs" / "gone.txt").string();
    EXPECT_EQ(FileReadPolicy::realPath(gone), gone);
    EXPECT_EQ(FileReadPolicy::realPath(""), "");
}
