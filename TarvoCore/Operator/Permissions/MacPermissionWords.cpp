/*
 * Fills named placeholders in question templates in one left-to-right pass.
 */
#include "TarvoCore/Operator/Permissions/MacPermissionWords.h"

namespace tarvo {
namespace {

// The value of the placeholder that begins `text`, when `text` begins with one that has a value.
const std::pair<const std::string, std::string>* placeholderAt(std::string_view text,
                                                                const std::map<std::string, std::string>& values) {
    // The name runs from just after the opening brace to the first closing brace. So "{a{app}"
    // looks up "a{app" and finds nothing.
    const std::size_t close = text.find('}');
    if (close == std::string_view::npos) return nullptr;
    const auto found = values.find(std::string(text.substr(1, close - 1)));
    return found == values.end() ? nullptr : &*found;
}

} // namespace

std::string MacPermissionWords::fill(std::string_view text, const std::map<std::string, std::string>& values) {
    std::string out;
    std::size_t index = 0;
    while (index < text.size()) {
        const std::size_t open = text.find('{', index);
        // When no brace is left, `open` is npos and the substring takes the rest of the text.
        out += text.substr(index, open - index);
        if (open == std::string_view::npos) break;
        const auto* placeholder = placeholderAt(text.substr(open), values);
        if (placeholder) {
            out += placeholder->second;
            // Skips the name and both braces. Example: "{app}" at 15 in "Let Tarvo open {app}?"
            // moves the index to 20.
            index = open + placeholder->first.size() + 2;
        } else {
            out += '{';
            // An unmatched brace is copied as it is, and scanning resumes just after it, so a
            // later placeholder still fills.
            index = open + 1;
        }
    }
    return out;
}

} // namespace tarvo
