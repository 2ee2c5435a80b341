#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "TarvoCore/Operator/Acts/ActWordTrie.h"

namespace tarvo {

// The words of English as Debian's word list (wamerican) has them, in small letters: names and
// abbreviations, written with capitals there, are left out. The press gate asks it whether a
// word is English, and how a run of letters with no blank in it splits into words.
class EnglishWords {
public:
    static constexpr std::string_view listPath = "/usr/share/dict/american-english";

    // The list, read from `listPath` the first time it is asked for; empty where it cannot be read.
    static const EnglishWords& list();

    bool contains(std::string_view word) const { return words_.contains(word); }
    // The run of plain small letters (ASCII) is no word of the list, but words of the list run together, each of
    // at least two letters, one of them an act of `acts` (which holds its acts' letters without
    // blanks): "paynow", "deleteall", and not "sender" or "sendai". Without the list, every run
    // that holds an act beside other letters: no word is known to be harmless.
    bool splitsAroundAnAct(std::u32string_view run, const ActWordTrie& acts) const;

    // A run longer than this is not split: no words run together are that long.
    static constexpr std::size_t longestRun = 64;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view word) const { return std::hash<std::string_view>{}(word); }
    };

    explicit EnglishWords(std::string_view path);
    bool containsLetters(std::u32string_view letters) const;

    std::unordered_set<std::string, Hash, std::equal_to<>> words_;
    bool readable_ = false;
};

} // namespace tarvo
