#include "Platform/Program/SocketWords.h"

namespace tarvo {

std::string SocketWords::encoded(const std::vector<std::string>& words) {
    std::string bytes;
    for (const std::string& word : words) {
        bytes += word;
        bytes.push_back('\0');
    }
    return bytes;
}

std::vector<std::string> SocketWords::decoded(std::string_view bytes) {
    std::vector<std::string> words;
    while (!bytes.empty()) {
        const auto end = bytes.find('\0');
        words.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    return words;
}

} // namespace tarvo
