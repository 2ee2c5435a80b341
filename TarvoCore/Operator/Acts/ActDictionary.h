#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

#include "TarvoCore/Operator/Acts/ActWordTable.h"

U_NAMESPACE_BEGIN
class Transliterator;
U_NAMESPACE_END

namespace tarvo {

class HunspellStemmer;
class MecabAnalyser;
class VoikkoAnalyser;

// A language's own dictionary (`ActWordTable::Dictionary`): Hunspell's or Voikko's reading of an
// inflected word back to its dictionary forms ("törli" to "töröl", "удали" to "удалить",
// "poistetaanko" to "poistaa"). Each is read once, the first time a word of its language needs it
// (a whole Hunspell dictionary is 3 to 37 MiB of memory), never at the companion's start. Of a
// Hunspell dictionary only the entries that can give the table's acts' forms are held
// (`DictionaryCut`). One whose files cannot be read or cut is said in the log once (`WordFile`) and
// knows no word.
class ActDictionary {
public:
    // How much of a Hunspell dictionary is held.
    enum class Held : std::uint8_t { cut, whole };

    explicit ActDictionary(const ActWordTable& table, Held held = Held::cut);
    ~ActDictionary();
    ActDictionary(const ActDictionary&) = delete;
    ActDictionary& operator=(const ActDictionary&) = delete;

    // The table's dictionary, read the first time it is asked for; one per table.
    static const ActDictionary& of(const ActWordTable& table);

    // The dictionary forms of a small-lettered word in UTF-8, written as the dictionary writes them
    // (a Cyrillic Serbian word is read in Latin letters); none when the dictionary does not know it.
    // MeCab takes a Japanese text, which is written without blanks, and gives its words' forms.
    std::vector<std::string> formsOf(std::string_view word) const;

private:
    std::unique_ptr<HunspellStemmer> hunspell_;
    std::unique_ptr<VoikkoAnalyser> voikko_;
    std::unique_ptr<MecabAnalyser> mecab_;
    // A transliterator keeps no state between words but is not shared between threads.
    mutable std::mutex intoScriptMutex_;
    std::unique_ptr<icu::Transliterator> intoScript_;
};

} // namespace tarvo
