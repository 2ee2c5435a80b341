/*
 * Checks the rules behind FolderAccess and isStepFolderName. It covers which relative folder names
 * are accepted, how a name becomes a path under a home folder, how a file name is matched against
 * a search query, and which protected top folder a path falls in. It also covers the sentence
 * shown when macOS refuses access, how a thrown error is recognised as a refusal even when it is
 * nested, and how found files are ordered and cut to a limit. Each test calls FolderAccess statics
 * with literal inputs. The helpers in the anonymous namespace build Found records and pull out
 * their paths, so expectations read as plain string lists.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "TarvoCore/Operator/Files/FolderAccess.h"
#include "TarvoCore/Operator/Values/RelativeFolderName.h"

using tarvo::FolderAccess;
using tarvo::FoundFile;
using tarvo::isStepFolderName;
using namespace std::chrono_literals;

namespace {

// Used with and without a trailing slash, so resolution must not depend on how the home folder
// ends.
const std::string home = "/Users/ann";
// Expected target for any name whose first segment is "iCloud Drive", in any letter case.
const std::string cloudDocs = "/Users/ann/Library/Mobile Documents/com~apple~CloudDocs";

// Holds the other FoundFile fields at fixed values so that only the modified date and the optional
// added date decide the ordering.
FolderAccess::Found found(std::string path, std::chrono::system_clock::time_point modified,
                          std::optional<std::chrono::system_clock::time_point> added = std::nullopt) {
    return {FoundFile{std::move(path), 1, modified, false, std::nullopt}, added};
}

// Reduces results to their paths, so a failed expectation prints readable names.
std::vector<std::string> paths(const std::vector<FoundFile>& files) {
    std::vector<std::string> out;
    for (const auto& file : files) out.push_back(file.path);
    return out;
}

std::system_error posix(int error) { return std::system_error(error, std::generic_category()); }

} // namespace

// Accepted names are relative, have no empty, "." or ".." segments, contain no control characters
// such as tab or DEL, and are at most 255 characters long; a 256-character name and "~" are
// rejected. Output is cut to 20 characters so the long names stay readable.
TEST(FolderAccess, ValidNamesLeadOnlyBelowTheFolder) {
    for (const std::string& name : {std::string("Projects"), std::string("A/B"), std::string(255, 'x')})
        EXPECT_TRUE(isStepFolderName(name)) << name.substr(0, 20);
    for (const std::string& name : {std::string(""), std::string("/A"), std::string("A/"), std::string("~"),
                                    std::string("A//B"), std::string("A/./B"), std::string(".."), std::string("A\tB"),
                                    std::string("A\x7F"), std::string(256, 'x')})
        EXPECT_FALSE(isStepFolderName(name)) << name.substr(0, 20);
}

// Every name must resolve the same way under both spellings of home. Known top folders are matched
// case-insensitively and rewritten to their proper case only in the first segment, so
// "desktop/documents" keeps its lowercase tail and "documentsx" is kept verbatim. Hidden segments
// are allowed below iCloud Drive but rejected elsewhere. Library in any case, a "~" prefix and
// ".." all yield nullopt.
TEST(FolderAccess, PathOfAFolderNameUnderHome) {
    struct Case {
        std::string name;
        std::optional<std::string> path;
    };
    for (const std::string& withSlash : {home, home + "/"}) {
        for (const auto& c : std::initializer_list<Case>{
                 {"Projects/2024", "/Users/ann/Projects/2024"},
                 {"iCloud Drive", cloudDocs},
                 {"iCloud Drive/Work", cloudDocs + "/Work"},
                 {"iCloud Drive/.hidden", cloudDocs + "/.hidden"},
                 {"icloud drive", cloudDocs},
                 {"documents", "/Users/ann/Documents"},
                 {"DOWNLOADS/Invoices", "/Users/ann/Downloads/Invoices"},
                 {"desktop/documents", "/Users/ann/Desktop/documents"},
                 {"documentsx", "/Users/ann/documentsx"},
                 {"Library", std::nullopt},
                 {"library/Keychains", std::nullopt},
                 {"Library/Keychains", std::nullopt},
                 {".ssh", std::nullopt},
                 {"Documents/.git", std::nullopt},
                 {"~/Documents", std::nullopt},
                 {"Documents/../..", std::nullopt},
             }) {
            EXPECT_EQ(FolderAccess::path(c.name, withSlash), c.path) << c.name << " under " << withSlash;
        }
    }
}

// An empty query, a whitespace-only query or "*" matches anything. Otherwise every term must occur
// in the name, ignoring case and diacritics, so one missing term ("plan") fails the match. A lone
// "*" term next to others is ignored, while "b*dget" still matches a name containing that same
// text.
TEST(FolderAccess, MatchesEveryTermIgnoringCaseAndDiacritics) {
    struct Case {
        std::string name;
        std::string query;
        bool matches;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"anything.txt", "", true},
             {"anything.txt", "  ", true},
             {"anything.txt", "*", true},
             {"2024 q3 Financial REPORT.pdf", "Q3 report", true},
             {"R\xC3\xA9sum\xC3\xA9.docx", "resume", true},
             {"Resume.docx", "r\xC3\xA9sum\xC3\xA9", true},
             {"budget.xlsx", "* budget", true},
             {"budget.xlsx", "budget plan", false},
             {"b*dget.xlsx", "b*dget", true},
         }) {
        EXPECT_EQ(FolderAccess::matches(c.name, c.query), c.matches) << c.name << " / " << c.query;
    }
}

// Only Desktop, Documents or Downloads directly under home count, spelled in exact case. A doubled
// slash is tolerated. "/Users/annie" shares the text prefix but not the folder, so it yields
// nullopt, as does home itself.
TEST(FolderAccess, ProtectedFolderIsTheTopFolderUnderHome) {
    struct Case {
        std::string path;
        std::optional<std::string> folder;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"/Users/ann/Desktop", "Desktop"},
             {"/Users/ann/Desktop/", "Desktop"},
             {"/Users/ann/Documents/a/b.txt", "Documents"},
             {"/Users/ann//Downloads/x", "Downloads"},
             {"/Users/ann/desktop/a", std::nullopt},
             {"/Users/ann/Projects/Desktop", std::nullopt},
             {"/Users/annie/Desktop", std::nullopt},
             {"/Users/ann", std::nullopt},
         }) {
        EXPECT_EQ(FolderAccess::protectedFolder(c.path, home), c.folder) << c.path;
    }
}

// With no folder known, the sentence points to Full Disk Access; with a folder name, it points to
// that folder's entry under Files & Folders.
TEST(FolderAccess, RefusedSentenceNamesTheSettingToOpen) {
    EXPECT_EQ(FolderAccess::refusedSentence(std::nullopt),
              "macOS did not let Tarvo open that folder, so nothing was read. To allow it: System Settings \u2192 "
              "Privacy & Security \u2192 Full Disk Access \u2192 Tarvo.");
    EXPECT_EQ(FolderAccess::refusedSentence("Desktop"),
              "macOS has not let Tarvo open your Desktop folder, so nothing was read. To allow it: System Settings "
              "\u2192 Privacy & Security \u2192 Files & Folders \u2192 Tarvo \u2192 Desktop.");
}

// EACCES and EPERM count as refusals in either error category, including inside filesystem_error;
// ENOENT and errors that are not system errors do not.
TEST(FolderAccess, RefusalIsPermissionOrAccessDeniedHoweverDeeplyNested) {
    EXPECT_TRUE(FolderAccess::isRefusal(posix(EACCES)));
    EXPECT_TRUE(FolderAccess::isRefusal(posix(EPERM)));
    EXPECT_TRUE(FolderAccess::isRefusal(std::filesystem::filesystem_error(
        "open", "/Users/ann/Desktop", std::error_code(EACCES, std::system_category()))));
    EXPECT_FALSE(FolderAccess::isRefusal(posix(ENOENT)));
    EXPECT_FALSE(FolderAccess::isRefusal(std::runtime_error("no")));

    // Throws inner and then rethrows outer with inner nested inside it, so isRefusal must walk the
    // nested_exception chain. An outer ENOENT around an inner EACCES still counts, and a nested
    // int must simply yield false.
    const auto nestedIn = [](auto outer, auto inner) {
        try {
            try {
                throw inner;
            } catch (...) {
                std::throw_with_nested(outer);
            }
        } catch (const std::exception& error) {
            return FolderAccess::isRefusal(error);
        }
        // Never reached, because throw_with_nested always throws; it lets the lambda deduce bool
        // on every path.
        return false;
    };
    EXPECT_TRUE(nestedIn(std::runtime_error("reading the folder failed"), posix(EPERM)));
    EXPECT_TRUE(nestedIn(posix(ENOENT), posix(EACCES)));
    EXPECT_FALSE(nestedIn(std::runtime_error("reading the folder failed"), posix(ENOENT)));
    EXPECT_FALSE(nestedIn(std::runtime_error("outer"), 42));

    // Two levels down.
    try {
        try {
            try {
                throw posix(EACCES);
            } catch (...) {
                std::throw_with_nested(std::runtime_error("middle"));
            }
        } catch (...) {
            std::throw_with_nested(std::logic_error("outer"));
        }
    } catch (const std::exception& error) {
        EXPECT_TRUE(FolderAccess::isRefusal(error));
    }
}

// The sort key is the added date when present, else the modified date. Keys are old t, added late
// t+5h, tie 1 t+1h, new t+2h, tie 2 t+1h and tie 3 t+1h (its added date). Descending, that gives
// added late, new, then the three t+1h files in input order (the sort is stable), then old.
TEST(FolderAccess, NewestFirstByAddedDateElseModifiedDateStably) {
    const auto t = std::chrono::system_clock::time_point{} + 1000h;
    const std::vector<FolderAccess::Found> files{
        found("old", t),
        found("added late", t - 10h, t + 5h),
        found("tie 1", t + 1h),
        found("new", t + 2h),
        found("tie 2", t + 1h),
        found("tie 3", t - 20h, t + 1h),
    };
    const auto all = FolderAccess::newest(files, 10);
    EXPECT_EQ(paths(all.files), (std::vector<std::string>{"added late", "new", "tie 1", "tie 2", "tie 3", "old"}));
    EXPECT_FALSE(all.truncated);

    // A limit equal to the count of files keeps everything and does not set truncated.
    EXPECT_EQ(FolderAccess::newest(files, 6).truncated, false);
    const auto two = FolderAccess::newest(files, 2);
    EXPECT_EQ(paths(two.files), (std::vector<std::string>{"added late", "new"}));
    EXPECT_TRUE(two.truncated);
    // A limit of zero or below still returns the newest file and marks the result truncated.
    for (int limit : {0, -3}) {
        const auto one = FolderAccess::newest(files, limit);
        EXPECT_EQ(paths(one.files), std::vector<std::string>{"added late"});
        EXPECT_TRUE(one.truncated);
    }
    // Empty input gives a default FoundFiles, even with a limit of zero.
    EXPECT_EQ(FolderAccess::newest({}, 0), tarvo::FoundFiles{});
}
