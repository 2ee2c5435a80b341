#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// The words of one message between two copies of the program over their socket: each word
// followed by a NUL, which no word of a command line can hold.
class SocketWords {
public:
    static std::string encoded(const std::vector<std::string>& words);
    // Every word, the last one whether or not its NUL came.
    static std::vector<std::string> decoded(std::string_view bytes);
};

} // namespace tarvo
