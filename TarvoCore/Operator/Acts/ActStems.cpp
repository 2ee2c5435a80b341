#include "TarvoCore/Operator/Acts/ActStems.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Acts/ActWordTable.h"
#include "TarvoCore/Operator/Acts/EnglishWords.h"
#include "TarvoCore/Operator/Acts/HunspellStemmer.h"
#include "TarvoCore/Operator/Acts/SnowballStemmer.h"

namespace tarvo {
namespace {

using Stems = std::vector<std::string>;

UScriptCode scriptOfWord(std::string_view word) {
    for (const char32_t c : Text::scalars(word)) {
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
        if (U_SUCCESS(status) && script != USCRIPT_COMMON && script != USCRIPT_INHERITED) return script;
    }
    return USCRIPT_COMMON;
}

// Snowball's stemmers that change a word's start as well as its end (articles, prefixes, initial
// mutations); every other stemmer, and Hunspell's dictionary forms, keep a word's first letters but
// for their marks. Serbian writes the stem of a Cyrillic word in Latin letters.
constexpr std::array<std::string_view, 6> stemmersOfBeginnings{"arabic", "greek", "indonesian", "irish", "tamil", "yiddish"};
constexpr std::string_view stemmerIntoLatin = "serbian";

bool keepsTheBeginning(const ActWordTable& table) {
    return std::ranges::find(stemmersOfBeginnings, table.stemmer) == stemmersOfBeginnings.end();
}

// A stemmer that keeps a word's beginning takes an inflection and its dictionary form to one stem
// only where both begin alike (the languages it reads inflect by endings), so a word that begins
// with no act's first three letters is not stemmed. One that changes the beginning keeps the
// letters after it: a word holds the second to fourth letters of the stem it has.
constexpr std::size_t beginningLength = 3;

// The letters of a word without their marks, at most `most` of them.
std::u32string lettersOf(std::string_view word, std::size_t most) {
    std::u32string letters;
    for (const char32_t c : Text::scalars(word)) {
        if (letters.size() == most) break;
        if (c < 0x80) {
            letters.push_back(c);
            continue;
        }
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* apart = icu::Normalizer2::getNFDInstance(status);
        icu::UnicodeString decomposed;
        if (U_SUCCESS(status) && apart && apart->getDecomposition(static_cast<UChar32>(c), decomposed)) {
            letters.push_back(static_cast<char32_t>(decomposed.char32At(0)));
        } else if (const int8_t type = u_charType(static_cast<UChar32>(c));
                   type != U_NON_SPACING_MARK && type != U_COMBINING_SPACING_MARK && type != U_ENCLOSING_MARK) {
            letters.push_back(c);
        }
    }
    return letters;
}

std::u32string beginningOf(std::string_view word) { return lettersOf(word, beginningLength); }

const HunspellStemmer& hunspellFor(std::string_view dictionary) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::unique_ptr<HunspellStemmer>> opened;
    const std::lock_guard lock(mutex);
    auto& stemmer = opened[std::string(dictionary)];
    if (!stemmer) stemmer = std::make_unique<HunspellStemmer>(dictionary);
    return *stemmer;
}

// One language of the tables as its stemmer reads it.
struct Language {
    const ActWordTable* table;
    std::vector<UScriptCode> scripts;
    // The acts by the stems of their first word; each act as its words' stems.
    std::unordered_map<std::string, std::vector<std::vector<Stems>>> actsByFirstStem;
    // The beginnings of the acts' words and stems, one of which a word needs to be stemmed.
    std::unordered_set<std::u32string> beginnings;
    bool keepsTheBeginning;
    // Where the stemmer changes the beginning: the second to fourth letters of the acts' stems,
    // one of which a word needs to hold to be stemmed; none when a stem is shorter.
    std::unordered_set<std::u32string> cores;
    bool everyWordRead = false;
};

// The stems of a word by the language's stemmer: one stem of Snowball's; the word itself and each
// stem a dictionary gives.
Stems stemsOf(const ActWordTable& table, std::size_t index, std::string_view word) {
    if (table.morphology == ActWordTable::Morphology::hunspell) {
        Stems stems = hunspellFor(table.stemmer).stems(word);
        stems.emplace_back(word);
        return stems;
    }
    // A stemmer keeps its work in itself: each thread has its own, made when first asked for.
    thread_local std::vector<std::unique_ptr<SnowballStemmer>> stemmers;
    if (stemmers.size() <= index) stemmers.resize(index + 1);
    if (!stemmers[index]) stemmers[index] = std::make_unique<SnowballStemmer>(table.stemmer);
    return {stemmers[index]->stem(word)};
}

const std::vector<Language>& languages() {
    static const std::vector<Language> read = [] {
        std::vector<Language> all;
        const std::vector<ActWordTable>& tables = ActWordTable::all();
        for (std::size_t index = 0; index < tables.size(); ++index) {
            const ActWordTable& table = tables[index];
            if (table.morphology == ActWordTable::Morphology::none) continue;
            Language language{&table, {}, {}, {}, keepsTheBeginning(table), {}};
            const auto seeScripts = [&](std::string_view words) {
                const UScriptCode script = scriptOfWord(words);
                if (std::ranges::find(language.scripts, script) == language.scripts.end()) language.scripts.push_back(script);
            };
            for (const std::string_view answer : table.confirming) seeScripts(answer);
            for (const std::string_view act : table.acts) {
                seeScripts(act);
                std::vector<Stems> words;
                for (const std::string& word : ActStems::wordsOf(act)) {
                    words.push_back(stemsOf(table, index, word));
                    language.beginnings.insert(beginningOf(word));
                    for (const std::string& stem : words.back()) {
                        language.beginnings.insert(beginningOf(stem));
                        const std::u32string letters = lettersOf(stem, std::string::npos);
                        if (letters.size() > beginningLength) {
                            language.cores.insert(letters.substr(1, beginningLength));
                        } else {
                            language.everyWordRead = true;
                        }
                    }
                }
                if (words.empty()) continue;
                for (const std::string& first : words.front()) {
                    language.actsByFirstStem[first].push_back(words);
                }
            }
            all.push_back(std::move(language));
        }
        return all;
    }();
    return read;
}

// The words of a text of ASCII alone, as `wordsOf` takes them: the letters between other
// characters, in small letters (no ASCII character is invisible, a mark or a letter of no case).
std::vector<std::string> asciiWordsOf(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            word.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        } else if (!word.empty()) {
            words.push_back(std::exchange(word, {}));
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// Every script some language's stemmer reads.
const std::bitset<USCRIPT_CODE_LIMIT>& scriptsRead() {
    static const std::bitset<USCRIPT_CODE_LIMIT> scripts = [] {
        std::bitset<USCRIPT_CODE_LIMIT> all;
        for (const Language& language : languages()) {
            for (const UScriptCode script : language.scripts) {
                if (script >= 0 && script < USCRIPT_CODE_LIMIT) all.set(static_cast<std::size_t>(script));
            }
        }
        return all;
    }();
    return scripts;
}

bool shareAStem(const Stems& one, const Stems& other) {
    return std::ranges::any_of(one, [&](const std::string& stem) { return std::ranges::find(other, stem) != other.end(); });
}

} // namespace

std::vector<std::string> ActStems::wordsOf(std::string_view text) {
    if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return asciiWordsOf(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* composed = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !composed) throw std::logic_error("the normalisation tables cannot be opened");
    const std::string wellFormed = Text::wellFormed(text);
    icu::UnicodeString whole = composed->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(wellFormed.data(), static_cast<int32_t>(wellFormed.size()))), status);
    if (U_FAILURE(status)) throw std::logic_error("the text cannot be normalised");
    whole.toLower(icu::Locale::getRoot());
    std::vector<std::string> words;
    std::u32string word;
    const auto endWord = [&] {
        if (!word.empty()) words.push_back(Text::fromScalars(std::exchange(word, {})));
    };
    for (int32_t i = 0; i < whole.length(); i = whole.moveIndex32(i, 1)) {
        const UChar32 c = whole.char32At(i);
        const int8_t type = u_charType(c);
        const bool mark = type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
        if (u_isalpha(c) || (mark && !word.empty())) {
            word.push_back(static_cast<char32_t>(c));
        } else if (type != U_FORMAT_CHAR && !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
            endWord();
        }
    }
    endWord();
    return words;
}

bool ActStems::readsScript(int script) {
    return script >= 0 && script < USCRIPT_CODE_LIMIT && scriptsRead().test(static_cast<std::size_t>(script));
}

bool ActStems::standIn(const std::vector<std::string>& words) {
    if (words.empty()) return false;
    // Each word is looked at once however often it stands in the text.
    std::unordered_map<std::string_view, std::size_t> seen;
    std::vector<std::size_t> wordAt(words.size());
    std::vector<std::string_view> distinct;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const auto [found, added] = seen.try_emplace(words[at], distinct.size());
        if (added) distinct.push_back(words[at]);
        wordAt[at] = found->second;
    }
    const EnglishWords& english = EnglishWords::list();
    std::vector<bool> isEnglish(distinct.size());
    for (std::size_t word = 0; word < distinct.size(); ++word) isEnglish[word] = english.contains(distinct[word]);
    if (std::ranges::all_of(isEnglish, std::identity{})) return false;
    std::vector<UScriptCode> scripts(distinct.size());
    for (std::size_t word = 0; word < distinct.size(); ++word) scripts[word] = scriptOfWord(distinct[word]);
    const auto readByNone = [](UScriptCode script) { return !readsScript(script); };
    if (std::ranges::all_of(scripts, readByNone)) return false;
    std::vector<std::u32string> beginnings(distinct.size());
    for (std::size_t word = 0; word < distinct.size(); ++word) beginnings[word] = beginningOf(distinct[word]);
    std::vector<std::optional<std::u32string>> letters(distinct.size());
    const auto holdsACore = [&](const Language& language, std::size_t word) {
        if (language.everyWordRead) return true;
        if (!letters[word]) letters[word] = lettersOf(distinct[word], std::string::npos);
        const std::u32string& read = *letters[word];
        for (std::size_t at = 0; at + beginningLength <= read.size(); ++at) {
            if (language.cores.contains(read.substr(at, beginningLength))) return true;
        }
        return false;
    };
    const auto worthStemming = [&](const Language& language, std::size_t word) {
        if (std::ranges::find(language.scripts, scripts[word]) == language.scripts.end()) return false;
        if (language.table->stemmer == stemmerIntoLatin && scripts[word] != USCRIPT_LATIN) return true;
        if (language.keepsTheBeginning) return language.beginnings.contains(beginnings[word]);
        return holdsACore(language, word);
    };
    const std::vector<ActWordTable>& tables = ActWordTable::all();
    std::vector<std::optional<Stems>> stems(distinct.size());
    for (const Language& language : languages()) {
        const ActWordTable& table = *language.table;
        const auto index = static_cast<std::size_t>(&table - tables.data());
        std::ranges::fill(stems, std::nullopt);
        const auto stemsOfWord = [&](std::size_t word) -> const Stems& {
            if (!stems[word]) {
                stems[word] = worthStemming(language, word) ? stemsOf(table, index, distinct[word]) : Stems{};
            }
            return *stems[word];
        };
        const auto stemsAt = [&](std::size_t at) -> const Stems& { return stemsOfWord(wordAt[at]); };
        // Only a word whose stem begins an act is looked for where it stands.
        bool beginsAnAct = false;
        for (std::size_t word = 0; word < distinct.size() && !beginsAnAct; ++word) {
            beginsAnAct = std::ranges::any_of(stemsOfWord(word), [&](const std::string& stem) {
                return language.actsByFirstStem.contains(stem);
            });
        }
        if (!beginsAnAct) continue;
        for (std::size_t at = 0; at < words.size(); ++at) {
            for (const std::string& stem : stemsAt(at)) {
                const auto found = language.actsByFirstStem.find(stem);
                if (found == language.actsByFirstStem.end()) continue;
                for (const std::vector<Stems>& act : found->second) {
                    if (at + act.size() > words.size()) continue;
                    bool matches = true;
                    bool allEnglish = isEnglish[wordAt[at]];
                    for (std::size_t next = 1; next < act.size() && matches; ++next) {
                        matches = shareAStem(stemsAt(at + next), act[next]);
                        allEnglish = allEnglish && isEnglish[wordAt[at + next]];
                    }
                    if (matches && !allEnglish) return true;
                }
            }
        }
    }
    return false;
}

} // namespace tarvo
