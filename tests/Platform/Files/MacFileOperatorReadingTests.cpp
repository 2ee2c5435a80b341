/*
 * Tests how plain-text bytes and HTML become text, and how the file operator reads files through
 * its asynchronous readText. readAt builds a signed-out operator for home and runs the read on a
 * fresh run loop. The cases cover byte-order marks, UTF-16 recognised by its NULs, cuts that fall
 * inside a character, removal of script and style, entity decoding, the read budget, and reading
 * only up to the size recorded at the check.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Platform/Documents/HtmlText.h"
#include "Platform/Files/MacFileOperator.h"
#include "Platform/Files/MacFileOperatorTestSupport.h"
#include "Platform/Documents/PlainText.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"
#include "TarvoBase/Text.h"

using tarvo::FileText;
using tarvo::HtmlText;
using tarvo::MacFileOperator;
using tarvo::PlainText;
using tarvo::testing::checked;
using tarvo::testing::TemporaryFolder;
using tarvo::testing::writeFile;

namespace {

// A three-byte character, used where a cut has to land inside one.
const std::string euro = "\xE2\x82\xAC";

FileText readAt(const TemporaryFolder& home, const std::string& name) {
    tarvo::RunLoop loop;
    MacFileOperator files = tarvo::testing::signedOutOperator(home.path());
    return tarvo::runUntilDone(loop, files.readText(checked(home / name, home.path())));
}

} // namespace

TEST(PlainText, DecodesWhatTheBytesAre) {
    struct Case {
        const char* what;
        std::string bytes;
        bool cut;
        std::string text;
    };
    // `cut` says the bytes stop at a limit, so an incomplete last character is dropped. Invalid
    // bytes elsewhere become the replacement character. In the lone-surrogate case the UTF-16
    // reading fails, so every byte is read as UTF-8: the mark bytes and 0xD8 each become a
    // replacement, while NULs and 0x3D pass through.
    const std::vector<Case> cases{
        {"UTF-8", "caf\xC3\xA9 " + euro, false, "caf\xC3\xA9 " + euro},
        {"UTF-8 cut inside its last character", "ab" + euro + euro.substr(0, 2), true, "ab" + euro},
        {"UTF-8 cut inside a four-byte character", "ab\xF0\x9F\x98", true, "ab"},
        {"UTF-16 little-endian with its mark", std::string("\xFF\xFE" "h\0i\0\xAC\x20", 8), false, "hi" + euro},
        {"UTF-16 big-endian with its mark", std::string("\xFE\xFF\0h\0i\x20\xAC", 8), false, "hi" + euro},
        {"UTF-16 little-endian by its NULs", std::string("h\0e\0l\0l\0o\0", 10), false, "hello"},
        {"a pair cut by the limit", std::string("\xFF\xFE" "a\0\x3D\xD8", 6), true, "a"},
        // Even-length Latin-1 would decode as UTF-16 into CJK-looking text.
        {"Latin-1", "caf\xE9 cr\xE8me", false, "caf\xEF\xBF\xBD cr\xEF\xBF\xBDme"},
        {"a lone surrogate", std::string("\xFF\xFE" "a\0\x3D\xD8" "b\0", 8), false,
         std::string("\xEF\xBF\xBD\xEF\xBF\xBD" "a\0=\xEF\xBF\xBD" "b\0", 14)},
    };
    for (const Case& c : cases) EXPECT_EQ(PlainText::decoded(c.bytes, c.cut), c.text) << c.what;
}

TEST(HtmlText, LeavesTheTextAPageShows) {
    struct Case {
        std::string html;
        std::string text;
    };
    // Script and style blocks each become one space. br and the closing p, div and li tags become
    // newlines, and an opening p becomes a space. Entities are decoded once, so "&amp;lt;" ends as
    // "&lt;".
    const std::vector<Case> cases{
        {"a<script type=\"x\">if (a < b) {}</script>b<STYLE>p{}</style>c", "a b c"},
        {"one<br>two<BR/>three</p>four</div>five</li>six", "one\ntwo\nthree\nfour\nfive\nsix"},
        {"<p class=\"x\">Fish &amp; chips</P>", " Fish & chips\n"},
        {"&lt;b&gt; &quot;q&quot; &#39;s&#39;&nbsp;.", "<b> \"q\" 's' ."},
        {"a page showing &amp;lt;", "a page showing &lt;"},
    };
    for (const Case& c : cases) EXPECT_EQ(HtmlText::stripTags(c.html), c.text) << c.html;
}

TEST(HtmlText, AScriptOfMegabytesGoesWithoutHarm) {
    // The 2,000,000-byte script block still leaves just one space.
    const std::string html = "before<script>" + std::string(2'000'000, 'x') + "</script>after";
    EXPECT_EQ(HtmlText::stripTags(html), "before after");
}

TEST(MacFileOperatorReading, AnUpperCaseHtmFileIsReadAsAPage) {
    TemporaryFolder home;
    writeFile(home / "Page.HTM", "<html><body><p>Hello</p><script>x()</script>there</body></html>");
    // html, body and p each leave a space, giving three before Hello. </p> gives a newline, the
    // script gives a space, and the two closing tags give the trailing two spaces.
    EXPECT_EQ(readAt(home, "Page.HTM").text, "   Hello\n there  ");
}

TEST(MacFileOperatorReading, ALongFileGivesItsFirstBytesWithinTheBudget) {
    TemporaryFolder home;
    std::string line = "word " + euro + " word\n";
    std::string big;
    while (big.size() < 5 * 1024 * 1024) big += line;
    writeFile(home / "big.txt", big);
    const FileText read = readAt(home, "big.txt");
    EXPECT_TRUE(read.truncated);
    EXPECT_LE(tarvo::Text::utf16Length(read.text), FileText::budget);
    // The operator's cut has to match FileText::plain with the same budget, byte for byte.
    EXPECT_EQ(read.text, FileText::plain(big, FileText::budget).text);

}

TEST(MacFileOperatorReading, AFileThatGrowsAfterItsCheckIsReadOnlyAsFarAsItWasChecked) {
    TemporaryFolder home;
    writeFile(home / "grows.txt", "checked words");
    // The file is opened and checked before the append. The read stops at the checked size, so the
    // words added afterwards never appear.
    tarvo::CheckedFile file = checked(home / "grows.txt", home.path());
    {
        std::ofstream more(home / "grows.txt", std::ios::app);
        more << " and words written after the check";
    }
    tarvo::RunLoop loop;
    MacFileOperator files = tarvo::testing::signedOutOperator(home.path());
    const FileText read = tarvo::runUntilDone(loop, files.readText(std::move(file)));
    EXPECT_EQ(read.text, "checked words");
}
