/*
 * Turns a control answer into the bytes that cross the socket, and back. A plain answer is one
 * status digit, a line break and its text. A question is "?" and then its token, message,
 * informative text and buttons, one line each, with line breaks inside them flattened to spaces so
 * that each stays one line.
 */
#include "TarvoCompanion/Control/ControlAnswer.h"

#include <algorithm>
#include <vector>

#include "TarvoBase/Text.h"

namespace tarvo {
namespace {

constexpr std::string_view questionMark = "?";

// A line of the encoded question; the texts of an alert are single lines anyway.
std::string oneLine(std::string text) {
    std::ranges::replace(text, '\n', ' ');
    return text;
}

} // namespace

std::string ControlAnswer::encoded(const ControlAnswer& answer) {
    // The text may span many lines; decoding takes everything after the first break as the text.
    if (!answer.question) return std::to_string(answer.status) + "\n" + answer.text;
    const ControlAlertPresenter::Question& question = *answer.question;
    std::string bytes = std::string(questionMark) + "\n" + oneLine(question.token) + "\n" +
                        oneLine(question.messageText) + "\n" + oneLine(question.informativeText);
    for (const std::string& button : question.buttons) bytes += "\n" + oneLine(button);
    return bytes;
}

std::optional<ControlAnswer> ControlAnswer::decoded(std::string_view bytes) {
    if (bytes.starts_with(std::string(questionMark) + "\n")) {
        const std::vector<std::string_view> parts = Text::splitAt(bytes.substr(questionMark.size() + 1), '\n');
        // A question needs a token, both texts and at least one button, so at least four parts; an
        // empty token is refused.
        if (parts.size() < 4 || parts[0].empty()) return std::nullopt;
        return asking({std::string(parts[0]), std::string(parts[1]), std::string(parts[2]),
                       std::vector<std::string>(parts.begin() + 3, parts.end())});
    }
    const auto end = bytes.find('\n');
    // Only a single digit before the first break counts: "0\nok" gives status 0 and text "ok",
    // while "12\nok" or bytes with no break give nothing.
    if (end != 1 || bytes[0] < '0' || bytes[0] > '9') return std::nullopt;
    return ControlAnswer{bytes[0] - '0', std::string(bytes.substr(2))};
}

} // namespace tarvo
