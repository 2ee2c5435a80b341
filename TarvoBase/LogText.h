#pragma once

#include <string>
#include <string_view>

namespace tarvo {

// What a log line may hold of text from outside: a value with a line break in it (a link, a
// page's error text) would otherwise write lines of its own into the log.
class LogText {
public:
    // The text on one line, and well-formed UTF-8: a line feed, carriage return or tab reads
    // "\n", "\r" or "\t", any other control character (C0, DEL, C1) "\xHH", the Unicode line and
    // paragraph separators "\u2028" and "\u2029", and each byte that is not part of well-formed
    // UTF-8 (a file name in another encoding) "\xHH". Everything else is kept as it is.
    static std::string oneLine(std::string_view text);
};

} // namespace tarvo
