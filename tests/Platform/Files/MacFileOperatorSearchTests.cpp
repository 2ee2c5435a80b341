/*
 * Tests file search. FolderSearch::terms parses the query text that FileSearchQuery writes back
 * into its words. beginsAWord accepts a term only at the start of a word. The operator's search
 * over home finds files by name or by a word of their text or HTML, keeps the newest up to the
 * limit, and refuses a query with no words. gather is called directly to show that its time limit
 * ends the walk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Platform/Files/FolderSearch.h"
#include "Platform/Files/MacFileOperator.h"
#include "Platform/Files/MacFileOperatorTestSupport.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"
#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Files/FileSearchQuery.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"

using tarvo::FileSearchQuery;
using tarvo::FolderSearch;
using tarvo::FoundFiles;
using tarvo::MacFileOperator;
using tarvo::OperatorPortFailure;
using tarvo::testing::TemporaryFolder;
using tarvo::testing::touchAt;
using tarvo::testing::writeFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct MacFileOperatorSearchTest : ::testing::Test {
    TemporaryFolder home;

    // Each search builds its own signed-out operator and run loop.
    FoundFiles search(const std::string& query, std::int64_t limit = 50) {
        tarvo::RunLoop loop;
        MacFileOperator files = tarvo::testing::signedOutOperator(home.path());
        return tarvo::runUntilDone(loop, files.search(query, limit));
    }

    std::set<std::string> names(const FoundFiles& found) {
        std::set<std::string> all;
        for (const auto& file : found.files) all.insert(fs::path(file.path).lexically_relative(home.path()).string());
        return all;
    }
};

} // namespace

TEST(FolderSearchTerms, ReadsBackExactlyWhatTheQueryBuilderWrites) {
    // The expected terms are the query's whitespace-separated words with '*', '(' and ')' removed.
    for (const std::string query : {"cafe", "two words", "caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9 1-2", "a*b (c)"}) {
        const auto text = FileSearchQuery::metadataQuery(query);
        ASSERT_TRUE(text);
        std::vector<std::string> expected;
        for (std::string term : tarvo::Text::splitAtWhitespace(query)) {
            std::erase_if(term, [](char c) { return std::string_view("*()").find(c) != std::string_view::npos; });
            expected.push_back(term);
        }
        EXPECT_EQ(FolderSearch::terms(*text), expected) << *text;
    }
    // Any text not in the builder's shape gives nullopt. The samples are: empty text, a bare word,
    // a name term that differs from the text term, a trailing &&, an empty term, a term with a
    // space, and extra text after the closing parenthesis.
    for (const std::string text : {"", "cafe", "(kMDItemDisplayName == \"*a*\"cd || kMDItemTextContent == \"b*\"cdw)",
                                   "(kMDItemDisplayName == \"*a*\"cd || kMDItemTextContent == \"a*\"cdw) &&",
                                   "(kMDItemDisplayName == \"**\"cd || kMDItemTextContent == \"*\"cdw)",
                                   "(kMDItemDisplayName == \"*a b*\"cd || kMDItemTextContent == \"a b*\"cdw)",
                                   "(kMDItemDisplayName == \"*a*\"cd || kMDItemTextContent == \"a*\"cdw) || x"})
        EXPECT_EQ(FolderSearch::terms(text), std::nullopt) << text;
}

TEST(FolderSearchTerms, AWordMustBeginWithTheTerm) {
    // A match counts at the start of the text or after a non-letter such as a space or '('. After
    // any letter it does not count, even a non-ASCII one.
    EXPECT_TRUE(FolderSearch::beginsAWord("the invoice", "inv"));
    EXPECT_TRUE(FolderSearch::beginsAWord("invoice", "inv"));
    EXPECT_TRUE(FolderSearch::beginsAWord("(invoice)", "inv"));
    EXPECT_FALSE(FolderSearch::beginsAWord("reinvoice", "inv"));
    EXPECT_FALSE(FolderSearch::beginsAWord("caf\xC3\xA9inv", "inv"));
}

TEST_F(MacFileOperatorSearchTest, FindsByNameAndByAWordOfATextOrAPage) {
    writeFile(home / "Documents/Caf\xC3\xA9.txt", "x");
    writeFile(home / "notes.txt", "Pay the Invoice by Friday");
    writeFile(home / "Site/page.html", "<p>Old <b>invoices</b></p>");
    writeFile(home / "report.pdf", "invoice in a PDF is not read");
    writeFile(home / "invoice-scan.pdf", "%PDF");
    writeFile(home / "word.txt", "reinvoice");
    writeFile(home / ".hidden/invoice.txt", "x");
    writeFile(home / "Tool.app/invoice.txt", "x");
    writeFile(home / "Library/Caches/invoice.txt", "x");
    writeFile(home / "Library/Mobile Documents/com~apple~CloudDocs/invoice-cloud.txt", "x");
    TemporaryFolder outside;
    writeFile(outside / "invoice.txt", "x");
    fs::create_directory_symlink(outside.path(), home / "linked");

    EXPECT_EQ(names(search("cafe")), std::set<std::string>{"Documents/Caf\xC3\xA9.txt"});
    // Matches come from text regardless of case (notes.txt), from page text with the tags removed
    // ("invoices"), and for PDFs only by name, since report.pdf's text is not read. reinvoice is
    // not a match. Hidden folders, the .app, Library/Caches and the linked folder outside home are
    // skipped, but the cloud folder under Library is searched.
    EXPECT_EQ(names(search("INVOICE")),
              (std::set<std::string>{"notes.txt", "Site/page.html", "invoice-scan.pdf",
                                     "Library/Mobile Documents/com~apple~CloudDocs/invoice-cloud.txt"}));
    // Both words must be found, and only notes.txt has both.
    EXPECT_EQ(names(search("invoice friday")), std::set<std::string>{"notes.txt"});
    EXPECT_FALSE(search("cafe").files.at(0).cloudOnly);
}

TEST_F(MacFileOperatorSearchTest, KeepsTheNewestAndSaysWhenThereWereMore) {
    for (int i = 0; i < 25; ++i) {
        const fs::path file = home / ("match-" + std::to_string(i) + ".txt");
        writeFile(file, "x");
        // Since 7 and 25 share no factor, (i * 7) % 25 gives every file a different second from 0
        // to 24. For example, i = 7 gives 49 % 25 = 24, so match-7 is the newest.
        touchAt(file, 1'600'000'000 + (i * 7) % 25);
    }
    const FoundFiles ten = search("match", 10);
    ASSERT_EQ(ten.files.size(), 10u);
    EXPECT_TRUE(ten.truncated);
    for (std::size_t i = 1; i < ten.files.size(); ++i) EXPECT_GT(ten.files[i - 1].modifiedAt, ten.files[i].modifiedAt);
    // The newest is match-7, at 1'600'000'024.
    EXPECT_EQ(ten.files[0].modifiedAt, std::chrono::system_clock::time_point(std::chrono::seconds(1'600'000'024)));

    // This leaves exactly 10 matches. Filling the limit exactly is not truncation; only finding
    // more than the limit is.
    for (int i = 10; i < 25; ++i) fs::remove(home / ("match-" + std::to_string(i) + ".txt"));
    const FoundFiles exactly = search("match", 10);
    EXPECT_EQ(exactly.files.size(), 10u);
    EXPECT_FALSE(exactly.truncated);
}

TEST_F(MacFileOperatorSearchTest, AQueryWithoutWordsIsRefusedAndTheTimeLimitEndsTheWalk) {
    try {
        // Once '*' and the parentheses are removed, no word is left.
        search("*** ()");
        ADD_FAILURE() << "searched";
    } catch (const OperatorPortFailure& failure) {
        EXPECT_EQ(failure.sentence, MacFileOperator::noSearchWordsSentence);
    }
    for (int i = 0; i < 200; ++i) writeFile(home / ("tree/f" + std::to_string(i) + ".txt"), "x");
    // With 0s the walk ends before finding any file. With 20s and a limit of 500, all 200 files
    // under tree are found.
    const FoundFiles none = FolderSearch::gather({"f"}, {home.path().string()}, home.path().string(), 10, 0s);
    EXPECT_TRUE(none.files.empty());
    EXPECT_EQ(FolderSearch::gather({"f"}, {home.path().string()}, home.path().string(), 500, 20s).files.size(), 200u);
}
