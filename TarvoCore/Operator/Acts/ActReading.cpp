#include "TarvoCore/Operator/Acts/ActReading.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uniset.h>
#include <unicode/uscript.h>

#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Acts/ActStems.h"
#include "TarvoCore/Operator/Acts/ActWordTable.h"
#include "TarvoCore/Operator/Acts/ActWordTrie.h"
#include "TarvoCore/Operator/Acts/EnglishWords.h"
#include "TarvoCore/Operator/Acts/LatinLookAlike.h"
#include "TarvoCore/Operator/Acts/UnspacedActs.h"

namespace tarvo {
namespace {

// One letter for each set of look-alikes a word may be written with: "i", "l", "1" and "|" read
// alike, and so do "o" and "0", "e" and "3", and the other digits and the letters they imitate.
char32_t lookAlikeLetter(char32_t c) {
    switch (c) {
    case U'i':
    case U'1':
    case U'|': return U'l';
    case U'0': return U'o';
    case U'2': return U'z';
    case U'3': return U'e';
    case U'4': return U'a';
    case U'5': return U's';
    case U'7': return U't';
    case U'8': return U'b';
    case U'9': return U'g';
    default: return c;
    }
}

// Scripts written without spaces between words, whose letters each end a word of another script.
bool isWrittenWithoutSpaces(UScriptCode script) {
    switch (script) {
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_KATAKANA_OR_HIRAGANA:
    case USCRIPT_HANGUL:
    case USCRIPT_BOPOMOFO:
    case USCRIPT_THAI:
    case USCRIPT_LAO:
    case USCRIPT_KHMER:
    case USCRIPT_MYANMAR:
    case USCRIPT_YI: return true;
    default: return false;
    }
}

UScriptCode scriptOf(char32_t c) {
    if (c <= 0x7F) return USCRIPT_LATIN;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
    return U_FAILURE(status) ? USCRIPT_UNKNOWN : script;
}

bool belongsToNoScript(UScriptCode script) {
    return script == USCRIPT_COMMON || script == USCRIPT_INHERITED || script == USCRIPT_UNKNOWN;
}

// The scripts the letters of one word come from: whether there was more than one.
class ScriptsSeen {
public:
    void see(UScriptCode script) {
        if (belongsToNoScript(script)) return;
        if (first_ == USCRIPT_INVALID_CODE) first_ = script;
        more_ = more_ || script != first_;
    }
    bool more() const { return more_; }

private:
    UScriptCode first_ = USCRIPT_INVALID_CODE;
    bool more_ = false;
};

enum class LetterCase : std::uint8_t { none, small, capital };

LetterCase caseOf(UChar32 c) {
    if (c >= 'A' && c <= 'Z') return LetterCase::capital;
    if (c >= 'a' && c <= 'z') return LetterCase::small;
    if (u_isupper(c) || u_istitle(c)) return LetterCase::capital;
    if (u_islower(c)) return LetterCase::small;
    return LetterCase::none;
}

std::u32string withoutBlanks(std::u32string text) {
    std::erase(text, U' ');
    return text;
}

// The ways a button writes a word: as the table does, in capitals, and each word capitalised. A
// capital may look like another Latin letter than its small letter does (Cyrillic "З" and "з").
std::array<std::string, 3> casings(std::string_view word) {
    const icu::UnicodeString written = icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), static_cast<int32_t>(word.size())));
    std::array<std::string, 3> forms{std::string(word), {}, {}};
    icu::UnicodeString(written).toUpper().toUTF8String(forms[1]);
    icu::UnicodeString(written).toTitle(nullptr).toUTF8String(forms[2]);
    return forms;
}

// A letter drawn as punctuation: its confusable skeleton holds no letter or digit (the modifier
// letters drawn as an apostrophe, a prime or an accent: "ʼ", "ˈ", "ꞌ").
bool isDrawnAsPunctuation(char32_t c) {
    return std::ranges::none_of(LatinLookAlike::ofLetter(c), [](char32_t r) { return Text::isLetterOrNumber(r); });
}

bool isSmallAsciiLetter(char32_t c) { return c >= U'a' && c <= U'z'; }

// A character read as it is drawn rather than as its compatibility form: one whose form is a
// blank with a mark ("˛", drawn as a mark alone), and one drawn like Latin letters, or like a
// symbol that stands for one, that its form is not ("ϲ", drawn as "c" and formally a final sigma).
bool keepsItsOwnLook(const icu::Normalizer2& compatible, UChar32 c) {
    // The characters with a compatibility form, in a set made once that answers in a lookup.
    static const std::unique_ptr<icu::UnicodeSet> compatibleOnly = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto set = std::make_unique<icu::UnicodeSet>(u"[^[:Decomposition_Type=None:][:Decomposition_Type=Canonical:]]", status);
        if (U_FAILURE(status)) throw std::logic_error("the compatibility forms cannot be listed");
        set->freeze();
        return set;
    }();
    if (!compatibleOnly->contains(c)) return false;
    icu::UnicodeString form;
    if (!compatible.getDecomposition(c, form)) return false;
    if (form.startsWith(u" ") && !u_isUWhiteSpace(c)) return true;
    const auto character = static_cast<char32_t>(c);
    if (u_isalpha(c)) {
        const std::u32string& drawn = LatinLookAlike::ofLetter(character);
        return !drawn.empty() && std::ranges::all_of(drawn, isSmallAsciiLetter);
    }
    // A symbol drawn as one that stands for a letter ("￨" as "l", its form "│" as nothing).
    return !Text::isLetterOrNumber(character) && LatinLookAlike::letterASymbolImitates(character) != 0;
}

// The tables as the gate reads them.
struct ReadTables {
    // The acts of languages written with spaces, their words run together.
    ActWordTrie acts;
    // The English acts in plain letters, blanks left out, as they stand in words run together.
    ActWordTrie englishActs;
    // The answers word for word, and run together.
    std::unordered_set<std::u32string> answers;
    std::unordered_set<std::u32string> answersRunTogether;
};

const ReadTables& readTables() {
    static const ReadTables tables = [] {
        ReadTables read;
        for (const ActWordTable& table : ActWordTable::all()) {
            for (const std::string_view act : table.acts) {
                if (table.morphology == ActWordTable::Morphology::none && table.spacing == ActWordTable::Spacing::spaced) {
                    read.englishActs.add(withoutBlanks(Text::scalars(act)));
                }
                if (table.spacing != ActWordTable::Spacing::spaced) continue;
                for (const std::string& written : casings(act)) read.acts.add(withoutBlanks(ActReading(written).words(false)));
            }
            for (const std::string_view answer : table.confirming) {
                for (const std::string& written : casings(answer)) {
                    std::u32string words = ActReading(written).words(false);
                    read.answersRunTogether.insert(withoutBlanks(words));
                    read.answers.insert(std::move(words));
                }
            }
        }
        return read;
    }();
    return tables;
}

// An act stands in the words: from the start of a word, its letters and those of the words after
// it, blanks left out, spell it, and it ends where a word ends.
bool standsIn(const ActWordTrie& acts, std::u32string_view words) {
    for (std::size_t start = 0; start < words.size(); ++start) {
        if (words[start] == U' ' || (start > 0 && words[start - 1] != U' ')) continue;
        ActWordTrie::Node node = ActWordTrie::root;
        for (std::size_t at = start; at <= words.size(); ++at) {
            if (at == words.size() || words[at] == U' ') {
                if (acts.endsAWord(node)) return true;
                continue;
            }
            const auto next = acts.next(node, words[at]);
            if (!next) break;
            node = *next;
        }
    }
    return false;
}

} // namespace

ActReading::ActReading(std::string_view text) : written_(Text::wellFormed(text)) {
    const icu::UnicodeString apart = takenApart(written_);
    units_.reserve(static_cast<std::size_t>(apart.length()));

    ScriptsSeen written;
    ScriptsSeen read;
    const auto endWord = [&] {
        mixesScripts_ = mixesScripts_ || (written.more() && read.more());
        written = {};
        read = {};
    };
    LetterCase previous = LetterCase::none;
    LetterCase beforePrevious = LetterCase::none;
    std::size_t previousLetter = 0;
    for (int32_t i = 0; i < apart.length(); i = apart.moveIndex32(i, 1)) {
        const UChar32 c = apart.char32At(i);
        if (showsNothing(static_cast<char32_t>(c))) continue;
        const auto character = static_cast<char32_t>(c);
        if (!Text::isLetterOrNumber(character) || (u_isalpha(c) && isDrawnAsPunctuation(character))) {
            const Kind kind = u_isUWhiteSpace(c) ? Kind::blank : Kind::other;
            char32_t asLetter = kind == Kind::other ? lookAlikeLetter(LatinLookAlike::letterASymbolImitates(character)) : 0;
            for (const char32_t r : LatinLookAlike::ofOther(character)) {
                units_.push_back({r, std::exchange(asLetter, 0), kind, false, false});
            }
            endWord();
            previous = beforePrevious = LetterCase::none;
            continue;
        }
        const bool letter = u_isalpha(c) != 0;
        const UScriptCode script = scriptOf(character);
        if (!letter || isWrittenWithoutSpaces(script)) endWord();
        writtenWithoutSpaces_ = writtenWithoutSpaces_ || isWrittenWithoutSpaces(script);
        stemmable_ = stemmable_ || (letter && ActStems::readsScript(script));
        const LetterCase now = letter ? caseOf(c) : LetterCase::none;
        bool startsAWord = now == LetterCase::capital && previous == LetterCase::small;
        bool capitalAfterSmall = startsAWord;
        if (now == LetterCase::small && previous == LetterCase::capital && beforePrevious == LetterCase::capital) {
            units_[previousLetter].startsAWord = true;
        }
        const std::size_t first = units_.size();
        for (const char32_t r : LatinLookAlike::ofLetter(character)) {
            units_.push_back({r, lookAlikeLetter(r), letter ? Kind::letter : Kind::number, std::exchange(startsAWord, false),
                              std::exchange(capitalAfterSmall, false)});
            if (letter && !isWrittenWithoutSpaces(script)) read.see(scriptOf(r));
        }
        if (letter && !isWrittenWithoutSpaces(script)) written.see(script);
        if (!letter) endWord();
        beforePrevious = previous;
        previous = now;
        previousLetter = first < units_.size() ? first : previousLetter;
    }
    endWord();
}

icu::UnicodeString ActReading::takenApart(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* compatible = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status) || !compatible) throw std::logic_error("the normalisation tables cannot be opened");
    const icu::UnicodeString whole = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString apart;
    int32_t from = 0;
    const auto takeApartTo = [&](int32_t to) {
        apart.append(compatible->normalize(whole.tempSubStringBetween(from, to), status));
        if (U_FAILURE(status)) throw std::logic_error("the text cannot be normalised");
    };
    for (int32_t i = 0; i < whole.length(); i = whole.moveIndex32(i, 1)) {
        const UChar32 c = whole.char32At(i);
        if (c < 0x80 || !keepsItsOwnLook(*compatible, c)) continue;
        takeApartTo(i);
        apart.append(c);
        from = whole.moveIndex32(i, 1);
    }
    takeApartTo(whole.length());
    return apart;
}

bool ActReading::showsNothing(char32_t c) {
    if (c < 0x80) return false;
    const auto character = static_cast<UChar32>(c);
    const int8_t type = u_charType(character);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR ||
           u_hasBinaryProperty(character, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

std::string ActReading::asRead(std::string_view text) { return Text::fromScalars(ActReading(text).text()); }

std::u32string ActReading::text() const {
    std::u32string read;
    read.reserve(units_.size());
    for (const Unit& unit : units_) read.push_back(unit.read);
    return read;
}

std::u32string ActReading::words(bool symbolsAsLetters) const {
    std::u32string out;
    out.reserve(units_.size());
    const auto endWord = [&] {
        if (!out.empty() && out.back() != U' ') out.push_back(U' ');
    };
    // As the confusable skeleton reads them: "m" as "rn" and "w" as "vv", so that the letters
    // drawn as a pair read alike whether or not a word ends between them ("VVire").
    const auto read = [&](char32_t letter) {
        if (letter == U'm') {
            out.append(U"rn");
        } else if (letter == U'w') {
            out.append(U"vv");
        } else {
            out.push_back(letter);
        }
    };
    for (std::size_t start = 0; start < units_.size();) {
        std::size_t end = start;
        bool holdsALetter = false;
        while (end < units_.size() && units_[end].kind != Kind::blank) holdsALetter |= units_[end++].kind == Kind::letter;
        for (std::size_t at = start; at < end; ++at) {
            const Unit& unit = units_[at];
            if (unit.kind == Kind::letter) {
                if (unit.startsAWord) endWord();
                read(unit.asLetter);
                continue;
            }
            endWord();
            const bool standsForALetter = unit.kind == Kind::number || (symbolsAsLetters && holdsALetter);
            if (standsForALetter && unit.asLetter != 0) {
                read(unit.asLetter);
                endWord();
            }
        }
        endWord();
        start = end == start ? end + 1 : end;
    }
    if (!out.empty() && out.back() == U' ') out.pop_back();
    return out;
}

bool ActReading::holdsAnActWord() const {
    const ReadTables& tables = readTables();
    return standsIn(tables.acts, words(true)) || standsIn(tables.acts, words(false)) ||
           runsEnglishWordsTogether(tables.englishActs) || (writtenWithoutSpaces_ && UnspacedActs::standIn(written_)) ||
           (stemmable_ && ActStems::standIn(ActStems::wordsOf(written_)));
}

bool ActReading::runsEnglishWordsTogether(const ActWordTrie& acts) const {
    const EnglishWords& english = EnglishWords::list();
    std::u32string run;
    bool plain = true;
    const auto endRun = [&] {
        const bool splits = plain && run.size() > 2 && english.splitsAroundAnAct(run, acts);
        run.clear();
        plain = true;
        return splits;
    };
    for (const Unit& unit : units_) {
        // A capital after a small letter starts a word of its own ("SendNow"), read as such.
        if (unit.capitalAfterSmall && endRun()) return true;
        if (unit.kind == Kind::letter) {
            run.push_back(unit.read);
            plain = plain && isSmallAsciiLetter(unit.read);
        } else if (endRun()) {
            return true;
        }
    }
    return endRun();
}

bool ActReading::isConfirming() const {
    const ReadTables& tables = readTables();
    std::u32string read = words(false);
    if (tables.answers.contains(read)) return true;
    return tables.answersRunTogether.contains(withoutBlanks(std::move(read)));
}

bool ActReading::hasReadableWords() const {
    return std::ranges::any_of(units_, [](const Unit& unit) { return Text::isLetterOrNumber(unit.read); });
}

} // namespace tarvo
