#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace tarvo {

// The words of one language that the press gate holds a control for: the acts that could send,
// buy, delete or confirm something, and the answers that say yes to whatever a dialog asks. Each
// is written as the language writes it; the gate reads them as it reads a control's words.
struct ActWordTable {
    std::string_view language;
    // The language is written without spaces between words (or, as Korean, with endings joined
    // to them), so its words are found anywhere inside a text rather than as words of their own.
    bool foundInsideWords;
    std::span<const std::string_view> acts;
    std::span<const std::string_view> confirming;

    // Every table: English first, its acts the words of `ActPolicy::consequentialPattern` and
    // its answers `ActPolicy::confirmingLabels`.
    static const std::vector<ActWordTable>& all();
};

} // namespace tarvo
