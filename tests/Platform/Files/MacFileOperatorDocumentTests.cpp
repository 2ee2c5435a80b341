/*
 * Checks how the file operator turns documents into text, and which sentence comes back when it
 * cannot. The documents covered are PDFs handled by a reader process, office zip packages, web
 * archives, RTF files and RTF packages. Helpers build each format in memory: pdfOf writes a
 * minimal PDF with its cross-reference table, writeZip writes a one-part archive with libzip, and
 * writeWebArchive writes a binary property list with libplist. The fixture's read returns either
 * the text or the failure's sentence, so each case is a single equality. The last test runs the
 * reader as shell scripts that crash, hang or misbehave, and expects the same sentences as for a
 * broken file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <plist/plist.h>
#include <zip.h>

#include "Platform/Documents/DocumentReader.h"
#include "Platform/Files/MacFileOperator.h"
#include "Platform/Files/MacFileOperatorTestSupport.h"
#include "Platform/Documents/RtfText.h"
#include "Support/StandInProgram.h"
#include "Support/TemporaryFolder.h"
#include "TarvoCore/Operator/Files/FileReadPolicy.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"

using tarvo::DocumentReader;
using tarvo::FileReadPolicy;
using tarvo::FileText;
using tarvo::MacFileOperator;
using tarvo::OperatorPortFailure;
using tarvo::RtfText;
using tarvo::testing::checked;
using tarvo::testing::TemporaryFolder;
using tarvo::testing::writeFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A PDF of one page per entry, with the entry's words on it; an empty entry is a page with a
// drawing and no text, as a scan is.
std::string pdfOf(const std::vector<std::string>& pages) {
    // Objects are numbered from 1 in vector order: the catalog is 1, the page tree is 2 and the
    // font is 3. The page tree is left empty here and filled in after the loop, because it needs
    // the list of kids. Each page then adds a page object and its content stream.
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (const std::string& text : pages) {
        // An empty entry draws a filled rectangle with no text operators, so the page has content
        // but no text to extract.
        const std::string content =
            text.empty() ? "0 0 1 rg 10 10 200 200 re f" : "BT /F1 18 Tf 72 700 Td (" + text + ") Tj ET";
        // This is the object number the page will get, and its content stream takes the next one.
        // For example, the first page is object 4 with stream 5, and the second page is 6 with
        // stream 7.
        const std::size_t pageNumber = objects.size() + 1;
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                          ">> /Contents " +
                          std::to_string(pageNumber + 1) + " 0 R >>");
        // The stream's Length is computed from content.size(), so it always equals the stream's
        // byte count.
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        kids += std::to_string(pageNumber) + " 0 R ";
    }
    // Count is the number of entries. For example, pdfOf({"", "", "Quarterly figures"}) gives
    // Count 3 with kids "4 0 R 6 0 R 8 0 R ".
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Each object's byte offset is recorded before the object is appended; the xref table
        // lists these offsets.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The table starts with the free entry for object 0, so it has objects.size() + 1 rows, the
    // same number as /Size.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        const std::string digits = std::to_string(offset);
        // Each offset is padded to ten digits. For example, the first object starts right after
        // the 9-byte "%PDF-1.4\n" header, so its row is 0000000009.
        pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    // startxref gives the byte offset where the "xref" line begins.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

void writeZip(const fs::path& path, const std::string& part, const std::string& bytes) {
    int error = 0;
    // ZIP_TRUNCATE drops anything already in the file, so each call leaves only the one part.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // The final 0 tells libzip not to free the buffer. `bytes` must therefore outlive zip_close,
    // which is where the data is actually read.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    ASSERT_GE(zip_file_add(archive, part.c_str(), source, ZIP_FL_OVERWRITE), 0);
    ASSERT_EQ(zip_close(archive), 0);
}

void writeWebArchive(const fs::path& path, const std::string& html, const char* encoding) {
    plist_t root = plist_new_dict();
    plist_t main = plist_new_dict();
    // Only the main resource is written: the HTML bytes, the encoding name to decode them with,
    // and the MIME type.
    plist_dict_set_item(main, "WebResourceData", plist_new_data(html.data(), html.size()));
    plist_dict_set_item(main, "WebResourceTextEncodingName", plist_new_string(encoding));
    plist_dict_set_item(main, "WebResourceMIMEType", plist_new_string("text/html"));
    plist_dict_set_item(root, "WebMainResource", main);
    char* bytes = nullptr;
    uint32_t length = 0;
    // plist_to_bin allocates the output, which is released with plist_to_bin_free once it has been
    // written to disk.
    plist_to_bin(root, &bytes, &length);
    writeFile(path, std::string(bytes, length));
    plist_to_bin_free(bytes);
    plist_free(root);
}

struct MacFileOperatorDocumentTest : ::testing::Test {
    TemporaryFolder home;

    // The text read, or the sentence of the failure.
    std::string read(const std::string& name, const DocumentReader& reader = tarvo::testing::documentReader()) {
        try {
            // The file is checked and opened under home, the way the core hands files over. A
            // failure arrives as OperatorPortFailure and its sentence is returned in place of
            // text.
            return MacFileOperator::readFile(checked(home / name, home.path()), reader).text;
        } catch (const OperatorPortFailure& failure) {
            return failure.sentence;
        }
    }
};

} // namespace

TEST(RtfText, ReadsTheTextOfTheDocumentOnly) {
    struct Case {
        std::string rtf;
        std::string text;
    };
    const std::vector<Case> cases{
        {R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Times;}}{\colortbl;\red0\green0\blue0;}caf\'e9\par next})",
         "caf\xC3\xA9\nnext"},
        {R"({\rtf1\ansi{\*\generator Writer 1.0;}{\*\unknown hidden}shown})", "shown"},
        {R"({\rtf1 \u8364?, \uc2\u8364xx \uc0\u-3913 done})", "\xE2\x82\xAC, \xE2\x82\xAC \xEF\x82\xB7" "done"},
        {R"({\rtf1 \u55357?\u56832? a\tab b\line c \{\}\\})", "\xF0\x9F\x98\x80 a\tb\nc {}\\"},
        {R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8})", "\xD0\x9F\xD1\x80\xD0\xB8"},
        {R"({\rtf1{\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})", "link"},
    };
    // Printing the RTF on failure shows which case broke.
    for (const Case& c : cases) EXPECT_EQ(RtfText::plain(c.rtf), c.text) << c.rtf;
}

TEST_F(MacFileOperatorDocumentTest, APdfHandsOverItsPagesOrSaysWhyNot) {
    // The first two pages have no text and the third has words. The reader still counts all 3
    // pages and marks the third with "[Page 3]".
    writeFile(home / "third.pdf", pdfOf({"", "", "Quarterly figures"}));
    const FileText third = MacFileOperator::readFile(checked(home / "third.pdf", home.path()), tarvo::testing::documentReader());
    EXPECT_EQ(third.pages, 3);
    EXPECT_NE(third.text.find("[Page 3]"), std::string::npos) << third.text;
    EXPECT_NE(third.text.find("Quarterly figures"), std::string::npos) << third.text;

    // A PDF whose only page has no text gives the scan sentence rather than empty text.
    writeFile(home / "scan.pdf", pdfOf({""}));
    EXPECT_EQ(read("scan.pdf"), MacFileOperator::pdfScanSentence);
    // An upper-case extension still picks the PDF path, and bytes that are not a PDF give the
    // not-opened sentence.
    writeFile(home / "fake.PDF", "just words, no PDF");
    EXPECT_EQ(read("fake.PDF"), MacFileOperator::pdfNotOpenedSentence);
}

TEST_F(MacFileOperatorDocumentTest, OfficeFilesKeepParagraphsTabsAndBreaks) {
    writeZip(home / "letter.docx", "word/document.xml",
             R"(<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
             R"(<w:body><w:p><w:r><w:t>Dear</w:t><w:tab/><w:t xml:space="preserve">Ann, </w:t></w:r></w:p>)"
             R"(<w:p><w:r><w:t>one</w:t><w:br/><w:t>two</w:t><w:instrText>PAGE</w:instrText></w:r></w:p></w:body></w:document>)");
    // Each paragraph ends in a newline, w:tab becomes a tab and w:br becomes a newline. The
    // instrText field code is dropped, and xml:space="preserve" keeps the trailing space of "Ann,
    // ".
    EXPECT_EQ(read("letter.docx"), "Dear\tAnn, \none\ntwo\n");

    writeZip(home / "notes.odt", "content.xml",
             R"(<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
             R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:text>)"
             R"(<text:h>Title</text:h><text:p>a<text:tab/>b<text:s text:c="3"/>c<text:line-break/>d</text:p>)"
             R"(</office:text></office:body></office:document-content>)");
    // text:h and text:p each end in a newline, and text:s with text:c="3" gives three spaces.
    EXPECT_EQ(read("notes.odt"), "Title\na\tb   c\nd\n");

    writeWebArchive(home / "page.webarchive", "<p>Caf\xE9 &amp; more</p>", "ISO-8859-1");
    // The page bytes are Latin-1, as the archive's encoding name says, and the output is UTF-8.
    // The leading space is where the <p> tag stood.
    EXPECT_EQ(read("page.webarchive"), " Caf\xC3\xA9 & more\n");
    // A charset name holding a NUL names no charset; the page is still read.
    writeFile(home / "nul.webarchive",
              std::string(R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>WebMainResource</key>)"
                          R"(<dict><key>WebResourceData</key><data>PHA+b25lPC9wPg==</data>)"
                          "<key>WebResourceTextEncodingName</key><string>UTF-") +
                  '\0' + "8</string></dict></dict></plist>");
    EXPECT_EQ(read("nul.webarchive"), " one\n");

    writeFile(home / "plain.rtf", R"({\rtf1\ansi\ansicpg1252 r\'e9sum\'e9})");
    EXPECT_EQ(read("plain.rtf"), "r\xC3\xA9sum\xC3\xA9");
    writeFile(home / "Package.rtfd/TXT.rtf", R"({\rtf1 inside})");
    // A package directory is read through the TXT.rtf inside it.
    EXPECT_EQ(read("Package.rtfd"), "inside");
}

TEST_F(MacFileOperatorDocumentTest, APackagesTextWithASecondNameIsNotRead) {
    writeFile(home / ".ssh/id_ed25519", R"({\rtf1 secret})");
    fs::create_directories(home / "Linked.rtfd");
    // The package's TXT.rtf is a hard link to a file under .ssh, so the file has two names.
    // Reading the package gives the policy's denied sentence instead of the text.
    fs::create_hard_link(home / ".ssh/id_ed25519", home / "Linked.rtfd/TXT.rtf");
    EXPECT_EQ(read("Linked.rtfd"), FileReadPolicy::deniedSentence);
}

TEST_F(MacFileOperatorDocumentTest, ABrokenDocumentOrAFailingReaderLeavesTheCompanionStanding) {
    // The file begins with the zip local-header signature but is not an archive.
    writeFile(home / "broken.docx", "PK\x03\x04 not really a zip");
    EXPECT_EQ(read("broken.docx"), MacFileOperator::documentNotReadSentence);
    writeFile(home / "broken.doc", "not a Word file");
    EXPECT_EQ(read("broken.doc"), MacFileOperator::documentNotReadSentence);
    fs::create_directories(home / "Empty.rtfd");
    // A package directory with no TXT.rtf inside also gives the not-read sentence.
    EXPECT_EQ(read("Empty.rtfd"), MacFileOperator::documentNotReadSentence);

    writeFile(home / "any.odt", "x");
    writeFile(home / "any.pdf", "x");
    // Each body makes the reader fail in a different way. It is killed by SIGSEGV, sleeps 30
    // seconds (well past the 2s given to the reader), prints a short answer, or writes 40000000
    // zero bytes.
    for (const std::string& body : {std::string("kill -SEGV $$"), std::string("exec sleep 30"),
                                    std::string("printf '99\\nshort'"), std::string("head -c 40000000 /dev/zero")}) {
        const DocumentReader standIn(tarvo::testing::writeStandIn(home / "reader", body), {}, 2s);
        EXPECT_EQ(read("any.odt", standIn), MacFileOperator::documentNotReadSentence) << body;
        // The same failure gives the document sentence for the .odt file and the PDF sentence for
        // the .pdf file, so the sentence depends on the file's kind, not on how the reader failed.
        EXPECT_EQ(read("any.pdf", standIn), MacFileOperator::pdfNotOpenedSentence) << body;
    }
}
