#include "TarvoCore/Operator/Acts/UnspacedActs.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <unicode/brkiter.h>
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

// Particles that end a question or a request; any other one-character word after an act joins it.
constexpr std::u32string_view closingParticles = U"吗吧呢么嘛啊呀";

// Korean: where the letters of a word go on after an act and keep it the act (in jamo, as Unicode
// takes a syllable apart): the verb 하다 after a noun ("삭제하기", "삭제합니다"); a final consonant
// that an ending adds to the act's last syllable ("보냅니다", "보낸"); and the syllables that start
// a verb's endings or a noun's particles.
constexpr char32_t hieut = 0x1112;
constexpr std::array<char32_t, 2> haVowels{0x1161, 0x1162};
constexpr std::array<char32_t, 4> endingFinals{0x11AB, 0x11AF, 0x11B8, 0x11BB};
constexpr std::u32string_view endingSyllables = U"기다요세시고지게면서을를은는도만";

bool isLeadingJamo(char32_t c) { return c >= 0x1100 && c <= 0x1112; }
bool isVowelJamo(char32_t c) { return c >= 0x1161 && c <= 0x1175; }
bool isTrailingJamo(char32_t c) { return c >= 0x11A8 && c <= 0x11C2; }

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
// acts from each character of a run.
using FirstLetters = std::bitset<0x10000>;

void addFirst(FirstLetters& first, std::u32string_view act) {
    if (!act.empty() && act.front() < 0x10000) first.set(act.front());
}

bool mayBegin(const FirstLetters& first, char32_t c) { return c >= 0x10000 || first.test(c); }

struct Tables {
    // Japanese as written; Chinese in Simplified characters, since a Traditional text is read as
    // Simplified (and a Japanese word's characters are not Traditional Chinese: "確定", to
    // confirm an order, is not "确定", OK).
    ActWordTrie japanese;
    ActWordTrie chinese;
    ActWordTrie korean;
    FirstLetters japaneseFirst;
    FirstLetters chineseFirst;
    std::unordered_set<std::u32string> koreanEndings;
};

const Tables& tables() {
    static const Tables read = [] {
        Tables made;
        for (const ActWordTable& table : ActWordTable::all()) {
            for (const std::string_view act : table.acts) {
                if (table.spacing == ActWordTable::Spacing::unspaced) {
                    made.japanese.add(normalised(act, false));
                    addFirst(made.japaneseFirst, normalised(act, false));
                }
                if (table.spacing == ActWordTable::Spacing::unspacedSimplified) {
                    made.chinese.add(simplified(normalised(act, false)));
                    addFirst(made.chineseFirst, simplified(normalised(act, false)));
                }
                if (table.spacing == ActWordTable::Spacing::wordStarts) made.korean.add(normalised(act, true));
            }
        }
        for (const char32_t syllable : endingSyllables) {
            made.koreanEndings.insert(normalised(Text::fromScalars(std::u32string(1, syllable)), true));
        }
        return made;
    }();
    return read;
}

// Where ICU's dictionary word break puts the ends of words in a run of Han and kana, as places
// between the run's characters (0 and the run's length included).
std::vector<bool> wordEnds(const std::u32string& run) {
    thread_local const std::unique_ptr<icu::BreakIterator> words = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made) throw std::logic_error("the word break cannot be opened");
        return made;
    }();
    icu::UnicodeString text;
    std::vector<int32_t> characterAt;
    for (std::size_t at = 0; at < run.size(); ++at) {
        const int32_t unit = text.length();
        text.append(static_cast<UChar32>(run[at]));
        characterAt.resize(static_cast<std::size_t>(text.length()), static_cast<int32_t>(at));
        characterAt[static_cast<std::size_t>(unit)] = static_cast<int32_t>(at);
    }
    std::vector<bool> ends(run.size() + 1, false);
    words->setText(text);
    for (int32_t end = words->first(); end != icu::BreakIterator::DONE; end = words->next()) {
        ends[end == text.length() ? run.size() : static_cast<std::size_t>(characterAt[static_cast<std::size_t>(end)])] = true;
    }
    return ends;
}

bool makesALongerWord(const std::u32string& run, const std::vector<bool>& ends, std::size_t end) {
    if (end == run.size() || !isHan(run[end]) || !ends[end + 1]) return false;
    return closingParticles.find(run[end]) == std::u32string_view::npos;
}

bool standsInRun(const ActWordTrie& acts, const FirstLetters& first, const std::u32string& run) {
    // Where the acts stand in the letters, found before the run is cut into words: most runs hold
    // none, and the word break is the dearer walk.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t start = 0; start < run.size(); ++start) {
        if (!mayBegin(first, run[start])) continue;
        ActWordTrie::Node node = ActWordTrie::root;
        for (std::size_t at = start; at < run.size(); ++at) {
            const auto next = acts.next(node, run[at]);
            if (!next) break;
            node = *next;
            if (acts.endsAWord(node)) spans.emplace_back(start, at + 1);
        }
    }
    if (spans.empty()) return false;
    const std::vector<bool> ends = wordEnds(run);
    return std::ranges::any_of(spans, [&](const auto& span) {
        return ends[span.first] && ends[span.second] && !makesALongerWord(run, ends, span.second);
    });
}

bool goesOnWithAnEnding(std::u32string_view word, std::size_t end) {
    const std::u32string_view rest = word.substr(end);
    if (rest.empty()) return true;
    if (rest[0] == hieut && rest.size() > 1 && std::ranges::find(haVowels, rest[1]) != haVowels.end()) return true;
    if (std::ranges::find(endingFinals, rest[0]) != endingFinals.end()) return end > 0 && isVowelJamo(word[end - 1]);
    if (rest.size() < 2 || !isLeadingJamo(rest[0]) || !isVowelJamo(rest[1])) return false;
    const std::size_t syllable = rest.size() > 2 && isTrailingJamo(rest[2]) ? 3 : 2;
    return tables().koreanEndings.contains(std::u32string(rest.substr(0, syllable)));
}

bool startsAKoreanWord(std::u32string_view word) {
    const ActWordTrie& acts = tables().korean;
    ActWordTrie::Node node = ActWordTrie::root;
    for (std::size_t at = 0; at < word.size(); ++at) {
        const auto next = acts.next(node, word[at]);
        if (!next) return false;
        node = *next;
        if (acts.endsAWord(node) && goesOnWithAnEnding(word, at + 1)) return true;
    }
    return false;
}

// The runs of characters that `belongs` takes, one after another.
template <class Belongs, class Judge>
bool anyRun(const std::u32string& text, Belongs belongs, Judge judge) {
    for (std::size_t start = 0; start < text.size();) {
        if (!belongs(text[start])) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < text.size() && belongs(text[end])) ++end;
        if (judge(text.substr(start, end - start))) return true;
        start = end;
    }
    return false;
}

} // namespace

bool UnspacedActs::standIn(std::string_view text) {
    const std::u32string composed = normalised(text, false);
    const bool unspaced = anyRun(composed, isWrittenUnspaced, [](const std::u32string& run) {
        const Tables& acts = tables();
        return standsInRun(acts.japanese, acts.japaneseFirst, run) ||
               standsInRun(acts.chinese, acts.chineseFirst, simplified(run));
    });
    if (unspaced) return true;
    if (std::ranges::none_of(composed, [](char32_t c) { return scriptOf(c) == USCRIPT_HANGUL; })) return false;
    return anyRun(normalised(text, true), [](char32_t c) { return scriptOf(c) == USCRIPT_HANGUL; },
                  [](const std::u32string& word) { return startsAKoreanWord(word); });
}

} // namespace tarvo
