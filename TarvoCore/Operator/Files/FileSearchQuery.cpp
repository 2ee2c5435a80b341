/*
 * Turns free text into the text of a metadata query. Each whitespace-separated term loses the
 * query syntax's own characters, and empty terms are skipped. The kept terms, at most `termsKept`,
 * are joined by "&&", so every term must match.
 */
#include "TarvoCore/Operator/Files/FileSearchQuery.h"

#include <algorithm>
#include <vector>

#include "TarvoBase/Text.h"

namespace tarvo {
namespace {

constexpr std::size_t termsKept = 8;
constexpr std::string_view dropped = "\"\\*?()=&|<>'";

std::string clause(const std::string& term) {
    // Wildcards on both sides let the term occur anywhere in the display name, while the content
    // side only has a trailing wildcard. The `cd` flags ignore case and diacritics, and `w`
    // matches word by word.
    return "(kMDItemDisplayName == \"*" + term + "*\"cd || kMDItemTextContent == \"" + term + "*\"cdw)";
}

} // namespace

std::optional<std::string> FileSearchQuery::metadataQuery(std::string_view query) {
    std::vector<std::string> terms;
    for (std::string term : Text::splitAtWhitespace(query)) {
        std::erase_if(term, [](char c) { return dropped.find(c) != std::string_view::npos; });
        if (!term.empty()) terms.push_back(std::move(term));
        // The limit counts only kept terms, so a term made empty by the drop, such as `"()"`, does
        // not use up one of the eight.
        if (terms.size() == termsKept) break;
    }
    if (terms.empty()) return std::nullopt;
    std::string text;
    for (const std::string& term : terms) {
        if (!text.empty()) text += " && ";
        text += clause(term);
    }
    return text;
}

} // namespace tarvo
