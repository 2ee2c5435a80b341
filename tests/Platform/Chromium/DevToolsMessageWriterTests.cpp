/*
 * Checks that DevToolsMessageWriter hands its taker the same text dump would make, cut into pieces
 * of pieceSize bytes with only the last one shorter. It also checks that the writer fails where
 * dump fails and lets the taker's exceptions through.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Chromium/DevToolsMessageWriter.h"

namespace tarvo {
namespace {

constexpr std::size_t piece = DevToolsMessageWriter::pieceSize;

std::vector<std::string> piecesOf(const Json& value) {
    std::vector<std::string> pieces;
    DevToolsMessageWriter writer([&pieces](std::string_view text) { pieces.emplace_back(text); });
    writer.write(value);
    // A single NUL appended after the value must be the last byte of the joined pieces; finish
    // hands over whatever remains.
    writer.writeText(std::string_view("\0", 1));
    writer.finish();
    return pieces;
}

TEST(DevToolsMessageWriter, WritesWhatDumpMakesInFullPiecesAndAShorterLastOne) {
    Json nested;
    nested["text"] = "quote \" backslash \\ line\n\x01 caf\xc3\xa9 \xe2\x80\xa8";
    nested["list"] = Json::array({1, 2.5, true, nullptr});
    Json file;
    file["id"] = 7;
    // Three full pieces and five more bytes of A, then a quote and a backslash that dump escapes,
    // so the text crosses several piece boundaries.
    file["params"]["expression"] = std::string(3 * piece + 5, 'A') + "\"\\";
    Json wide = Json::array();
    // A string one byte short of a piece, followed by a four-byte UTF-8 character.
    wide.push_back(std::string(piece - 1, 'B'));
    wide.push_back("\xf0\x9f\x98\x80");
    for (const Json& value : {Json::object(), nested, file, wide}) {
        const std::string dumped = value.dump();
        SCOPED_TRACE(dumped.substr(0, 60));
        const std::vector<std::string> pieces = piecesOf(value);
        std::string joined;
        for (std::size_t at = 0; at < pieces.size(); ++at) {
            if (at + 1 < pieces.size()) {
                EXPECT_EQ(pieces[at].size(), piece);
            }
            EXPECT_FALSE(pieces[at].empty());
            EXPECT_LE(pieces[at].size(), piece);
            joined += pieces[at];
        }
        EXPECT_EQ(joined, dumped + std::string(1, '\0'));
    }
}

TEST(DevToolsMessageWriter, RefusesWhatDumpRefusesAndPassesOnWhatTheTakerThrows) {
    Json notText;
    notText["name"] = "bad \xff";
    // 0xFF is not valid UTF-8, so dump, and with it the writer, throws type_error.
    EXPECT_THROW(piecesOf(notText), Json::type_error);

    DevToolsMessageWriter writer([](std::string_view) { throw std::runtime_error("the pipe broke"); });
    try {
        // A string twice a piece long fills at least one piece inside write, so the taker is
        // called, and its exception escapes, before finish.
        writer.write(Json(std::string(2 * piece, 'C')));
        FAIL() << "the taker's failure was swallowed";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "the pipe broke");
    }
}

} // namespace
} // namespace tarvo
