/*
 * Writes JSON as canonical text and hashes it, binding a press to one step. canonical puts the run
 * id and a line feed before the step object. digest hashes that text with SHA-256 as hex. approves
 * compares a lower-cased pressed digest with it. The writers recurse through writeValue:
 * writeObject reorders keys, while writeString and writeNumber fix each scalar's single spelling.
 * The public wrappers reuse the same writers, so all callers produce identical bytes.
 */
#include "TarvoCore/Operator/Acts/OperatorPress.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "TarvoBase/HexString.h"
#include "TarvoBase/Sha256.h"
#include "TarvoBase/Text.h"

namespace tarvo {
namespace {

// Declared ahead because writeObject and writeValue call each other for nested objects and arrays.
void writeValue(std::string& out, const JSONValue& value);

void writeString(std::string& out, std::string_view text) {
    out.push_back('"');
    // Once well-formed, every byte of a character above U+007F is at least 0x80, so the bytes can
    // be copied one by one and only ASCII ever needs an escape.
    for (const char byte : Text::wellFormed(text)) {
        switch (byte) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (static_cast<unsigned char>(byte) < 0x20) {
                out += fmt::format("\\u{:04x}", static_cast<unsigned>(byte));
            } else {
                out.push_back(byte);
            }
        }
    }
    out.push_back('"');
}

void writeNumber(std::string& out, double number) {
    // Whole numbers below 1e15 in magnitude fit an int64 exactly and print without a point: 3.0
    // gives "3", and -0.0 passes the test and prints "0".
    if (std::trunc(number) == number && std::fabs(number) < 1e15) {
        out += std::to_string(static_cast<std::int64_t>(number));
        return;
    }
    // Everything else, 1e15 included, takes to_chars' shortest form that reads back as the same
    // double; 2.5 gives "2.5".
    char digits[32];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    if (error == std::errc()) out.append(digits, end);
}

void writeObject(std::string& out, const JSONValue::Object& object) {
    // The map orders keys by their UTF-8 bytes; UTF-16 puts a character above U+FFFF (a surrogate
    // pair) before one in U+E000–U+FFFF, so the order is made again.
    std::vector<std::pair<std::u16string, const JSONValue::Object::value_type*>> members;
    members.reserve(object.size());
    for (const auto& member : object) members.emplace_back(Text::utf16(member.first), &member);
    // Sorts by the UTF-16 copies. U+FF5E is EF BD 9E in UTF-8 but 0xFF5E in UTF-16, while U+1F600
    // is F0 9F 98 80 but starts with 0xD83D. So the map lists U+FF5E first, and this sort puts
    // U+1F600 first.
    std::ranges::sort(members, {}, &decltype(members)::value_type::first);
    out.push_back('{');
    bool first = true;
    for (const auto& [units, member] : members) {
        // std::exchange returns the old flag, so a comma precedes every member but the first.
        if (!std::exchange(first, false)) out.push_back(',');
        // The key is written from its UTF-8 text; the UTF-16 copy only decided the order.
        writeString(out, member->first);
        out.push_back(':');
        writeValue(out, member->second);
    }
    out.push_back('}');
}

void writeValue(std::string& out, const JSONValue& value) {
    std::visit(
        [&out](const auto& payload) {
            using Case = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Case, std::string>) {
                writeString(out, payload);
            } else if constexpr (std::is_same_v<Case, double>) {
                writeNumber(out, payload);
            } else if constexpr (std::is_same_v<Case, bool>) {
                out += payload ? "true" : "false";
            } else if constexpr (std::is_same_v<Case, JSONValue::Array>) {
                out.push_back('[');
                bool first = true;
                for (const JSONValue& element : payload) {
                    if (!std::exchange(first, false)) out.push_back(',');
                    writeValue(out, element);
                }
                out.push_back(']');
            } else if constexpr (std::is_same_v<Case, JSONValue::Object>) {
                writeObject(out, payload);
            } else {
                // Every alternative not named above is written as null.
                out += "null";
            }
        },
        value.value());
}

} // namespace

std::string OperatorPress::canonical(std::string_view runId, const JSONValue::Object& step) {
    std::string text(runId);
    // The run id goes in unescaped, followed by a line feed and the step object's canonical bytes.
    text.push_back('\n');
    writeObject(text, step);
    return text;
}

std::string OperatorPress::digest(std::string_view runId, const JSONValue::Object& step) {
    return hexString(Sha256::of(canonical(runId, step)));
}

bool OperatorPress::approves(const std::optional<std::string>& pressed, std::string_view runId,
                             const std::optional<JSONValue::Object>& step) {
    // Only the pressed text is lower-cased, because digest already yields lower-case hex. An
    // absent press or step approves nothing.
    return pressed && step && Text::lowercased(*pressed) == digest(runId, *step);
}

std::string OperatorPress::object(const JSONValue::Object& object) {
    std::string out;
    writeObject(out, object);
    return out;
}

std::string OperatorPress::value(const JSONValue& value) {
    std::string out;
    writeValue(out, value);
    return out;
}

std::string OperatorPress::string(std::string_view text) {
    std::string out;
    writeString(out, text);
    return out;
}

} // namespace tarvo
