#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "TarvoBase/JsonReader.h"

using tarvo::Json;
using tarvo::JsonReader;
using tarvo::JsonReadError;

namespace {

// One member of each kind the reader handles. A float with no fraction is read as a whole number,
// "big" is exactly INT64_MAX, and "unknown" is there to show that members never read cause no
// failure.
Json record() {
    return Json::parse(R"({
        "id": "job-1", "ok": true, "size": 42, "whole": 3.0, "big": 9223372036854775807,
        "ratio": 0.5, "nothing": null, "unknown": {"deep": [1, 2]},
        "attachment": {"name": "a.png", "bytes": "eA=="}, "list": ["x", 7]
    })");
}

// Gives the description of the `JsonReadError` that `read` throws, or "no failure" when it throws
// nothing, so a missing throw shows up as a mismatch. Any other exception passes through.
std::string failureOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const JsonReadError& error) {
        return error.description();
    }
    return "no failure";
}

} // namespace

TEST(JsonReader, ReadsEachTypeAndIgnoresUnknownMembers) {
    const Json json = record();
    const JsonReader reader(json);
    EXPECT_EQ(reader.string("id"), "job-1");
    EXPECT_TRUE(reader.boolean("ok"));
    EXPECT_EQ(reader.int64("size"), 42);
    EXPECT_EQ(reader.int64("whole"), 3);
    EXPECT_EQ(reader.int64("big"), INT64_MAX);
    EXPECT_DOUBLE_EQ(reader.number("ratio"), 0.5);
    EXPECT_DOUBLE_EQ(reader.number("size"), 42.0);
    EXPECT_EQ(reader.object("attachment").string("bytes"), "eA==");
    EXPECT_EQ(reader.array("list").size(), 2u);
    EXPECT_EQ(JsonReader::asInt64(reader.array("list")[1], "list[1]"), 7);

    EXPECT_EQ(reader.optionalString("missing"), std::nullopt);
    EXPECT_EQ(reader.optionalString("nothing"), std::nullopt);
    EXPECT_EQ(reader.optionalInt64("nothing"), std::nullopt);
    EXPECT_EQ(reader.optionalArray("nothing"), nullptr);
    EXPECT_FALSE(reader.optionalObject("missing").has_value());
    EXPECT_EQ(reader.optionalString("id"), "job-1");
}

TEST(JsonReader, FailuresNameTheMemberAndTheProblem) {
    Json json = Json::parse(R"({
        "text": 5, "flag": "true", "fraction": 2.5, "huge": 9223372036854775808, "hugeFloat": 9223372036854775808.0, "numeric": "12",
        "empty": null, "nested": {"inner": {}}, "items": [1, "two"]
    })");
    // JSON text has no way to write infinity, so it is set on the value after parsing.
    json["infinite"] = HUGE_VAL;
    const JsonReader reader(json);
    struct Case {
        std::function<void()> read;
        const char* description;
    };
    // Each case is a read and the exact description it must fail with. Paths join members with
    // dots and indexes with brackets, as in "nested.inner.id" and "items[1]". The optional readers
    // still fail on a wrong type, and a reader built on a non-object calls it "the answer".
    for (const auto& c : std::initializer_list<Case>{
             {[&] { reader.string("absent"); }, "\"absent\" is missing"},
             {[&] { reader.string("empty"); }, "\"empty\" is null"},
             {[&] { reader.string("text"); }, "\"text\" is not a string"},
             {[&] { reader.optionalString("text"); }, "\"text\" is not a string"},
             {[&] { reader.boolean("flag"); }, "\"flag\" is not a boolean"},
             {[&] { reader.int64("fraction"); }, "\"fraction\" is not a whole number"},
             {[&] { reader.int64("huge"); }, "\"huge\" does not fit a 64-bit integer"},
             {[&] { reader.int64("hugeFloat"); }, "\"hugeFloat\" does not fit a 64-bit integer"},
             {[&] { reader.int64("numeric"); }, "\"numeric\" is not a number"},
             {[&] { reader.number("infinite"); }, "\"infinite\" is out of range"},
             {[&] { reader.object("nested").object("inner").string("id"); }, "\"nested.inner.id\" is missing"},
             {[&] { reader.array("text"); }, "\"text\" is not an array"},
             {[&] { reader.object("items"); }, "\"items\" is not an object"},
             {[&] {
                  // The first element, 1, reads, and the second, "two", fails.
                  const Json& items = reader.array("items");
                  for (std::size_t i = 0; i < items.size(); ++i) {
                      // `elementPath("items", 1)` gives "items[1]".
                      JsonReader::asInt64(items[i], JsonReader::elementPath(reader.memberPath("items"), i));
                  }
              },
              "\"items[1]\" is not a number"},
             {[&] { const JsonReader items(json["items"]); }, "\"the answer\" is not an object"},
         }) {
        EXPECT_EQ(failureOf(c.read), c.description);
    }
}

TEST(JsonReader, ParseOfOutsideTextNeverThrows) {
    // Any top-level value is accepted, not only an object.
    EXPECT_EQ(JsonReader::parse(R"({"a":[1,2]})"), Json::parse(R"({"a":[1,2]})"));
    EXPECT_EQ(JsonReader::parse("\"text\""), Json("text"));
    // Rejected: empty text, an unclosed object, trailing text, a byte that is not valid UTF-8, a
    // number beyond the range of a double, 100000 unclosed brackets, and 300 balanced levels,
    // which are too deep.
    for (const std::string& text : {std::string(""), std::string("{"), std::string("{} trailing"),
                                    std::string("{\"a\":\"\xff\"}"), std::string("1e400"), std::string(100000, '['),
                                    std::string(300, '[') + std::string(300, ']')}) {
        EXPECT_EQ(JsonReader::parse(text), std::nullopt) << text.substr(0, 20);
    }
    // 200 levels parse, so the depth limit lies between 200 and 300.
    EXPECT_TRUE(JsonReader::parse(std::string(200, '[') + std::string(200, ']')).has_value());
}

TEST(JsonReader, ParseReadsMembersAsThePlainParseDoes) {
    // Forty members whose keys repeat: m0 to m9 appear twice, and the last object repeats "a".
    // Comparing the dumps checks that duplicates resolve the same way as in `Json::parse`.
    std::string many = "{";
    for (int member = 0; member < 40; ++member) many += fmt::format("\"m{}\":{},", member % 30, member);
    many += "\"last\":[{\"a\":1,\"a\":2}]}";
    for (const std::string& text : {std::string(R"({"b":1,"a":2,"b":3})"), std::string(R"([{"x":{"y":[null,true]}},-1,2.5,"s"])"),
                                    many}) {
        SCOPED_TRACE(text);
        const std::optional<Json> parsed = JsonReader::parse(text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->dump(), Json::parse(text).dump());
    }
}

// Containers around the deepest value: a scalar is 0, an empty array 1.
std::size_t depthOf(const Json& value) {
    // For example, `[]` has no elements and gives 1, and `[[1]]` gives 2. Iterating an object
    // visits its values.
    std::size_t deepest = 0;
    if (!value.is_structured()) return 0;
    for (const auto& element : value) deepest = std::max(deepest, depthOf(element));
    return deepest + 1;
}

TEST(JsonReader, ParseAgreesWithThePlainParseOnEveryFuzzSeed) {
    std::size_t read = 0;
    // Every regular file under the fuzz corpus folder is read as one seed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TARVO_FUZZ_CORPUS)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // Each seed as it is and without its first byte, which most targets read as a choice.
        for (const std::string_view text : {std::string_view(bytes), std::string_view(bytes).substr(bytes.empty() ? 0 : 1)}) {
            SCOPED_TRACE(entry.path().string());
            const std::optional<Json> bounded = JsonReader::parse(text);
            // With exceptions off, a failed parse gives a discarded value instead of throwing.
            const Json plain = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
            // Whatever the plain parse rejects, the bounded one must reject too. Up to 256 levels
            // both must give the same value, and deeper text must be refused.
            if (plain.is_discarded()) {
                EXPECT_FALSE(bounded.has_value());
            } else if (depthOf(plain) <= 256) {
                ASSERT_TRUE(bounded.has_value());
                EXPECT_EQ(bounded->dump(), plain.dump());
                ++read;
            } else {
                EXPECT_FALSE(bounded.has_value());
            }
        }
    }
    // More than 100 accepted readings are required, so an empty or unreadable corpus cannot pass
    // unnoticed.
    EXPECT_GT(read, 100u);
}

TEST(JsonReader, BodiesKeepTheOrderMembersWereAdded) {
    // Members added in this order must dump in the same order, not sorted by key.
    Json body;
    body["zeta"] = 1;
    body["alpha"] = "two";
    body["mid"] = true;
    EXPECT_EQ(body.dump(), R"({"zeta":1,"alpha":"two","mid":true})");
}
