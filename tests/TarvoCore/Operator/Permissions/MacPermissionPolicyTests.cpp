/*
 * Checks, case by case, how the Mac permission policy shows a file's folder relative to home. It
 * also covers which folder names are well formed, which grants cover a folder, when file reads and
 * app acts stop for a question, how questions are worded, how placeholders are filled and when a
 * large send always asks. Each table is a vector of structs looped over with EXPECT_EQ, so a
 * failing row names its own input in the streamed message while the other rows still run. Only
 * static functions are called, so no state carries from one case to the next.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TarvoCore/Operator/Permissions/MacPermissionPolicy.h"
#include "TarvoCore/Operator/Permissions/MacPermissionWords.h"
#include "TarvoCore/Operator/Values/RelativeFolderName.h"

using tarvo::MacPermissionAsk;
using tarvo::MacPermissionMode;
using tarvo::MacPermissionPolicy;
using tarvo::MacPermissionWords;
using tarvo::MacPermit;
using tarvo::isShownFolderName;
using Hold = MacPermissionPolicy::Hold;

namespace {

// Files below this path are shown under the name "iCloud Drive"; the cases below add text to it
// both with a separator and without one.
const std::string cloudDocs = "/Users/a/Library/Mobile Documents/com~apple~CloudDocs";

} // namespace

TEST(MacPermissionPolicy, ShowsTheFolderOfAFileRelativeToHome) {
    struct Case {
        std::string path;
        std::string home;
        // Absent means the file cannot be shown as being in a folder under home; an empty string
        // means the file sits in home itself.
        std::optional<std::string> dir;
    };
    // A trailing slash on home changes nothing, and home must end at a separator, so
    // "/Users/ab/x.pdf" is not under "/Users/a". Home itself has no folder to show. The cloud path
    // maps to "iCloud Drive" only when a separator follows it, so "CloudDocsExtra" stays a plain
    // Library path. A real folder named "iCloud Drive" in home is refused, which keeps the shown
    // name from pointing at two places; "iCloud Drives" is an ordinary name.
    for (const Case& c : std::vector<Case>{
             {"/Users/a/Documents/x.pdf", "/Users/a", "Documents"},
             {"/Users/a/Documents/x.pdf", "/Users/a/", "Documents"},
             {"/Users/a/Documents/Work/2024/x.pdf", "/Users/a", "Documents/Work/2024"},
             {"/Users/a/x.pdf", "/Users/a", ""},
             {"/Users/ab/x.pdf", "/Users/a", std::nullopt},
             {"/Users/a", "/Users/a", std::nullopt},
             {"/tmp/x.pdf", "/Users/a", std::nullopt},
             {cloudDocs + "/Notes/n.txt", "/Users/a", "iCloud Drive/Notes"},
             {cloudDocs + "/n.txt", "/Users/a", "iCloud Drive"},
             {cloudDocs + "Extra/n.txt", "/Users/a", "Library/Mobile Documents/com~apple~CloudDocsExtra"},
             {"/Users/a/iCloud Drive/n.txt", "/Users/a", std::nullopt},
             {"/Users/a/iCloud Drive/Notes/n.txt", "/Users/a", std::nullopt},
             {"/Users/a/iCloud Drives/n.txt", "/Users/a", "iCloud Drives"},
         }) {
        EXPECT_EQ(MacPermissionPolicy::displayDir(c.path, c.home), c.dir) << c.path << " in " << c.home;
    }
}

TEST(MacPermissionPolicy, KnowsWellFormedFoldersAndWhatAGrantCovers) {
    struct Valid {
        std::string dir;
        bool valid;
    };
    // An empty name stands for home itself and is valid, and 1024 bytes is the longest name
    // allowed. Leading, trailing or doubled slashes, "." and ".." segments, and control characters
    // (tab, 0x7F, an embedded NUL) all fail, while a leading tilde is just a character. The NUL
    // row passes an explicit length so the string keeps the bytes after the NUL.
    for (const Valid& c : std::vector<Valid>{
             {"", true},
             {"Documents/Work", true},
             {"iCloud Drive/Notes", true},
             {std::string(1024, 'd'), true},
             {std::string(1025, 'd'), false},
             {"/Documents", false},
             {"Documents/", false},
             {"Documents//Work", false},
             {"Documents/./Work", false},
             {"../x", false},
             {"Documents/..", false},
             {"Docu\tments", false},
             {"Docu\x7Fments", false},
             {std::string("Docu\0ments", 10), false},
             {"~/Documents", true},
         }) {
        // Only the first 40 characters go into the failure message, so the 1024- and 1025-byte
        // rows stay readable.
        EXPECT_EQ(isShownFolderName(c.dir), c.valid) << c.dir.substr(0, 40);
    }

    struct Cover {
        std::string granted;
        std::string folder;
        bool covers;
    };
    // A grant covers its own folder, or a folder beneath it that starts at a separator, so
    // "Documents/Work" does not cover "Documents/Workshop". An empty grant covers nothing, and no
    // grant covers the empty folder. A malformed grant such as "Documents/" or one with ".."
    // covers nothing, even where a plain text prefix would match.
    for (const Cover& c : std::vector<Cover>{
             {"Documents", "Documents", true},
             {"Documents", "Documents/Work", true},
             {"Documents/Work", "Documents", false},
             {"Documents/Work", "Documents/Workshop", false},
             {"Documents/Work", "Desktop/Work", false},
             {"", "Documents", false},
             {"", "", false},
             {"Documents", "", false},
             {"Documents/", "Documents/Work", false},
             {"Documents/..", "Documents/../Secrets", false},
         }) {
        EXPECT_EQ(MacPermissionPolicy::covers(c.granted, c.folder), c.covers) << c.granted << " / " << c.folder;
    }
}

TEST(MacPermissionPolicy, FileReadsHoldOnlyInAskModeOutsideGrantedFolders) {
    const std::string home = "/Users/a";
    const std::vector<std::string> documents{"Documents"};
    // A folder hold names the folder shown by displayDir and offers a folder grant.
    const Hold desktop{"Let Tarvo read Desktop?", MacPermissionAsk::folder};
    // With no ask kind, the hold names the file itself in curly quotes and offers nothing to grant
    // for later.
    const Hold homeFile{"Let Tarvo read \u201Ca.txt\u201D in your home folder?", std::nullopt};
    struct Case {
        MacPermissionMode mode;
        std::vector<std::string> folders;
        std::string path;
        std::optional<Hold> hold;
    };
    // Only ask mode holds reads. There, a read passes when some granted folder covers the file's
    // shown folder. "Documents" does not cover "Documentsx", a narrower grant does not cover its
    // parent, and malformed grants such as "" and "Desktop/" are skipped. A grant of "iCloud
    // Drive" covers files under the mapped cloud path. Files whose folder is home itself or cannot
    // be shown get the per-file hold: directly in home, outside home, through a doubled slash, or
    // under a literal "iCloud Drive" folder.
    for (const Case& c : std::vector<Case>{
             {MacPermissionMode::ask, documents, "/Users/a/Documents/Work/x.pdf", std::nullopt},
             {MacPermissionMode::ask, documents, "/Users/a/Documents/x.pdf", std::nullopt},
             {MacPermissionMode::ask, documents, "/Users/a/Desktop/x.pdf", desktop},
             {MacPermissionMode::ask, documents, "/Users/a/Documentsx/x.pdf",
              Hold{"Let Tarvo read Documentsx?", MacPermissionAsk::folder}},
             {MacPermissionMode::ask, {"Documents/Work"}, "/Users/a/Documents/x.pdf",
              Hold{"Let Tarvo read Documents?", MacPermissionAsk::folder}},
             {MacPermissionMode::ask, {}, "/Users/a/Desktop/x.pdf", desktop},
             {MacPermissionMode::ask, {"", "Desktop/"}, "/Users/a/Desktop/x.pdf", desktop},
             {MacPermissionMode::ask, {"iCloud Drive"}, cloudDocs + "/Notes/n.txt", std::nullopt},
             {MacPermissionMode::ask, documents, "/Users/a/a.txt", homeFile},
             {MacPermissionMode::ask, documents, "/Volumes/Disk/a.txt", homeFile},
             {MacPermissionMode::ask, documents, "/Users/a/Documents//a.txt", homeFile},
             {MacPermissionMode::ask, documents, "/Users/a/iCloud Drive/a.txt", homeFile},
             {MacPermissionMode::autoRead, {}, "/Users/a/Desktop/x.pdf", std::nullopt},
             {MacPermissionMode::autoRead, {}, "/Users/a/a.txt", std::nullopt},
             {MacPermissionMode::auto_, {}, "/Users/a/Desktop/x.pdf", std::nullopt},
             {MacPermissionMode::auto_, {}, "/Volumes/Disk/a.txt", std::nullopt},
         }) {
        // Only the mode and the folder grants vary here; the app grants are left empty.
        EXPECT_EQ(MacPermissionPolicy::fileHold(c.path, home, MacPermit{c.mode, c.folders, {}}), c.hold) << c.path;
    }
}

TEST(MacPermissionPolicy, ActsHoldOutsideAutoModeUnlessTheAppIsGranted) {
    using Names = std::vector<std::optional<std::string>>;
    // App holds offer an app grant rather than a folder grant.
    const Hold pressMail{"Let Tarvo press buttons in Mail?", MacPermissionAsk::app};
    struct Case {
        MacPermissionMode mode;
        std::vector<std::string> apps;
        std::string kind;
        std::string named;
        Names alsoKnownAs;
        std::optional<Hold> hold;
    };
    // Only auto_ mode lets acts through without a grant; autoRead holds them just like ask. Grants
    // match ignoring case and surrounding spaces and tabs. They are also tried against each extra
    // name given for the app, such as a bundle identifier, with absent names skipped. An empty
    // grant does not match an empty extra name, and a grant for one app does not carry to another.
    // The look and send_message kinds do not hold even in ask mode with no grants, and the
    // question trims the app name.
    for (const Case& c : std::vector<Case>{
             {MacPermissionMode::autoRead, {}, "press_element", "Mail", {}, pressMail},
             {MacPermissionMode::ask, {}, "press_element", "Mail", {}, pressMail},
             {MacPermissionMode::auto_, {}, "press_element", "Mail", {}, std::nullopt},
             {MacPermissionMode::ask, {" MAIL\t"}, "press_element", "mail", {}, std::nullopt},
             {MacPermissionMode::ask, {"com.apple.mail"}, "type_text", "Mail", Names{std::nullopt, "com.apple.mail"},
              std::nullopt},
             {MacPermissionMode::ask, {"Mail"}, "key", "Notes", {}, Hold{"Let Tarvo press keys in Notes?", MacPermissionAsk::app}},
             {MacPermissionMode::ask, {""}, "scroll", "Notes", Names{""},
              Hold{"Let Tarvo scroll in Notes?", MacPermissionAsk::app}},
             {MacPermissionMode::ask, {}, "open_app", "  Notes\t", {}, Hold{"Let Tarvo open Notes?", MacPermissionAsk::app}},
             {MacPermissionMode::ask, {}, "rename_file", "Finder", {},
              Hold{"Let Tarvo rename files in Finder?", MacPermissionAsk::app}},
             {MacPermissionMode::ask, {}, "look", "Mail", {}, std::nullopt},
             {MacPermissionMode::ask, {}, "send_message", "Mail", {}, std::nullopt},
         }) {
        EXPECT_EQ(MacPermissionPolicy::actHold(c.kind, c.named, c.alsoKnownAs, MacPermit{c.mode, {}, c.apps}), c.hold)
            << c.kind << " in " << c.named;
    }
}

TEST(MacPermissionPolicy, WordsEachAppQuestion) {
    struct Case {
        std::string kind;
        std::string question;
    };
    // Each step kind has its own wording, except delete_file, which is asked as pressing buttons.
    for (const Case& c : std::vector<Case>{
             {"open_app", "Let Tarvo open Notes?"},
             {"press_element", "Let Tarvo press buttons in Notes?"},
             {"type_text", "Let Tarvo type in Notes?"},
             {"key", "Let Tarvo press keys in Notes?"},
             {"scroll", "Let Tarvo scroll in Notes?"},
             {"move_file", "Let Tarvo move files in Notes?"},
             {"rename_file", "Let Tarvo rename files in Notes?"},
             {"delete_file", "Let Tarvo press buttons in Notes?"},
         }) {
        // Spaces and tabs around the app name are trimmed before it goes into the sentence.
        EXPECT_EQ(MacPermissionPolicy::appQuestion(c.kind, " Notes\t"), c.question);
    }
    EXPECT_EQ(MacPermissionPolicy::appQuestion("key", "\nNotes "), "Let Tarvo press keys in \nNotes?")
        << "only spaces and tabs are trimmed";
    // A folder question puts the shown folder name in as it is, slashes included.
    EXPECT_EQ(MacPermissionPolicy::folderQuestion("iCloud Drive/Notes"), "Let Tarvo read iCloud Drive/Notes?");
}

TEST(MacPermissionPolicy, FillPutsValuesInOnce) {
    struct Case {
        std::string text;
        std::map<std::string, std::string> values;
        std::string filled;
    };
    // Filling is one pass over the text. Each {key} with a known key is replaced wherever it
    // occurs, and keys are case-sensitive. Unknown or unclosed placeholders stay as written.
    // Inserted values are not scanned again, so an inserted "{b}" stays literal. In "{{a}}" only
    // the inner placeholder matches, which leaves the outer braces.
    for (const Case& c : std::vector<Case>{
             {"Let Tarvo read {folder}?", {{"folder", "Desktop"}}, "Let Tarvo read Desktop?"},
             {"{a} and {a}", {{"a", "x"}}, "x and x"},
             {"{a} {b} {c}", {{"a", "1"}, {"b", "2"}}, "1 2 {c}"},
             {"{A}", {{"a", "x"}}, "{A}"},
             {"{a}{b}", {{"a", "{b}"}, {"b", "2"}}, "{b}2"},
             {"{{a}}", {{"a", "x"}}, "{x}"},
             {"{a", {{"a", "x"}}, "{a"},
             {"", {{"a", "x"}}, ""},
         }) {
        EXPECT_EQ(MacPermissionWords::fill(c.text, c.values), c.filled) << c.text;
    }
}

TEST(MacPermissionPolicy, LargeSendsAlwaysAsk) {
    const std::string eighty(80, 'n');
    struct Case {
        std::string name;
        std::int64_t bytes;
        std::optional<std::string> sentence;
    };
    // Sends under 48,000,000 bytes never ask, including 0 bytes. From that size up, the sentence
    // gives decimal megabytes rounded half up: 48,499,999 shows 48 and 48,500,000 shows 49. The
    // name is trimmed, and inner runs of whitespace, newlines included, become one space. An
    // 80-character name passes whole; an 81-character one keeps its first 80 and gains an
    // ellipsis. INT64_MAX is 9,223,372,036,854.78 MB and rounds to 9,223,372,036,855 without
    // overflowing.
    for (const Case& c : std::vector<Case>{
             {"Backup.zip", 47'999'999, std::nullopt},
             {"Backup.zip", 0, std::nullopt},
             {"Backup.zip", 48'000'000, "Bring \u201CBackup.zip\u201D back from your Mac, 48 MB."},
             {"Backup.zip", 48'499'999, "Bring \u201CBackup.zip\u201D back from your Mac, 48 MB."},
             {"Backup.zip", 48'500'000, "Bring \u201CBackup.zip\u201D back from your Mac, 49 MB."},
             {" Backup\n  2024.zip ", 52'400'000, "Bring \u201CBackup 2024.zip\u201D back from your Mac, 52 MB."},
             {eighty, 48'000'000, "Bring \u201C" + eighty + "\u201D back from your Mac, 48 MB."},
             {eighty + "x", 48'000'000, "Bring \u201C" + eighty + "\u2026\u201D back from your Mac, 48 MB."},
             {"x", INT64_MAX, "Bring \u201Cx\u201D back from your Mac, 9223372036855 MB."},
         }) {
        EXPECT_EQ(MacPermissionPolicy::sendAlwaysAsks(c.name, c.bytes), c.sentence) << c.name << " " << c.bytes;
    }
}
