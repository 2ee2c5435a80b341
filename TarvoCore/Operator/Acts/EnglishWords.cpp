#include "TarvoCore/Operator/Acts/EnglishWords.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Acts/WordFile.h"

namespace tarvo {

const EnglishWords& EnglishWords::list() {
    static const EnglishWords words(listPath);
    return words;
}

EnglishWords::EnglishWords(std::string_view path) {
    const std::optional<std::string> file = WordFile::read(path);
    if (!file) return;
    for (const std::string_view line : Text::splitAt(*file, '\n')) {
        const bool plain = std::ranges::none_of(line, [](char c) { return (c >= 'A' && c <= 'Z') || c == '\''; });
        if (plain && !line.empty()) words_.emplace(line);
    }
    // A list of nothing but names knows no word to tell apart.
    readable_ = !words_.empty();
}

bool EnglishWords::containsLetters(std::u32string_view letters) const {
    if (letters.size() < 2) return false;
    // The runs asked about are of plain small letters.
    std::string word(letters.size(), ' ');
    std::ranges::transform(letters, word.begin(), [](char32_t c) { return static_cast<char>(c); });
    return contains(word);
}

bool EnglishWords::splitsAroundAnAct(std::u32string_view run, const ActWordTrie& acts) const {
    const std::size_t size = run.size();
    if (size > longestRun) return false;
    // Where an act stands in the run, found before any word is looked up: most runs hold none.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t start = 0; start < size; ++start) {
        ActWordTrie::Node node = ActWordTrie::root;
        for (std::size_t at = start; at < size; ++at) {
            const auto next = acts.next(node, run[at]);
            if (!next) break;
            node = *next;
            if (acts.endsAWord(node) && (start > 0 || at + 1 < size)) spans.emplace_back(start, at + 1);
        }
    }
    if (spans.empty()) return false;
    // Without the list no run is known to be a word of its own.
    if (!readable_) return true;
    if (containsLetters(run)) return false;
    // Whether the run's letters before a place, and after it, are words of the list run together.
    std::vector<bool> wordsBefore(size + 1, false);
    std::vector<bool> wordsAfter(size + 1, false);
    wordsBefore[0] = true;
    wordsAfter[size] = true;
    for (std::size_t end = 2; end <= size; ++end) {
        for (std::size_t start = 0; start + 2 <= end && !wordsBefore[end]; ++start) {
            wordsBefore[end] = wordsBefore[start] && containsLetters(run.substr(start, end - start));
        }
    }
    for (std::size_t start = size - 1; start-- > 0;) {
        for (std::size_t end = size; end >= start + 2 && !wordsAfter[start]; --end) {
            wordsAfter[start] = wordsAfter[end] && containsLetters(run.substr(start, end - start));
        }
    }
    return std::ranges::any_of(spans, [&](const auto& span) { return wordsBefore[span.first] && wordsAfter[span.second]; });
}

} // namespace tarvo
