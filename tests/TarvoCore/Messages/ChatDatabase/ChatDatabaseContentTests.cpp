/*
 * Tests the ChatDatabase helpers that work on bytes and files instead of a live database:
 * plainText, which takes the text out of a message body; resolveType, which picks an attachment's
 * MIME type and kind; and attachmentFile, which opens an attachment for sending within a size
 * limit. plainText gets bodies made by typedStreamHolding and bodies built by hand. Each malformed
 * body goes into a buffer of exactly its size, so a read past its end shows up under the address
 * sanitizer. The result of attachmentFile is read back through FileBodyStream, as it would be
 * sent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>

#include <sys/stat.h>

#include "ChatDatabaseTest.h"
#include "Support/TypedStream.h"
#include "TarvoBase/RegularFile.h"
#include "TarvoClient/FileBodyStream.h"

using tarvo::ChatDatabase;
using tarvo::testing::Bytes;
using tarvo::testing::ChatDatabaseTest;
using tarvo::testing::typedStreamHolding;

namespace {

// Copies the characters byte for byte, with no terminator.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The body in a buffer of exactly its size, so that a read one byte past its end is an
// overflow the address sanitizer reports rather than a read of a vector's spare capacity.
std::optional<std::string> plainTextOfExactly(const Bytes& body) {
    const auto exact = std::make_unique<std::uint8_t[]>(body.size());
    std::copy(body.begin(), body.end(), exact.get());
    return ChatDatabase::plainText(std::span<const std::uint8_t>(exact.get(), body.size()));
}

} // namespace

TEST(ChatDatabasePlainText, ReadsEachCountForm) {
    EXPECT_EQ(ChatDatabase::plainText(typedStreamHolding("hello")), "hello");
    // After "NSString" and "+", a count byte below the marker values gives the length directly:
    // 0x05 takes "hello".
    EXPECT_EQ(ChatDatabase::plainText(joined({bytesOf("NSString+"), {0x05}, bytesOf("hello")})), "hello");
    const std::string threeHundred(300, 'q');
    // The 0x81 marker takes a 16-bit count, low byte first: 0x2C + 0x01 × 256 = 300. The test also
    // shows that bytes between "NSString" and "+" are passed over.
    EXPECT_EQ(ChatDatabase::plainText(joined({bytesOf("NSString\x01+"), {0x81, 0x2C, 0x01}, bytesOf(threeHundred)})),
              threeHundred);
    const std::string fortyThousand(40000, 'w');
    EXPECT_EQ(ChatDatabase::plainText(typedStreamHolding(fortyThousand)), fortyThousand);
    // A non-ASCII UTF-8 text comes back unchanged.
    EXPECT_EQ(ChatDatabase::plainText(typedStreamHolding("\xF0\x9F\x91\x8B ok")), "\xF0\x9F\x91\x8B ok");
}

TEST(ChatDatabasePlainText, GivesNothingForMalformedOrTruncatedBodies) {
    const Bytes whole = typedStreamHolding(std::string(40000, 'w'));
    // The offset of the count within a stream made by typedStreamHolding; the case that uses it
    // keeps the marker and four count bytes but only 39999 of the 40000 text bytes.
    const std::size_t countAt = typedStreamHolding("").size() - 101 - 1;
    struct Case {
        const char* name;
        Bytes blob;
    };
    // Each body must give nullopt: a missing marker or sign, a zero count, a count past the end or
    // cut short, a marker byte used as a count, or text that is not valid UTF-8.
    const Case cases[] = {
        {"empty", {}},
        {"marker alone", bytesOf("NSString")},
        {"marker then nothing but the sign", bytesOf("NSString+")},
        {"no sign after the marker", bytesOf("+\x05helloNSString\x05hello")},
        {"no marker", bytesOf("NSStrin+\x05hello")},
        {"zero count", joined({bytesOf("NSString+"), {0x00}, bytesOf("hello")})},
        {"count past the end", joined({bytesOf("NSString+"), {0x06}, bytesOf("hello")})},
        {"16-bit count with no bytes", joined({bytesOf("NSString+"), {0x81}})},
        {"16-bit count cut short", joined({bytesOf("NSString+"), {0x81, 0x2C}})},
        {"16-bit count past the end", joined({bytesOf("NSString+"), {0x81, 0x2C, 0x01}, bytesOf("abc")})},
        {"32-bit count with one byte", joined({bytesOf("NSString+"), {0x82, 0x40}})},
        {"32-bit count cut short", joined({bytesOf("NSString+"), {0x82, 0x40, 0x9C, 0x00}})},
        {"32-bit count past the end", Bytes(whole.begin(), whole.begin() + static_cast<long>(countAt) + 5 + 39999)},
        {"32-bit count of four gigabytes", joined({bytesOf("NSString+"), {0x82, 0xFF, 0xFF, 0xFF, 0xFF}, bytesOf("x")})},
        {"a marker byte is no count", joined({bytesOf("NSString+"), {0x84}, Bytes(0x84, 'a')})},
        {"the highest byte is no count", joined({bytesOf("NSString+"), {0xFF}, Bytes(0xFF, 'a')})},
        {"ill-formed UTF-8", joined({bytesOf("NSString+"), {0x02, 0xC3, 0x28}})},
        {"encoded surrogate", joined({bytesOf("NSString+"), {0x03, 0xED, 0xA0, 0x80}})},
    };
    for (const Case& c : cases) EXPECT_EQ(plainTextOfExactly(c.blob), std::nullopt) << c.name;
}

TEST(ChatDatabaseResolveType, RulesAndExtensions) {
    using Resolved = ChatDatabase::ResolvedType;
    struct Case {
        std::optional<std::string> mimeType, uti, filename;
        Resolved resolved;
    };
    // A stored MIME type wins once blanks are trimmed. Otherwise, a plugin payload name means a
    // link, and the CoreAudio and AMR identifiers mean a voice note. Otherwise the file extension
    // decides, and without one the type is application/octet-stream.
    const Case cases[] = {
        {"image/png", std::nullopt, "x.pluginPayloadAttachment", {"application/octet-stream", "link"}},
        {"audio/mp4", "com.apple.CoreAudio-Format", "a.m4a", {"audio/x-caf", "voice"}},
        {std::nullopt, "org.3gpp.adaptive-multi-rate-audio", std::nullopt, {"audio/amr", "voice"}},
        {" image/png ", "public.jpeg", "a.jpg", {"image/png", std::nullopt}},
        {"\tvideo/mp4\xC2\xA0", std::nullopt, std::nullopt, {"video/mp4", std::nullopt}},
        // Line breaks are not blanks: such a type is kept as stored.
        {"image/gif\n", std::nullopt, "a.png", {"image/gif\n", std::nullopt}},
        {"  ", std::nullopt, "photo.JPG", {"image/jpeg", std::nullopt}},
        {std::nullopt, "public.data", "/var/folders/x/Report.final.PDF", {"application/pdf", std::nullopt}},
        {std::nullopt, std::nullopt, "archive.zip", {"application/octet-stream", std::nullopt}},
        {std::nullopt, std::nullopt, "noextension", {"application/octet-stream", std::nullopt}},
        // A name that ends in a separator still names its last component.
        {std::nullopt, std::nullopt, "/tmp/photo.jpg/", {"image/jpeg", std::nullopt}},
        {std::nullopt, std::nullopt, "Notes.TXT//", {"text/plain", std::nullopt}},
        {std::nullopt, std::nullopt, "photos/", {"application/octet-stream", std::nullopt}},
        {std::nullopt, std::nullopt, std::nullopt, {"application/octet-stream", std::nullopt}},
    };
    // The filename is shown in a failure message, with "-" when it is missing.
    for (const Case& c : cases) {
        EXPECT_EQ(ChatDatabase::resolveType(c.mimeType, c.uti, c.filename), c.resolved) << c.filename.value_or("-");
    }
    const std::pair<const char*, const char*> table[] = {
        {"jpg", "image/jpeg"},     {"jpeg", "image/jpeg"},     {"png", "image/png"},   {"heic", "image/heic"},
        {"gif", "image/gif"},      {"webp", "image/webp"},     {"tiff", "image/tiff"}, {"avif", "image/avif"},
        {"mov", "video/quicktime"}, {"mp4", "video/mp4"},      {"m4v", "video/mp4"},   {"3gp", "video/3gpp"},
        {"pdf", "application/pdf"}, {"txt", "text/plain"},     {"csv", "text/csv"},    {"md", "text/markdown"},
        {"vcf", "text/vcard"},     {"caf", "audio/x-caf"},     {"amr", "audio/amr"},   {"m4a", "audio/x-m4a"},
        {"mp3", "audio/mpeg"},     {"wav", "audio/wav"},
    };
    // Each extension from the table, in lower case, alone in the name, maps to this type.
    for (const auto& [extension, type] : table) {
        EXPECT_EQ(ChatDatabase::resolveType(std::nullopt, std::nullopt, std::string("file.") + extension).mimeType, type);
    }
}

TEST_F(ChatDatabaseTest, AttachmentFileUpToTheLimit) {
    const auto ten = folder / "ten";
    const auto empty = folder / "empty";
    const std::string big(200000, 'b');
    const auto large = folder / "large";
    write(ten, "0123456789");
    write(empty, "");
    write(large, big);

    // The bytes as they are sent: read from the file opened.
    const auto sent = [](const std::filesystem::path& path, std::int64_t limit) -> std::optional<std::string> {
        const auto file = ChatDatabase::attachmentFile(path, limit);
        if (!file) return std::nullopt;
        tarvo::FileBodyStream stream(file->file, file->length);
        return tarvo::BodyStream::readAll(stream);
    };
    // The limit includes its bound: a 10-byte file passes a limit of 10 and fails a limit of 9.
    EXPECT_EQ(sent(ten, 10), "0123456789");
    EXPECT_EQ(sent(ten, 9), std::nullopt);
    // An empty file or a missing one gives nullopt instead of throwing.
    EXPECT_EQ(sent(empty, 10), std::nullopt);
    EXPECT_EQ(sent(folder / "missing", 10), std::nullopt);
    EXPECT_EQ(sent(large, 200000), big);
    EXPECT_EQ(sent(large, 199999), std::nullopt);
    // What is no regular file is refused at once: a FIFO opened to read would wait for a writer.
    const auto pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_THROW(ChatDatabase::attachmentFile(pipe, 10), tarvo::RegularFile::Refused);
    // A directory is refused with the same exception as a FIFO.
    EXPECT_THROW(ChatDatabase::attachmentFile(folder.path(), 10), tarvo::RegularFile::Refused);
}
