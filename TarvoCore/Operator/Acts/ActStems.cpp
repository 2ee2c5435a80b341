#include "TarvoCore/Operator/Acts/ActStems.h"

#include <algorithm>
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
#include <unicode/utf8.h>

#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Acts/ActDictionary.h"
#include "TarvoCore/Operator/Acts/ActWordTable.h"
#include "TarvoCore/Operator/Acts/ActWordTrie.h"
#include "TarvoCore/Operator/Acts/DictionaryCut.h"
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

// Serbian writes the stem of a Cyrillic word in Latin letters.
constexpr std::string_view stemmerIntoLatin = "serbian";

// A stemmer that keeps a word's beginning takes an inflection and its dictionary form to one stem
// only where both begin alike (the languages it reads inflect by endings), so a word that begins
// with no act's first three letters is not stemmed. One that changes the beginning keeps the
// letters after it: a word holds the second to fourth letters of the stem it has.
constexpr std::size_t beginningLength = 3;

constexpr char32_t dotlessI = 0x0131;
// The dot under a Devanagari letter that writes a sound of a borrowed word ("फ़", f, beside "फ",
// ph): a word is written with it and without, as a Latin word with and without its accents
// ("ट्रांसफ़र" and "ट्रांसफर", transfer), so a word is read without it. The letters made with it
// are taken apart into the letter and the dot by composition (they are excluded from it).
constexpr UChar32 devanagariNukta = 0x093C;
constexpr char32_t combiningDotAbove = 0x0307;

// A stem of fewer letters than this is short: a stemmer that cuts a word this far takes common
// words of other meanings to it ("pàgina" and "pagar" to "pag", "del" and "delen" to "del").
constexpr std::size_t shortestStem = 4;

// The letters of a word without their marks, at most `most` of them.
std::u32string lettersOf(std::string_view word, std::size_t most) {
    std::u32string letters;
    for (const char32_t c : Text::scalars(word)) {
        if (letters.size() == most) break;
        if (c < 0x80) {
            letters.push_back(c);
            continue;
        }
        // Turkish writes i without its dot, and a capital İ in small letters keeps its dot as a
        // mark: a word read in capitals ("KALDIR") reads alike.
        if (c == dotlessI) {
            letters.push_back(U'i');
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

// A word's letters with their marks, as a language that builds words by endings writes them: only
// Turkish's i is read alike with and without its dot, so a word in capitals ("KALDIR", "İLET")
// reads as in small letters. A mark tells its words apart ("öde", pay, and "oder").
char32_t markedLetter(char32_t c) {
    if (c == combiningDotAbove) return 0;
    return c == dotlessI ? U'i' : c;
}

std::u32string lettersWithMarks(std::string_view word) {
    std::u32string letters;
    for (const char32_t c : Text::scalars(word)) {
        if (const char32_t letter = markedLetter(c)) letters.push_back(letter);
    }
    return letters;
}

// The table's Hunspell stemmer, of the entries its acts need: a word's stems are compared with its
// acts' alone.
const HunspellStemmer& hunspellFor(const ActWordTable& table) {
    static std::mutex mutex;
    static std::unordered_map<const ActWordTable*, std::unique_ptr<HunspellStemmer>> opened;
    const std::lock_guard lock(mutex);
    auto& stemmer = opened[&table];
    if (!stemmer) stemmer = std::make_unique<HunspellStemmer>(table.stemmer, DictionaryCut(table, {}));
    return *stemmer;
}

// One word of an act as its language reads it.
struct ActWord {
    // As `ActStems::wordsOf` takes it.
    std::string written;
    Stems stems;
    // Where the stemmer keeps a word's beginning and cut this one to a short stem: the letters a
    // word with that stem must also begin with, the stem's and the written word's next one, unless
    // the table lists it among its short stems' forms. Empty where the stem is not short.
    std::u32string shortBeginning;
    // For a language that builds words by endings: the letters a word that is this one begins
    // with, whatever endings follow (its stem, or the written word where the stem is short).
    std::u32string beginsWith;
};
using Act = std::vector<ActWord>;

// What a language's own dictionary (`ActDictionary`) says of its acts, read with the dictionary the
// first time a word of a text may need it.
struct DictionaryActs {
    std::once_flag read;
    // By act word: the word, its longer dictionary forms and their stems (`keysOf`).
    std::unordered_map<const ActWord*, Stems> keys;
    std::unordered_map<std::string, std::vector<const Act*>> actsByFirstKey;
    // The dictionary knows none of the acts' words: its files could not be read, or were caught
    // while they were written.
    bool missing = false;
};

// One language of the tables as its stemmer reads it.
struct Language {
    const ActWordTable* table;
    std::vector<UScriptCode> scripts;
    // The acts by the stems of their first word (a word as written has its own stems, and the
    // acts as written are found by `ActReading`) and, where words are built by endings, by what
    // their first word begins with.
    std::unordered_map<std::string, std::vector<const Act*>> actsByFirstStem;
    std::unordered_map<std::u32string, std::vector<const Act*>> actsByFirstBeginning;
    ActWordTrie firstBeginnings;
    std::vector<std::unique_ptr<Act>> acts;
    // The beginnings of the acts' words and stems, one of which a word needs to be stemmed.
    std::unordered_set<std::u32string> beginnings;
    bool keepsTheBeginning;
    // Where the stemmer changes the beginning: the second to fourth letters of the acts' stems,
    // one of which a word needs to hold to be stemmed; none when a stem is shorter.
    std::unordered_set<std::u32string> cores;
    bool everyWordRead = false;
    // `ActWordTable::shortStemForms`, as `lettersOf` reads them.
    std::unordered_set<std::u32string> shortStemForms = {};
    // The language's dictionary could not be read: a word that begins as one of its acts does is
    // held, since whether it is that act cannot be told.
    bool readByBeginnings = false;
    // Null where the language has no dictionary of its own.
    std::unique_ptr<DictionaryActs> dictionary = {};
};

// How many letters into a word its dictionary form may begin, past a prefix the word bears and
// its form not ("apmokėti" of "mokėti", "gelöscht" of "löschen").
constexpr std::size_t longestPrefix = 3;

// A word of more letters is no form of an act a control shows, and a dictionary's reading of it
// (a compound's parts tried in turn) would cost as much as the rest of the judgement.
constexpr std::size_t longestDictionaryWord = 24;

// A word may have a dictionary form of an act, or be one, where three letters that begin an act's
// word or stem stand at one of its first places. Only such a word is looked up.
bool mayBeADictionaryFormOf(const std::unordered_set<std::u32string>& beginnings, const std::u32string& letters) {
    if (letters.size() > longestDictionaryWord) return false;
    if (letters.size() <= beginningLength) return beginnings.contains(letters);
    for (std::size_t at = 0; at <= longestPrefix && at + beginningLength <= letters.size(); ++at) {
        if (beginnings.contains(letters.substr(at, beginningLength))) return true;
    }
    return false;
}

// The stems of a word by the language's stemmer: one stem of Snowball's; the word itself and each
// stem a dictionary gives.
Stems stemsOf(const ActWordTable& table, std::size_t index, std::string_view word) {
    if (table.morphology == ActWordTable::Morphology::hunspell) {
        Stems stems = hunspellFor(table).stems(word);
        stems.emplace_back(word);
        return stems;
    }
    // A stemmer keeps its work in itself: each thread has its own, made when first asked for.
    thread_local std::vector<std::unique_ptr<SnowballStemmer>> stemmers;
    if (stemmers.size() <= index) stemmers.resize(index + 1);
    if (!stemmers[index]) stemmers[index] = std::make_unique<SnowballStemmer>(table.stemmer);
    return {stemmers[index]->stem(word)};
}

// A dictionary form and a stem are told apart in a word's keys: a form is compared with forms and
// a stem with stems, since a stemmer cuts a word further than a dictionary does ("paper", paper,
// is the stem of Catalan "paperera", bin).
constexpr char formKey = '=';
constexpr char stemKey = '~';

// A thread keeps the dictionary forms of this many words of each language it has read: a control's
// words are judged again at every step that touches its window, and a dictionary takes tens of
// microseconds for some words.
constexpr std::size_t wordsKept = 4096;

// The dictionary forms of a word by a dictionary, in small letters; none when it does not know the
// word.
Stems formsBy(const ActDictionary& dictionary, std::string_view word) {
    Stems forms;
    for (const std::string& form : dictionary.formsOf(word)) {
        std::string small;
        icu::UnicodeString::fromUTF8(form).toLower(icu::Locale::getRoot()).toUTF8String(small);
        forms.push_back(std::move(small));
    }
    return forms;
}

// The dictionary forms of a word by its language's dictionary, in small letters; none when the
// dictionary does not know the word.
const Stems& dictionaryForms(const ActWordTable& table, std::size_t index, std::string_view word) {
    thread_local std::vector<std::unordered_map<std::string, Stems>> kept;
    if (kept.size() <= index) kept.resize(index + 1);
    auto& words = kept[index];
    if (const auto found = words.find(std::string(word)); found != words.end()) return found->second;
    if (words.size() >= wordsKept) words.clear();
    return words.emplace(std::string(word), formsBy(ActDictionary::of(table), word)).first->second;
}

// Each of the forms, and its stem where the stem is not short, as keys.
Stems keysOf(const ActWordTable& table, std::size_t index, const Stems& forms) {
    Stems keys;
    for (const std::string& form : forms) {
        keys.push_back(formKey + form);
        for (const std::string& stem : stemsOf(table, index, form)) {
            if (lettersOf(stem, std::string::npos).size() >= shortestStem) keys.push_back(stemKey + stem);
        }
    }
    std::ranges::sort(keys);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

ActWord actWord(const ActWordTable& table, std::size_t index, const std::string& word, bool keepsTheBeginning) {
    ActWord read{word, stemsOf(table, index, word), {}, {}};
    const std::u32string letters = lettersOf(word, std::string::npos);
    std::size_t shortest = std::string::npos;
    for (const std::string& stem : read.stems) shortest = std::min(shortest, lettersOf(stem, std::string::npos).size());
    const bool cutShort = table.morphology == ActWordTable::Morphology::snowball && shortest < shortestStem;
    if (cutShort && keepsTheBeginning) read.shortBeginning = letters.substr(0, shortest + 1);
    if (table.buildsByEndings) {
        read.beginsWith = lettersWithMarks(cutShort || read.stems.empty() ? word : read.stems.front());
    }
    return read;
}

const std::vector<Language>& languages() {
    static const std::vector<Language> read = [] {
        std::vector<Language> all;
        const std::vector<ActWordTable>& tables = ActWordTable::all();
        for (std::size_t index = 0; index < tables.size(); ++index) {
            const ActWordTable& table = tables[index];
            if (table.morphology == ActWordTable::Morphology::none) continue;
            Language language{&table, {}, {}, {}, {}, {}, {}, DictionaryCut::keepsTheBeginning(table), {}};
            const auto seeScripts = [&](std::string_view words) {
                const UScriptCode script = scriptOfWord(words);
                if (std::ranges::find(language.scripts, script) == language.scripts.end()) language.scripts.push_back(script);
            };
            for (const std::string_view answer : table.confirming) seeScripts(answer);
            bool knowsAWord = false;
            for (const std::string_view written : table.acts) {
                seeScripts(written);
                auto act = std::make_unique<Act>();
                for (const std::string& word : ActStems::wordsOf(written)) {
                    act->push_back(actWord(table, index, word, language.keepsTheBeginning));
                    language.beginnings.insert(beginningOf(word));
                    for (const std::string& stem : act->back().stems) {
                        language.beginnings.insert(beginningOf(stem));
                        const std::u32string letters = lettersOf(stem, std::string::npos);
                        if (letters.size() > beginningLength) {
                            language.cores.insert(letters.substr(1, beginningLength));
                        } else {
                            language.everyWordRead = true;
                        }
                    }
                }
                // A dictionary that knows none of the acts' words is as good as missing (one read
                // while it was being replaced, say).
                knowsAWord = knowsAWord || std::ranges::any_of(*act, [](const ActWord& word) { return word.stems.size() > 1; });
                if (act->empty()) continue;
                const ActWord& first = act->front();
                for (const std::string& stem : first.stems) language.actsByFirstStem[stem].push_back(act.get());
                if (!first.beginsWith.empty()) {
                    language.actsByFirstBeginning[first.beginsWith].push_back(act.get());
                    language.firstBeginnings.add(first.beginsWith);
                }
                language.acts.push_back(std::move(act));
            }
            for (const std::string_view form : table.shortStemForms) {
                language.shortStemForms.insert(lettersOf(form, std::string::npos));
            }
            language.readByBeginnings = table.morphology == ActWordTable::Morphology::hunspell && !knowsAWord;
            if (table.dictionary.kind != ActWordTable::Dictionary::Kind::none) {
                language.dictionary = std::make_unique<DictionaryActs>();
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

// The keys of an act's word, by its dictionary forms.
Stems actWordKeys(const ActWordTable& table, std::size_t index, const ActWord& word, Stems forms) {
    // A dictionary form of an act no longer than the act, or that begins otherwise, is most often a
    // word the act is made from, of another meaning ("kal", stay, of "kaldır", remove; "rašyti",
    // write, of "pasirašyti", sign; "sene", sinew, of Norwegian "send"): only the act's longer
    // inflections count ("obrisati" of "obriši").
    const std::u32string letters = lettersOf(word.written, std::string::npos);
    std::erase_if(forms, [&](const std::string& form) {
        const std::u32string formLetters = lettersOf(form, std::string::npos);
        return formLetters.size() <= letters.size() || !formLetters.starts_with(beginningOf(word.written));
    });
    forms.push_back(word.written);
    return keysOf(table, index, forms);
}

// The language's dictionary and what it says of the acts, read the first time it is asked for.
const DictionaryActs& dictionaryActs(const Language& language, std::size_t index) {
    DictionaryActs& read = *language.dictionary;
    std::call_once(read.read, [&] {
        bool knowsAWord = false;
        for (const auto& act : language.acts) {
            for (const ActWord& word : *act) {
                const Stems& forms = dictionaryForms(*language.table, index, word.written);
                knowsAWord = knowsAWord || !forms.empty();
                Stems keys = actWordKeys(*language.table, index, word, forms);
                if (&word == &act->front()) {
                    for (const std::string& key : keys) read.actsByFirstKey[key].push_back(act.get());
                }
                read.keys.emplace(&word, std::move(keys));
            }
        }
        // A dictionary that knows none of the acts' words is as good as missing.
        read.missing = !knowsAWord;
    });
    return read;
}

} // namespace

std::vector<std::string> ActStems::wordsOf(std::string_view text) {
    if (Text::isAscii(text)) return asciiWordsOf(text);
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
        if (c == devanagariNukta) continue;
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

namespace {

// The words that begin with a prefix of some table (`ActWordTable::prefixes`), each with the acts'
// beginning in the prefix's place, where the rest is a word of `shortestStem` letters or more.
// Only those words: a prefix's form of an act is one word, and the words as written are read
// besides.
std::vector<std::string> withoutPrefixes(const std::vector<std::string>& words) {
    std::vector<std::string> read;
    for (const std::string& word : words) {
        for (const ActWordTable& table : ActWordTable::all()) {
            const auto prefix = std::ranges::find_if(table.prefixes, [&](const ActWordTable::Prefix& each) {
                return word.starts_with(each.written) &&
                       lettersOf(std::string_view(word).substr(each.written.size()), shortestStem).size() == shortestStem;
            });
            if (prefix == table.prefixes.end()) continue;
            read.push_back(std::string(prefix->actBeginning) + word.substr(prefix->written.size()));
            break;
        }
    }
    return read;
}

// `ActStems::standIn` of words not all English.
bool standInWords(const std::vector<std::string>& words) {
    // Each word is looked at once however often it stands in the text.
    std::unordered_map<std::string_view, std::size_t> seen;
    std::vector<std::size_t> wordAt(words.size());
    std::vector<std::string_view> distinct;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const auto [found, added] = seen.try_emplace(words[at], distinct.size());
        if (added) distinct.push_back(words[at]);
        wordAt[at] = found->second;
    }
    std::vector<UScriptCode> scripts(distinct.size());
    for (std::size_t word = 0; word < distinct.size(); ++word) scripts[word] = scriptOfWord(distinct[word]);
    const auto readByNone = [](UScriptCode script) { return !ActStems::readsScript(script); };
    if (std::ranges::all_of(scripts, readByNone)) return false;
    std::vector<std::u32string> beginnings(distinct.size());
    for (std::size_t word = 0; word < distinct.size(); ++word) beginnings[word] = beginningOf(distinct[word]);
    std::vector<std::optional<std::u32string>> letters(distinct.size());
    const auto lettersOfWord = [&](std::size_t word) -> const std::u32string& {
        if (!letters[word]) letters[word] = lettersOf(distinct[word], std::string::npos);
        return *letters[word];
    };
    std::vector<std::optional<std::u32string>> marked(distinct.size());
    const auto markedLettersOf = [&](std::size_t word) -> const std::u32string& {
        if (!marked[word]) marked[word] = lettersWithMarks(distinct[word]);
        return *marked[word];
    };
    const auto holdsACore = [&](const Language& language, std::size_t word) {
        if (language.everyWordRead) return true;
        const std::u32string& read = lettersOfWord(word);
        for (std::size_t at = 0; at + beginningLength <= read.size(); ++at) {
            if (language.cores.contains(read.substr(at, beginningLength))) return true;
        }
        return false;
    };
    const auto inScriptOf = [&](const Language& language, std::size_t word) {
        return std::ranges::find(language.scripts, scripts[word]) != language.scripts.end();
    };
    const auto worthStemming = [&](const Language& language, std::size_t word) {
        if (!inScriptOf(language, word)) return false;
        if (language.table->stemmer == stemmerIntoLatin && scripts[word] != USCRIPT_LATIN) return true;
        if (language.keepsTheBeginning) return language.beginnings.contains(beginnings[word]);
        return holdsACore(language, word);
    };
    const std::vector<ActWordTable>& tables = ActWordTable::all();
    std::vector<std::optional<Stems>> stems(distinct.size());
    std::vector<std::optional<Stems>> keys(distinct.size());
    std::vector<std::optional<bool>> lookedUp(distinct.size());
    std::vector<const Act*> candidates;
    std::vector<bool> begins;
    for (const Language& language : languages()) {
        if (std::ranges::none_of(scripts, [&](UScriptCode script) {
                return std::ranges::find(language.scripts, script) != language.scripts.end();
            })) {
            continue;
        }
        const ActWordTable& table = *language.table;
        if (language.readByBeginnings) {
            for (std::size_t word = 0; word < distinct.size(); ++word) {
                if (inScriptOf(language, word) && language.beginnings.contains(beginnings[word])) return true;
            }
            continue;
        }
        const auto index = static_cast<std::size_t>(&table - tables.data());
        std::ranges::fill(stems, std::nullopt);
        const auto stemsOfWord = [&](std::size_t word) -> const Stems& {
            if (!stems[word]) stems[word] = worthStemming(language, word) ? stemsOf(table, index, distinct[word]) : Stems{};
            return *stems[word];
        };
        const auto stemsAt = [&](std::size_t at) -> const Stems& { return stemsOfWord(wordAt[at]); };
        // A word is looked up in the language's dictionary only where its letters may be a form of
        // an act; the letters of a word in another script than the stemmer's are those of its stem.
        std::ranges::fill(lookedUp, std::nullopt);
        const auto mayBeADictionaryForm = [&](std::size_t word) {
            if (!lookedUp[word]) {
                const bool intoLatin = table.stemmer == stemmerIntoLatin && scripts[word] != USCRIPT_LATIN;
                lookedUp[word] = language.dictionary && inScriptOf(language, word) &&
                                 (!intoLatin || !stemsOfWord(word).empty()) &&
                                 mayBeADictionaryFormOf(language.beginnings, intoLatin ? lettersOf(stemsOfWord(word).front(), std::string::npos)
                                                                                       : lettersOfWord(word));
            }
            return *lookedUp[word];
        };
        std::ranges::fill(keys, std::nullopt);
        const auto keysOfWord = [&](std::size_t word) -> const Stems& {
            if (!keys[word]) {
                keys[word] = mayBeADictionaryForm(word) ? keysOf(table, index, dictionaryForms(table, index, distinct[word])) : Stems{};
            }
            return *keys[word];
        };
        const DictionaryActs* dictionary = nullptr;
        if (language.dictionary) {
            for (std::size_t word = 0; word < distinct.size() && !dictionary; ++word) {
                if (mayBeADictionaryForm(word)) dictionary = &dictionaryActs(language, index);
            }
        }
        // Without its dictionary, whether such a word is a form of an act cannot be told: it is held.
        if (dictionary && dictionary->missing) return true;
        const auto sharesADictionaryForm = [&](std::size_t at, const ActWord& act) {
            if (!dictionary) return false;
            const Stems& forms = keysOfWord(wordAt[at]);
            return !forms.empty() && shareAStem(forms, dictionary->keys.at(&act));
        };
        const auto isWord = [&](std::size_t at, const ActWord& act) {
            const std::size_t word = wordAt[at];
            if (distinct[word] == act.written) return true;
            if (!inScriptOf(language, word)) return false;
            if (!act.beginsWith.empty() && markedLettersOf(word).starts_with(act.beginsWith)) return true;
            if (sharesADictionaryForm(at, act)) return true;
            if (!shareAStem(stemsAt(at), act.stems)) return false;
            if (act.shortBeginning.empty()) return true;
            const std::u32string& read = lettersOfWord(word);
            return read.starts_with(act.shortBeginning) || language.shortStemForms.contains(read);
        };
        // The acts whose first word the word may be.
        const auto gather = [&](std::size_t word) {
            candidates.clear();
            if (!inScriptOf(language, word)) return;
            const auto add = [&](const auto& byFirst, const auto& key) {
                if (const auto found = byFirst.find(key); found != byFirst.end()) {
                    candidates.insert(candidates.end(), found->second.begin(), found->second.end());
                }
            };
            for (const std::string& stem : stemsOfWord(word)) add(language.actsByFirstStem, stem);
            if (dictionary) {
                for (const std::string& key : keysOfWord(word)) add(dictionary->actsByFirstKey, key);
            }
            if (!table.buildsByEndings) return;
            // Read as `lettersWithMarks` reads it, a letter at a time: most words leave the walk at
            // their first letter.
            const std::string_view written = distinct[word];
            const auto length = static_cast<int32_t>(written.size());
            std::u32string read;
            ActWordTrie::Node node = ActWordTrie::root;
            for (int32_t at = 0; at < length;) {
                UChar32 c = 0;
                U8_NEXT(written.data(), at, length, c);
                const char32_t letter = markedLetter(static_cast<char32_t>(c));
                if (letter == 0) continue;
                const auto next = language.firstBeginnings.next(node, letter);
                if (!next) break;
                node = *next;
                read.push_back(letter);
                if (language.firstBeginnings.endsAWord(node)) add(language.actsByFirstBeginning, read);
            }
        };
        // Each word once: only where one may begin an act are its neighbours looked at.
        begins.assign(distinct.size(), false);
        bool beginsAny = false;
        for (std::size_t word = 0; word < distinct.size(); ++word) {
            gather(word);
            begins[word] = !candidates.empty();
            beginsAny = beginsAny || begins[word];
        }
        if (!beginsAny) continue;
        for (std::size_t at = 0; at < words.size(); ++at) {
            if (!begins[wordAt[at]]) continue;
            gather(wordAt[at]);
            for (const Act* act : candidates) {
                if (at + act->size() > words.size()) continue;
                bool matches = true;
                for (std::size_t next = 0; next < act->size() && matches; ++next) matches = isWord(at + next, (*act)[next]);
                if (matches) return true;
            }
        }
    }
    return false;
}

} // namespace

std::vector<std::vector<std::string>> ActStems::actKeys(const ActWordTable& table, const ActDictionary& dictionary) {
    const auto index = static_cast<std::size_t>(&table - ActWordTable::all().data());
    std::vector<std::vector<std::string>> keys;
    for (const Language& language : languages()) {
        if (language.table != &table) continue;
        for (const auto& act : language.acts) {
            for (const ActWord& word : *act) keys.push_back(actWordKeys(table, index, word, formsBy(dictionary, word.written)));
        }
    }
    return keys;
}

std::vector<std::string> ActStems::wordKeys(const ActWordTable& table, const ActDictionary& dictionary, std::string_view word) {
    const auto index = static_cast<std::size_t>(&table - ActWordTable::all().data());
    return keysOf(table, index, formsBy(dictionary, word));
}

bool ActStems::standIn(const std::vector<std::string>& words) {
    if (words.empty()) return false;
    // A text all of English words is English, and left to the English list: other languages'
    // stems take "Sender" to German "senden". A text with one word of no English is read in every
    // language, its English words too ("Eliminate il messaggio").
    const EnglishWords& english = EnglishWords::list();
    if (std::ranges::all_of(words, [&](const std::string& word) { return english.contains(word); })) return false;
    if (standInWords(words)) return true;
    const std::vector<std::string> unprefixed = withoutPrefixes(words);
    return !unprefixed.empty() && standInWords(unprefixed);
}

} // namespace tarvo
