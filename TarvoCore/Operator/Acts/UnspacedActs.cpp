#include "TarvoCore/Operator/Acts/UnspacedActs.h"

#include <algorithm>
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

    void addAct(const std::u32string& act) {
        acts.add(act);
        if (!act.empty() && act.front() < 0x10000) first.set(act.front());
    }
};

struct Tables {
    // Japanese as written; Chinese in Simplified characters, since a Traditional text is read as
    // Simplified (and a Japanese word's characters are not Traditional Chinese: "確定", to
    // confirm an order, is not "确定", OK).
    Reading japanese;
    Reading chinese;
    Reading korean;
};

const Tables& tables() {
    static const Tables read = [] {
        Tables made;
        for (const ActWordTable& table : ActWordTable::all()) {
            Reading* reading = nullptr;
            std::function<std::u32string(std::string_view)> form;
            switch (table.spacing) {
            case ActWordTable::Spacing::unspaced:
                reading = &made.japanese;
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
            for (const std::string_view act : table.acts) reading->addAct(form(act));
            for (const std::string_view word : table.harmless) reading->harmless.add(lettersOf(form(word)).text);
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

bool isHangul(char32_t c) { return scriptOf(c) == USCRIPT_HANGUL; }

} // namespace

bool UnspacedActs::standIn(std::string_view text) {
    const Tables& acts = tables();
    const std::u32string composed = normalised(text, false);
    if (std::ranges::any_of(composed, isWrittenUnspaced)) {
        const auto anywhere = [](char32_t) { return true; };
        if (standsIn(acts.japanese, composed, anywhere) || standsIn(acts.chinese, simplified(composed), anywhere)) {
            return true;
        }
    }
    if (std::ranges::none_of(composed, isHangul)) return false;
    // Taken apart into jamo, an act starts where a syllable does and may end inside one, where an
    // ending adds a final consonant to its last syllable ("보냅니다").
    return standsIn(acts.korean, normalised(text, true), isLeadingJamo);
}

} // namespace tarvo
