#include "TarvoCore/Operator/Acts/UnspacedActs.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Acts/ActDictionary.h"
#include "TarvoCore/Operator/Acts/ActWordTable.h"
#include "TarvoCore/Operator/Acts/ActWordTrie.h"

namespace tarvo {
namespace {

bool isLeadingJamo(char32_t c) { return c >= 0x1100 && c <= 0x1112; }

UScriptCode scriptOf(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
    return U_FAILURE(status) ? USCRIPT_UNKNOWN : script;
}

bool isHan(char32_t c) { return scriptOf(c) == USCRIPT_HAN; }

// Han and kana, and the marks both scripts use (the long vowel mark "ー", the repeat mark "々").
bool isWrittenUnspaced(char32_t c) {
    const auto character = static_cast<UChar32>(c);
    return u_isalpha(character) && (uscript_hasScript(character, USCRIPT_HAN) ||
                                    uscript_hasScript(character, USCRIPT_HIRAGANA) ||
                                    uscript_hasScript(character, USCRIPT_KATAKANA));
}

// The text composed in compatibility forms (or taken apart, for Korean), without the invisible
// characters that may join a word.
std::u32string normalised(std::string_view text, bool apart) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* forms =
        apart ? icu::Normalizer2::getNFKDInstance(status) : icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || !forms) throw std::logic_error("the normalisation tables cannot be opened");
    const std::string wellFormed = Text::wellFormed(text);
    const icu::UnicodeString read = forms->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(wellFormed.data(), static_cast<int32_t>(wellFormed.size()))), status);
    if (U_FAILURE(status)) throw std::logic_error("the text cannot be normalised");
    std::u32string out;
    out.reserve(static_cast<std::size_t>(read.length()));
    for (int32_t i = 0; i < read.length(); i = read.moveIndex32(i, 1)) {
        const UChar32 c = read.char32At(i);
        if (u_charType(c) == U_FORMAT_CHAR || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) continue;
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

// A Han character as Simplified Chinese writes it, by ICU's transform; worked out once a thread.
char32_t simplified(char32_t c) {
    if (!isHan(c)) return c;
    thread_local std::unordered_map<char32_t, char32_t> kept;
    if (const auto found = kept.find(c); found != kept.end()) return found->second;
    static std::mutex mutex;
    static const std::unique_ptr<icu::Transliterator> transform = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance("Traditional-Simplified", UTRANS_FORWARD, status));
        if (U_FAILURE(status) || !made) throw std::logic_error("the Traditional to Simplified transform cannot be opened");
        return made;
    }();
    icu::UnicodeString character(static_cast<UChar32>(c));
    {
        const std::lock_guard lock(mutex);
        transform->transliterate(character);
    }
    // A character the transform writes as more than one is kept as it is.
    const char32_t read = character.countChar32() == 1 ? static_cast<char32_t>(character.char32At(0)) : c;
    kept.emplace(c, read);
    return read;
}

std::u32string simplified(std::u32string text) {
    std::ranges::transform(text, text.begin(), [](char32_t c) { return simplified(c); });
    return text;
}

// The characters of the Basic Multilingual Plane an act begins with, asked before a walk of the
// acts from each character of a text.
using FirstLetters = std::bitset<0x10000>;

bool mayBegin(const FirstLetters& first, char32_t c) { return c >= 0x10000 || first.test(c); }

// A text's letters and digits with what stands between them taken out (blanks, punctuation,
// symbols), since a person reads an act spaced out as the act ("删 除", "삭 제"); where something
// was taken out, a word may end.
struct Letters {
    std::u32string text;
    // Whether something was taken out before each place (and the text's edges end words).
    std::vector<bool> gapBefore;

    bool endsAWordAt(std::size_t at) const { return at == 0 || at >= text.size() || gapBefore[at]; }
};

Letters lettersOf(std::u32string_view text) {
    Letters letters;
    letters.text.reserve(text.size());
    letters.gapBefore.reserve(text.size());
    bool gap = false;
    for (const char32_t c : text) {
        if (!Text::isLetterOrNumber(c)) {
            gap = true;
            continue;
        }
        letters.text.push_back(c);
        letters.gapBefore.push_back(std::exchange(gap, false));
    }
    return letters;
}

// The acts of one language and the harmless words that hold their letters, as the language is
// read (composed, taken apart, or in Simplified characters).
struct Reading {
    ActWordTrie acts;
    ActWordTrie harmless;
    FirstLetters first;
    // Acts written as a verb and its object with words between them ("发…红包", to send a money
    // gift, "发个红包", "发拼手气红包"): the verb, and the object it takes.
    std::vector<std::pair<std::u32string, std::u32string>> framed;

    void addAct(const std::u32string& act) {
        acts.add(act);
        if (!act.empty() && act.front() < 0x10000) first.set(act.front());
    }
};

// How many letters may stand between the two parts of a framed act.
constexpr std::size_t mostBetweenAFrame = 4;

// Where a table writes an act in two parts, the words between them left out.
constexpr std::string_view wordsBetween = "\u2026";

struct Tables {
    // Japanese as written; Chinese in Simplified characters, since a Traditional text is read as
    // Simplified (and a Japanese word's characters are not Traditional Chinese: "確定", to
    // confirm an order, is not "确定", OK).
    Reading japanese;
    Reading chinese;
    // Chinese acts of one character ("买", buy): in a text with kana the character is a Japanese
    // word's kanji ("買い物", shopping), so they are read only in a text without.
    Reading chineseCharacters;
    Reading korean;
    const ActWordTable* japaneseTable = nullptr;
    // The Japanese verbs' stems: a verb written in kanji with its ending in kana ("送る", "取り除く"),
    // to the last kanji ("送", "取り除"). Read where MeCab is missing: a stem followed by any
    // hiragana is the verb in some form ("送ります", and also "送り状", a waybill).
    ActWordTrie japaneseStems;
    FirstLetters japaneseStemsFirst;
};

bool isHiragana(char32_t c) { return c >= 0x3041 && c <= 0x309F; }

bool isKana(char32_t c) {
    const auto character = static_cast<UChar32>(c);
    return u_isalpha(character) && (uscript_hasScript(character, USCRIPT_HIRAGANA) || uscript_hasScript(character, USCRIPT_KATAKANA));
}

// A verb's stem, as `Tables::japaneseStems` holds it (a verb written in kana alone, "つぶやく", to
// its last kana: "つぶや"); empty for a word that is not written so.
std::u32string japaneseStemOf(const std::u32string& act) {
    if (act.size() < 2 || !isHiragana(act.back())) return {};
    std::size_t end = act.size();
    while (end > 0 && isHiragana(act[end - 1])) --end;
    return act.substr(0, end == 0 ? act.size() - 1 : end);
}

// Korean verbs: the grid writes each as its "-기" noun ("지우기", to erase), and a sentence writes the
// stem with an ending ("지우시겠습니까?", "지울까요?"). A stem of two syllables or more is an act
// wherever a syllable starts it, so every ending (and the final consonant an ending adds to its last
// syllable) follows it. A stem of one syllable ("사", of "사기", to buy) begins common words of other
// meanings ("사진", a photo, "사용", use): it is an act only with the endings of a question or a
// request to do it.
constexpr char32_t nounEnding = U'\uAE30';
// Each ending as its syllables; one that begins with a jamo ("ㄹ까") adds it to the stem's syllable
// as its final consonant ("살까").
constexpr std::array<std::u32string_view, 8> oneSyllableEndings{
    U"\uC2DC\uACA0", U"\uC138\uC694", U"\uC2E4\uB798", U"\uACA0\uC2B5",
    U"\u3139\uAE4C", U"\u3139\uB798", U"\u3142\uB2C8\uB2E4", U"\u3142\uC2DC\uB2E4",
};

bool isCompatibilityJamo(char32_t c) { return c >= 0x3131 && c <= 0x318E; }

// The syllable with a final consonant added, by the compatibility jamo ("사" and "ㄹ" as "살");
// nothing where it has one already or the jamo ends no syllable here.
std::optional<char32_t> withFinal(char32_t syllable, char32_t jamo) {
    constexpr char32_t first = 0xAC00;
    constexpr char32_t last = 0xD7A3;
    constexpr char32_t finals = 28;
    if (syllable < first || syllable > last || (syllable - first) % finals != 0) return std::nullopt;
    switch (jamo) {
    case U'\u3139': return syllable + 8;
    case U'\u3142': return syllable + 17;
    default: return std::nullopt;
    }
}

// The forms of a Korean verb's "-기" noun that are the verb: its stem alone, or with the endings
// above. None for a word that is no such noun.
std::vector<std::u32string> koreanVerbForms(std::u32string_view act) {
    if (act.size() < 2 || act.back() != nounEnding || std::ranges::any_of(act, [](char32_t c) { return c == U' '; })) return {};
    const std::u32string stem(act.substr(0, act.size() - 1));
    if (stem.size() > 1) return {stem};
    std::vector<std::u32string> forms;
    for (const std::u32string_view ending : oneSyllableEndings) {
        if (!isCompatibilityJamo(ending.front())) {
            forms.push_back(stem + std::u32string(ending));
        } else if (const auto joined = withFinal(stem.front(), ending.front())) {
            forms.push_back(std::u32string(1, *joined) + std::u32string(ending.substr(1)));
        }
    }
    return forms;
}

const Tables& tables() {
    static const Tables read = [] {
        Tables made;
        for (const ActWordTable& table : ActWordTable::all()) {
            Reading* reading = nullptr;
            std::function<std::u32string(std::string_view)> form;
            switch (table.spacing) {
            case ActWordTable::Spacing::unspaced:
                reading = &made.japanese;
                made.japaneseTable = &table;
                form = [](std::string_view word) { return normalised(word, false); };
                break;
            case ActWordTable::Spacing::unspacedSimplified:
                reading = &made.chinese;
                form = [](std::string_view word) { return simplified(normalised(word, false)); };
                break;
            case ActWordTable::Spacing::syllables:
                reading = &made.korean;
                form = [](std::string_view word) { return normalised(word, true); };
                break;
            case ActWordTable::Spacing::spaced: continue;
            }
            for (const std::string_view act : table.acts) {
                if (const std::size_t gap = act.find(wordsBetween); gap != std::string_view::npos) {
                    reading->framed.emplace_back(lettersOf(form(act.substr(0, gap))).text,
                                                 lettersOf(form(act.substr(gap + wordsBetween.size()))).text);
                    reading->addAct(reading->framed.back().first + reading->framed.back().second);
                    continue;
                }
                const std::u32string written = form(act);
                if (table.spacing == ActWordTable::Spacing::unspacedSimplified && written.size() == 1) {
                    made.chineseCharacters.addAct(written);
                    continue;
                }
                reading->addAct(written);
                if (table.spacing == ActWordTable::Spacing::unspaced) {
                    if (const std::u32string stem = japaneseStemOf(written); !stem.empty()) {
                        made.japaneseStems.add(stem);
                        if (stem.front() < 0x10000) made.japaneseStemsFirst.set(stem.front());
                    }
                }
                if (table.spacing == ActWordTable::Spacing::syllables) {
                    for (const std::u32string& verb : koreanVerbForms(Text::scalars(act))) {
                        reading->addAct(form(Text::fromScalars(verb)));
                    }
                }
            }
            for (const std::string_view word : table.harmless) reading->harmless.add(lettersOf(form(word)).text);
            if (reading == &made.chinese) made.chineseCharacters.harmless = made.chinese.harmless;
        }
        return made;
    }();
    return read;
}

// Where each place of the text is reached by a harmless word that stands whole (a blank,
// punctuation or the text's edge on either side) and starts at or before it: an act within such a
// word is that word. Empty when the text holds none.
std::vector<std::size_t> harmlessReach(const ActWordTrie& harmless, const Letters& letters) {
    const std::u32string& text = letters.text;
    std::vector<std::size_t> reach;
    for (std::size_t start = 0; start < text.size(); ++start) {
        if (!letters.endsAWordAt(start)) continue;
        ActWordTrie::Node node = ActWordTrie::root;
        for (std::size_t at = start; at < text.size(); ++at) {
            const auto next = harmless.next(node, text[at]);
            if (!next) break;
            node = *next;
            if (!harmless.endsAWord(node) || !letters.endsAWordAt(at + 1)) continue;
            if (reach.empty()) reach.assign(text.size(), 0);
            reach[start] = std::max(reach[start], at + 1);
        }
    }
    for (std::size_t at = 1; at < reach.size(); ++at) reach[at] = std::max(reach[at], reach[at - 1]);
    return reach;
}

// An act stands anywhere in the letters, from a place `mayStart` allows, outside every harmless
// word that stands whole around it. No neighbouring letter makes an act another word: only a
// harmless word listed whole does.
template <class MayStart>
bool standsIn(const Reading& reading, std::u32string_view written, MayStart mayStart) {
    const Letters letters = lettersOf(written);
    const std::u32string& text = letters.text;
    std::optional<std::vector<std::size_t>> reach;
    for (std::size_t start = 0; start < text.size(); ++start) {
        if (!mayBegin(reading.first, text[start]) || !mayStart(text[start])) continue;
        ActWordTrie::Node node = ActWordTrie::root;
        for (std::size_t at = start; at < text.size(); ++at) {
            const auto next = reading.acts.next(node, text[at]);
            if (!next) break;
            node = *next;
            if (!reading.acts.endsAWord(node)) continue;
            if (!reach) reach = harmlessReach(reading.harmless, letters);
            if (reach->empty() || (*reach)[start] < at + 1) return true;
        }
    }
    return false;
}

// A framed act stands in the letters: its verb, then its object after at most
// `mostBetweenAFrame` letters.
bool standsFramedIn(const Reading& reading, std::u32string_view written) {
    if (reading.framed.empty()) return false;
    const std::u32string text = lettersOf(written).text;
    const std::u32string_view letters(text);
    for (const auto& [verb, object] : reading.framed) {
        for (std::size_t at = letters.find(verb); at != std::u32string_view::npos; at = letters.find(verb, at + 1)) {
            const std::size_t after = at + verb.size();
            const std::u32string_view rest = letters.substr(after, mostBetweenAFrame + object.size());
            if (rest.find(object) != std::u32string_view::npos) return true;
        }
    }
    return false;
}

// A Japanese verb's stem stands in the text with hiragana after it (`Tables::japaneseStems`).
bool standsAJapaneseVerbStemIn(const Tables& acts, const std::u32string& composed) {
    const Letters letters = lettersOf(composed);
    const std::u32string& text = letters.text;
    for (std::size_t start = 0; start < text.size(); ++start) {
        if (!mayBegin(acts.japaneseStemsFirst, text[start])) continue;
        ActWordTrie::Node node = ActWordTrie::root;
        for (std::size_t at = start; at < text.size(); ++at) {
            const auto next = acts.japaneseStems.next(node, text[at]);
            if (!next) break;
            node = *next;
            if (acts.japaneseStems.endsAWord(node) && at + 1 < text.size() && isHiragana(text[at + 1])) return true;
        }
    }
    return false;
}

// A Japanese verb of the table stands in the text in some form, which holds its stem with a
// hiragana ending: where one of its stems does, MeCab reads each word back to its dictionary form,
// and an act stands in those forms run together ("送りますか" as "送るますか", "空にしますか" as
// "空にするますか"). Where MeCab is missing, the stem with its ending is held.
bool standsInJapaneseForms(const Tables& acts, const std::u32string& composed) {
    if (!standsAJapaneseVerbStemIn(acts, composed)) return false;
    const ActDictionary& mecab = ActDictionary::of(*acts.japaneseTable);
    // A dictionary that reads none of the acts back is as good as missing.
    static const bool missing = mecab.formsOf(acts.japaneseTable->acts.front()).empty();
    if (missing) return true;
    std::string forms;
    for (const std::string& form : mecab.formsOf(Text::fromScalars(composed))) forms += form;
    return standsIn(acts.japanese, normalised(forms, false), [](char32_t) { return true; });
}

bool isHangul(char32_t c) { return scriptOf(c) == USCRIPT_HANGUL; }

} // namespace

bool UnspacedActs::standIn(std::string_view text) {
    const Tables& acts = tables();
    const std::u32string composed = normalised(text, false);
    if (std::ranges::any_of(composed, isWrittenUnspaced)) {
        const auto anywhere = [](char32_t) { return true; };
        const std::u32string chinese = simplified(composed);
        if (standsIn(acts.japanese, composed, anywhere) || standsIn(acts.chinese, chinese, anywhere) ||
            standsFramedIn(acts.chinese, chinese) || standsInJapaneseForms(acts, composed) ||
            (std::ranges::none_of(composed, isKana) && standsIn(acts.chineseCharacters, chinese, anywhere))) {
            return true;
        }
    }
    if (std::ranges::none_of(composed, isHangul)) return false;
    // Taken apart into jamo, an act starts where a syllable does and may end inside one, where an
    // ending adds a final consonant to its last syllable ("보냅니다").
    return standsIn(acts.korean, normalised(text, true), isLeadingJamo);
}

} // namespace tarvo
