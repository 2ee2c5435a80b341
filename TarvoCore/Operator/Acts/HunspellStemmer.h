#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class Hunspell;

namespace tarvo {

class DictionaryCut;

// Hunspell's stems of a word, from one of the system's dictionaries ("pl_PL"): the stems of a
// language that Snowball has no stemmer for, and the dictionary forms of a language's word
// (`ActDictionary`). The dictionary is read when the stemmer is made (Polish's is 4 MiB of words),
// whole or cut to what a table's acts need (`DictionaryCut`), and one stemmer serves every thread,
// one word at a time. Without the dictionary's files, or where they could not be cut, it knows no
// word.
class HunspellStemmer {
public:
    static constexpr std::string_view dictionaryFolder = "/usr/share/hunspell/";

    explicit HunspellStemmer(std::string_view dictionary);
    HunspellStemmer(std::string_view dictionary, const DictionaryCut& cut);
    // Of an affix file and a word file already looked at.
    HunspellStemmer(const std::filesystem::path& affixes, const std::filesystem::path& words);
    ~HunspellStemmer();
    HunspellStemmer(const HunspellStemmer&) = delete;
    HunspellStemmer& operator=(const HunspellStemmer&) = delete;

    // The dictionary forms of a small-lettered word in UTF-8; none when the dictionary does not know
    // it, or cannot write its letters.
    std::vector<std::string> stems(std::string_view word) const;

private:
    void open(const std::string& affixes, const std::string& words);

    mutable std::mutex mutex_;
    std::unique_ptr<Hunspell> hunspell_;
    std::string encoding_;
};

} // namespace tarvo
