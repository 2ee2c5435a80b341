/*
 * Builds, for one word table, the single analyser its dictionary kind names, plus an optional ICU
 * transliterator into the dictionary's script, and answers a word's dictionary forms. `of` keeps
 * one instance per table behind a mutex and builds it the first time it is asked for. `formsOf`
 * first rewrites a non-ASCII word into the dictionary's script, then hands it to whichever
 * analyser was built.
 */
#include "TarvoCore/Operator/Acts/ActDictionary.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Acts/DictionaryCut.h"
#include "TarvoCore/Operator/Acts/HunspellStemmer.h"
#include "TarvoCore/Operator/Acts/MecabAnalyser.h"
#include "TarvoCore/Operator/Acts/VoikkoAnalyser.h"

namespace tarvo {

ActDictionary::ActDictionary(const ActWordTable& table, Held held) {
    using enum ActWordTable::Dictionary::Kind;
    const ActWordTable::Dictionary& dictionary = table.dictionary;
    // A Hunspell dictionary is cut to the table's entries only when `Held::cut` is asked for and
    // the table passes `DictionaryCut::keepsTheBeginning`; otherwise it is opened whole.
    if (dictionary.kind == hunspell) {
        // A stemmer that changes a word's beginning may give any form an act's stem: its
        // language's dictionary is held whole.
        if (held == Held::whole || !DictionaryCut::keepsTheBeginning(table)) {
            hunspell_ = std::make_unique<HunspellStemmer>(dictionary.name);
        } else {
            hunspell_ = std::make_unique<HunspellStemmer>(dictionary.name, DictionaryCut(table, dictionary.intoScript));
        }
    }
    if (dictionary.kind == voikko) voikko_ = std::make_unique<VoikkoAnalyser>(dictionary.name);
    if (dictionary.kind == mecab) mecab_ = std::make_unique<MecabAnalyser>();
    // A dictionary with no script to write into gets no transliterator, and `formsOf` then passes
    // words on as given.
    if (dictionary.intoScript.empty()) return;
    UErrorCode status = U_ZERO_ERROR;
    const std::string id(dictionary.intoScript);
    intoScript_.reset(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    // An ICU transform id that ICU does not know is thrown as a logic error, so the constructor
    // fails instead of yielding a dictionary that skips the script change.
    if (U_FAILURE(status) || !intoScript_) throw std::logic_error("ICU has no transform " + id);
}

ActDictionary::~ActDictionary() = default;

const ActDictionary& ActDictionary::of(const ActWordTable& table) {
    static std::mutex mutex;
    // Keyed by the table's address and never erased, so the returned reference stays valid until
    // static destruction, and a second table object with equal contents gets a dictionary of its
    // own.
    static std::map<const ActWordTable*, std::unique_ptr<ActDictionary>> opened;
    const std::lock_guard lock(mutex);
    auto& dictionary = opened[&table];
    if (!dictionary) dictionary = std::make_unique<ActDictionary>(table);
    return *dictionary;
}

std::vector<std::string> ActDictionary::formsOf(std::string_view word) const {
    std::string written(word);
    if (intoScript_ && !Text::isAscii(word)) {
        icu::UnicodeString letters = icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), static_cast<int32_t>(word.size())));
        {
            const std::lock_guard lock(intoScriptMutex_);
            intoScript_->transliterate(letters);
        }
        written.clear();
        letters.toUTF8String(written);
    }
    // At most one analyser is set, since the kind is a single value; a kind with none set gives no
    // forms.
    if (hunspell_) return hunspell_->stems(written);
    if (voikko_) return voikko_->baseForms(written);
    if (mecab_) return mecab_->baseForms(written);
    return {};
}

} // namespace tarvo
