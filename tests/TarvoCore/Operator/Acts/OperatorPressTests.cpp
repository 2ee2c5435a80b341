/*
 * Pins the canonical JSON text that OperatorPress writes for a step, the hexadecimal SHA-256
 * digest taken over that text, and the check that accepts a digest only for the same run and step.
 * Steps are parsed from JSON text into JSONValue objects and written back with object(). The
 * results are compared against fixed text and digests, with canonical() expected to be the run
 * identifier, a newline, then object()'s text. The last test writes random nested values and reads
 * them back to show the form is stable and that every object's keys are ordered by UTF-16.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "TarvoBase/JsonReader.h"
#include "TarvoBase/Text.h"
#include "TarvoClient/JSONValue.h"
#include "TarvoCore/Operator/Acts/OperatorPress.h"

using tarvo::JSONValue;
using tarvo::OperatorPress;
using tarvo::Text;

namespace {

// Parses JSON text into a step object. A parse failure is recorded as a test failure, and an empty
// object is used instead, so the caller's expectations still run and fail rather than the test
// dereferencing an empty result.
JSONValue::Object stepFrom(const std::string& json) {
    const auto parsed = tarvo::JsonReader::parse(json);
    EXPECT_TRUE(parsed) << json;
    return JSONValue::objectFromJson(parsed.value_or(tarvo::Json::object()));
}

// Builds a JSONValue that holds a double through the in-place constructor, so integral test values
// such as 3 or -42 are still written as doubles.
JSONValue number(double value) { return JSONValue(std::in_place_type<double>, value); }

} // namespace

// The digests were written by a separate writer, in Python, and checked with printf and sha256sum.
TEST(OperatorPress, DigestsAStepByteForByteAsTheServiceDoes) {
    // Each case holds the run identifier, the step as it might arrive with spaces and any key
    // order, the object text expected for it, and the lowercase hex digest of runId, a newline and
    // that text.
    struct Case {
        std::string runId;
        std::string step;
        std::string object;
        std::string digest;
    };
    // Shared expected text: 3 and 3.0 parse to the same double, so both steps must write
    // "amount":3 and give one digest. Keys come out sorted and without spaces.
    const std::string scroll = R"({"amount":3,"app":"Safari","direction":"down","kind":"scroll"})";
    for (const Case& c : std::vector<Case>{
             {"r1", R"({"kind": "scroll", "app": "Safari", "direction": "down", "amount": 3})", scroll,
              "c7d6ed10f3c2c203f2e07c2afc704f6453bab7fb97f419536c5671932db47d20"},
             {"r1", R"({"kind": "scroll", "app": "Safari", "direction": "down", "amount": 3.0})", scroll,
              "c7d6ed10f3c2c203f2e07c2afc704f6453bab7fb97f419536c5671932db47d20"},
             {"r1", R"({"kind": "scroll", "app": "Safari", "direction": "down", "amount": 2.5})",
              R"({"amount":2.5,"app":"Safari","direction":"down","kind":"scroll"})",
              "c1c49b4d4b54c5688085f0f75178e415632f75ce5d9414f98f916c193a600915"},
             {"r1", "{\"kind\":\"type_text\",\"app\":\"Editor\",\"text\":\"a\\nb\\u001b/\xC3\xA9\\\"\\\\\x7F\\t\"}",
              "{\"app\":\"Editor\",\"kind\":\"type_text\",\"text\":\"a\\nb\\u001b/\xC3\xA9\\\"\\\\\x7F\\t\"}",
              "c421a2e8df261dee5ddc3abe5ebaf95a81c9656c9f179ec740b89b5619759613"},
             {"r1", "{\"\xF0\x9F\x98\x80\":1,\"\xEF\xBD\xA1\":2,\"a\":{\"b\":[true,null,-0.0]}}",
              "{\"a\":{\"b\":[true,null,0]},\"\xF0\x9F\x98\x80\":1,\"\xEF\xBD\xA1\":2}",
              "adeed5873c035eb696343e3445ac83c7cda69496686ee05dfbc436f22298ef5f"},
             {"run-7", R"({"kind":"key","app":"Editor","key":"return","modifiers":["command","shift"]})",
              R"({"app":"Editor","key":"return","kind":"key","modifiers":["command","shift"]})",
              "ee4edaa225e58c73f46d5b329923722c06ee822d2b1d6d605d677538204bfd67"},
         }) {
        // Each case is checked at three layers, so a digest mismatch can be told apart from a
        // writing mismatch: the object text, then the run-prefixed text, then the digest.
        const JSONValue::Object step = stepFrom(c.step);
        EXPECT_EQ(OperatorPress::object(step), c.object) << c.step;
        EXPECT_EQ(OperatorPress::canonical(c.runId, step), c.runId + "\n" + c.object);
        EXPECT_EQ(OperatorPress::digest(c.runId, step), c.digest) << c.step;
    }
}

// approves compares a claimed digest with the digest of this run and step. Hex case is ignored,
// but any other difference refuses, as do an absent digest or an absent step.
TEST(OperatorPress, ApprovesOnlyTheDigestOfThisRunAndStep) {
    const JSONValue::Object step = stepFrom(R"({"kind":"key","app":"Editor","key":"return","modifiers":["command","shift"]})");
    const std::string digest = "ee4edaa225e58c73f46d5b329923722c06ee822d2b1d6d605d677538204bfd67";
    std::string upper = digest;
    // Uppercases only a to f, the letters a hex digest can hold, to show that approval ignores hex
    // case.
    std::ranges::transform(upper, upper.begin(), [](char c) { return c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c; });
    std::string changed = digest;
    // Sets one hex digit to a different one ('0' becomes '1', anything else becomes '0'), so the
    // changed digest never equals the original.
    changed[17] = changed[17] == '0' ? '1' : '0';

    EXPECT_TRUE(OperatorPress::approves(digest, "run-7", step));
    EXPECT_TRUE(OperatorPress::approves(upper, "run-7", step));
    EXPECT_FALSE(OperatorPress::approves(std::nullopt, "run-7", step));
    EXPECT_FALSE(OperatorPress::approves(digest, "run-7", std::nullopt));
    EXPECT_FALSE(OperatorPress::approves(changed, "run-7", step));
    EXPECT_FALSE(OperatorPress::approves(digest, "run-8", step));
    // A trailing space is refused, so the claim is not trimmed before comparing; the empty string
    // is refused as well.
    EXPECT_FALSE(OperatorPress::approves(digest + " ", "run-7", step));
    EXPECT_FALSE(OperatorPress::approves("", "run-7", step));
}

// Fixes the text of single numbers. Integral doubles print without a fraction and both zeros print
// as 0. Exponents carry a sign and at least two digits, as 1e+15 and 1e-07 show.
// 123456789012345678.0, which as a double is exactly 123456789012345680, prints in full, while
// 1e15 and 1e21 take exponent form.
TEST(OperatorPress, WritesNumbersAndStringsInOneFixedForm) {
    struct Number {
        double value;
        std::string text;
    };
    for (const Number& c : std::vector<Number>{
             {0, "0"},
             {-0.0, "0"},
             {3, "3"},
             {-42, "-42"},
             {2.5, "2.5"},
             {-0.1, "-0.1"},
             {999999999999999, "999999999999999"},
             {-999999999999999, "-999999999999999"},
             {1e15, "1e+15"},
             {123456789012345678.0, "123456789012345680"},
             {1e21, "1e+21"},
             {0.000001, "1e-06"},
             {1e-7, "1e-07"},
             {5e-324, "5e-324"},
         }) {
        EXPECT_EQ(OperatorPress::value(number(c.value)), c.text) << c.text;
    }

    struct Escape {
        std::string text;
        std::string written;
    };
    for (const Escape& c : std::vector<Escape>{
             {"plain", "\"plain\""},
             {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
             {std::string("\0\x01\x0B\x1F", 4), "\"\\u0000\\u0001\\u000b\\u001f\""},
             {"\"\\/", "\"\\\"\\\\/\""},
             {"\x7F\xC2\x85\xE2\x80\xA8\xC3\xA9\xF0\x9F\x98\x80", "\"\x7F\xC2\x85\xE2\x80\xA8\xC3\xA9\xF0\x9F\x98\x80\""},
         }) {
        EXPECT_EQ(OperatorPress::string(c.text), c.written) << c.written;
    }
    // Empty containers write as [] and {}. A two-member object writes its keys sorted, a before b,
    // whatever order they were given in, and a default JSONValue writes as null.
    const JSONValue::Array empty;
    EXPECT_EQ(OperatorPress::value(JSONValue(std::in_place_type<JSONValue::Array>, empty)), "[]");
    EXPECT_EQ(OperatorPress::object({}), "{}");
    EXPECT_EQ(OperatorPress::object({{"b", JSONValue()}, {"a", JSONValue(std::in_place_type<bool>, false)}}),
              R"({"a":false,"b":null})");
}

// Random steps, nested, with escapes and keys beyond the Basic Multilingual Plane: the text reads
// back as the same value, with every object's keys in UTF-16 order.
TEST(OperatorPress, WritesJsonThatReadsBackInUtf16KeyOrder) {
    // A fixed seed makes every round reproducible, so a failing text printed by the asserts can be
    // rebuilt.
    std::mt19937 random(51);
    // The pieces mix ASCII, characters that need escapes, a NUL built with an explicit length, and
    // two-, three- and four-byte UTF-8 sequences, so the UTF-8 byte order and the UTF-16 order of
    // keys can disagree.
    const std::vector<std::string> pieces{"a", "Z", "\"", "\\", "\n", std::string("\0", 1), "\x1F", "\x7F", "/",
                                          "\xC3\xA9", "\xEF\xBD\xA1", "\xEE\x80\x80", "\xEF\xBF\xBF",
                                          "\xF0\x9F\x98\x80", "\xF0\x90\x80\x80", "\xE2\x80\xA8"};
    const auto text = [&] {
        std::string made;
        // Zero to four pieces, so empty strings and empty keys occur as well.
        for (unsigned count = random() % 5; count > 0; --count) made += pieces[random() % pieces.size()];
        return made;
    };
    // Builds a random value. Up to depth 3 it may nest arrays or objects; past depth 3 only
    // scalars (cases 0 to 3) are drawn, which bounds the nesting.
    const auto grow = [&](const auto& self, int depth) -> JSONValue {
        switch (depth > 3 ? random() % 4 : random() % 6) {
        case 0: return JSONValue(std::in_place_type<std::string>, text());
        case 1: {
            std::uniform_real_distribution<double> any(-1e18, 1e18);
            // Half the numbers are whole values up to about 1e14 in magnitude, the rest fractions
            // up to 1e9. About one in seven is replaced by -0.0, which writes as 0 and must still
            // compare equal to the step when read back.
            const double value = random() % 2 ? std::round(any(random) / 1e4) : any(random) / 1e9;
            return number(random() % 7 == 0 ? -0.0 : value);
        }
        case 2: return JSONValue(std::in_place_type<bool>, random() % 2 == 0);
        case 3: return JSONValue();
        case 4: {
            JSONValue::Array elements;
            for (unsigned count = random() % 4; count > 0; --count) elements.push_back(self(self, depth + 1));
            return JSONValue(std::in_place_type<JSONValue::Array>, std::move(elements));
        }
        default: {
            JSONValue::Object members;
            for (unsigned count = random() % 6; count > 0; --count) members.emplace(text(), self(self, depth + 1));
            return JSONValue(std::in_place_type<JSONValue::Object>, std::move(members));
        }
        }
    };
    // Recurses through its own argument. ordered_json keeps keys in the order they appear in the
    // text, so each object's keys must be strictly increasing as UTF-16 strings, which also rules
    // out duplicates.
    const auto keysInUtf16Order = [](const auto& self, const nlohmann::ordered_json& json) -> bool {
        if (json.is_array()) return std::ranges::all_of(json, [&](const auto& element) { return self(self, element); });
        if (!json.is_object()) return true;
        std::vector<std::u16string> keys;
        for (const auto& [key, member] : json.items()) {
            keys.push_back(Text::utf16(key));
            if (!self(self, member)) return false;
        }
        return std::ranges::is_sorted(keys) && std::ranges::adjacent_find(keys) == keys.end();
    };
    for (int round = 0; round < 500; ++round) {
        JSONValue::Object step;
        for (unsigned count = random() % 8; count > 0; --count) step.emplace(text(), grow(grow, 0));
        // Each round makes three checks: the key order in the written text, that reading it back
        // gives the same step, and that writing the read-back value again gives identical text.
        const std::string written = OperatorPress::object(step);
        const auto ordered = nlohmann::ordered_json::parse(written);
        ASSERT_TRUE(keysInUtf16Order(keysInUtf16Order, ordered)) << written;
        ASSERT_EQ(JSONValue::objectFromJson(tarvo::Json::parse(written)), step) << written;
        ASSERT_EQ(OperatorPress::object(JSONValue::objectFromJson(tarvo::Json::parse(written))), written);
    }
}
