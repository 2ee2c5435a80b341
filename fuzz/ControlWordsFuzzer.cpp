#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "Platform/Program/SocketWords.h"
#include "TarvoCompanion/Control/ControlAnswer.h"

// What crosses the control socket between two copies of the program, as the first byte picks:
// the words of a message (0), the bytes of an answer (1), or an answer built from the rest (2),
// a question when its first byte is odd, whose parts the byte 0x01 divides.
//
// A message reads as words that hold no NUL and that, written again, are the same bytes (their
// last NUL added when it had not come). An answer read from any bytes is a status of one digit or
// a question with a token and a button, and written again is the same bytes. An answer written
// reads back as itself, but for the line breaks of a question's lines, which become spaces.
namespace {

using namespace tarvo;
using fuzz::require;

void message(std::string_view bytes) {
    const std::vector<std::string> words = SocketWords::decoded(bytes);
    for (const std::string& word : words) require(word.find('\0') == std::string::npos);
    const std::string again = SocketWords::encoded(words);
    require(again == (bytes.empty() || bytes.ends_with('\0') ? std::string(bytes) : std::string(bytes) + '\0'));
}

void answer(std::string_view bytes) {
    const auto read = ControlAnswer::decoded(bytes);
    if (!read) return;
    require(read->status >= 0 && read->status <= 9);
    if (read->question) require(!read->question->token.empty() && !read->question->buttons.empty());
    require(ControlAnswer::encoded(*read) == bytes);
}

std::vector<std::string> parts(std::string_view text) {
    std::vector<std::string> found(1);
    for (const char c : text) {
        if (c == '\x01') {
            found.emplace_back();
        } else {
            found.back().push_back(c);
        }
    }
    return found;
}

std::string oneLine(std::string text) {
    std::ranges::replace(text, '\n', ' ');
    return text;
}

void built(std::string_view rest) {
    if (rest.empty()) return;
    const bool asking = rest.front() % 2 == 1;
    const std::string_view body = rest.substr(1);
    if (!asking) {
        const ControlAnswer written(static_cast<unsigned char>(rest.front()) / 2 % 10, std::string(body));
        require(ControlAnswer::decoded(ControlAnswer::encoded(written)) == written);
        return;
    }
    const std::vector<std::string> pieces = parts(body);
    if (pieces.size() < 4 || pieces[0].empty()) return;
    const ControlAlertPresenter::Question question{pieces[0], pieces[1], pieces[2], {pieces.begin() + 3, pieces.end()}};
    ControlAlertPresenter::Question expected{oneLine(question.token), oneLine(question.messageText),
                                             oneLine(question.informativeText), {}};
    for (const std::string& button : question.buttons) expected.buttons.push_back(oneLine(button));
    require(ControlAnswer::decoded(ControlAnswer::encoded(ControlAnswer::asking(question))) ==
            ControlAnswer::asking(expected));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest = fuzz::text(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: message(rest); break;
    case 1: answer(rest); break;
    default: built(rest); break;
    }
    return 0;
}
