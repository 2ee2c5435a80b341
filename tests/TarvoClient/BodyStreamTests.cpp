/*
 * Tests two streamed request bodies, both drained with BodyStream::readAll. Base64JsonBody wraps a
 * stream's bytes as one base64 member of a JSON object. FileBodyStream reads an already opened
 * file against a promised length. The file tests pass a shared_ptr hold and watch it through a
 * weak_ptr, to check that the stream has let go of it once reading ends, whether the read succeeds
 * or fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "Support/TemporaryFolder.h"
#include "Support/TricklingStream.h"
#include "TarvoBase/Base64.h"
#include "TarvoBase/FileCalls.h"
#include "TarvoBase/RegularFile.h"
#include "TarvoClient/Base64JsonBody.h"
#include "TarvoClient/FileBodyStream.h"
#include "TarvoClient/RequestBody.h"

using tarvo::Base64JsonBody;
using tarvo::BodyStream;
using tarvo::FileBodyStream;
using tarvo::testing::TricklingStream;

namespace {

// Seeding with the count makes each size's bytes the same on every run, so a failing size can be
// reproduced.
std::string randomBytes(std::size_t count) {
    std::mt19937 random(static_cast<unsigned>(count));
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

void write(const std::filesystem::path& file, const std::string& bytes) {
    // Binary mode keeps the random bytes exactly as given, with no newline translation.
    std::ofstream(file, std::ios::binary) << bytes;
}

} // namespace

// The body goes out as the object written whole would, whatever pieces the bytes come in.
TEST(Base64JsonBody, IsTheObjectWrittenWholeByteForByte) {
    // Sizes 0 to 3 cover every base64 padding case; the sizes around pieceSize fall just under, on
    // and just past a piece boundary; 1 << 20 spans many pieces.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                                   Base64JsonBody::pieceSize - 1, Base64JsonBody::pieceSize,
                                   Base64JsonBody::pieceSize + 1, 3 * Base64JsonBody::pieceSize + 2,
                                   std::size_t{1} << 20}) {
        SCOPED_TRACE(size);
        const std::string bytes = randomBytes(size);
        const std::string whole = tarvo::requestBody(tarvo::Json{{"dataBase64", tarvo::Base64::encode(bytes)}});
        Base64JsonBody body("dataBase64", std::make_shared<TricklingStream>(bytes));
        // The length must be known before reading and match the whole text exactly, since it is
        // what the request promises.
        EXPECT_EQ(body.length(), whole.size());
        EXPECT_EQ(BodyStream::readAll(body), whole);
    }
}

TEST(FileBodyStream, ReadsTheFileAsItWasOpenedAndLetsGoOfItsHoldBeforeTheEnd) {
    tarvo::testing::TemporaryFolder folder;
    const auto file = folder / "photo.heic";
    // The size spans several read-ahead windows and ends with a 5-byte partial piece.
    const std::string bytes = randomBytes(3 * FileBodyStream::pieceSize * FileBodyStream::piecesAhead + 5);
    write(file, bytes);

    auto hold = std::make_shared<int>(0);
    const std::weak_ptr<int> held = hold;
    FileBodyStream stream(std::make_shared<const tarvo::FileDescriptor>(tarvo::RegularFile::open(file)), bytes.size(),
                          std::move(hold));
    EXPECT_EQ(BodyStream::readAll(stream), bytes);
    EXPECT_TRUE(held.expired());
}

// A file that changes length while it is sent would go out torn, or short of the length the
// request promised: the body fails instead.
TEST(FileBodyStream, AFileThatEndsEarlyOrGoesOnFailsTheBody) {
    tarvo::testing::TemporaryFolder folder;
    const auto file = folder / "clip.mov";
    const std::string bytes = randomBytes(FileBodyStream::pieceSize + 10);
    write(file, bytes);
    struct Case {
        std::uint64_t length;
        std::string failure;
    };
    // bytes.size() is pieceSize + 10, which the messages give as 262155 at one over and 262153 at
    // one under. A promised length past the file fails when the file ends early. A shorter length,
    // even one as small as 10, fails once more bytes turn up.
    const Case cases[] = {
        {bytes.size() + 1, "the file ended after 262154 of its 262155 bytes while it was sent"},
        {bytes.size() - 1, "the file grew past its 262153 bytes while it was sent"},
        {10, "the file grew past its 10 bytes while it was sent"},
    };
    for (const Case& c : cases) {
        auto hold = std::make_shared<int>(0);
        const std::weak_ptr<int> held = hold;
        FileBodyStream stream(std::make_shared<const tarvo::FileDescriptor>(tarvo::RegularFile::open(file)), c.length,
                              std::move(hold));
        try {
            BodyStream::readAll(stream);
            ADD_FAILURE() << c.length << " bytes were read whole";
        } catch (const BodyStream::Failure& failure) {
            EXPECT_EQ(std::string(failure.what()), c.failure);
        }
        // The hold is let go on failure as well as on success.
        EXPECT_TRUE(held.expired()) << c.length;
    }
}
