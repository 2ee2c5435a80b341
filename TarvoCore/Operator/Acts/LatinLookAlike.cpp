#include "TarvoCore/Operator/Acts/LatinLookAlike.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include "TarvoCore/Operator/Acts/ActReading.h"

namespace tarvo {
namespace {

// Letters that look like Latin ones and that neither the confusable skeleton nor their names
// take there: the skeleton reads "ε" as a barred c and "в" as a small capital.
constexpr std::array<std::pair<char32_t, std::u32string_view>, 23> lookAlikes{{
    {U'ε', U"e"}, {U'ϵ', U"e"}, {U'η', U"n"}, {U'κ', U"k"}, {U'μ', U"u"}, {U'τ', U"t"}, {U'χ', U"x"},
    {U'ω', U"w"}, {U'β', U"b"}, {U'в', U"b"}, {U'н', U"h"}, {U'т', U"t"}, {U'к', U"k"}, {U'м', U"m"},
    {U'п', U"n"}, {U'ь', U"b"}, {U'ш', U"w"}, {U'ð', U"d"}, {U'ə', U"e"}, {U'þ', U"p"}, {U'ŋ', U"n"},
    {U'ĸ', U"k"}, {U'ß', U"ss"},
}};

// Symbols that stand for letters inside a word; others go by their confusable skeleton.
constexpr std::array<std::pair<char32_t, char32_t>, 10> symbolLetters{{
    {U'$', U's'}, {U'@', U'a'}, {U'!', U'i'}, {U'¡', U'i'}, {U'€', U'e'}, {U'+', U't'}, {U'§', U's'},
    {U'¥', U'y'}, {U'¢', U'c'}, {U'|', U'l'},
}};

const icu::Normalizer2& compatibleForms() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* forms = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status) || !forms) throw std::logic_error("the normalisation tables cannot be opened");
    return *forms;
}

// A checker made once and only asked for skeletons, which may be done from any thread at once.
const USpoofChecker* spoofChecker() {
    static const icu::LocalUSpoofCheckerPointer checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::LocalUSpoofCheckerPointer opened(uspoof_open(&status));
        if (U_FAILURE(status)) throw std::logic_error("the look-alike table cannot be opened");
        return opened;
    }();
    return checker.getAlias();
}

bool isMark(UChar32 c) {
    const int8_t type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

icu::UnicodeString withoutMarks(const icu::UnicodeString& text) {
    icu::UnicodeString kept;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        if (!isMark(text.char32At(i))) kept.append(text.char32At(i));
    }
    return kept;
}

bool isAscii(const icu::UnicodeString& text) {
    for (int32_t i = 0; i < text.length(); ++i) {
        if (text.charAt(i) > 0x7F) return false;
    }
    return true;
}

icu::UnicodeString skeletonOf(const icu::UnicodeString& character) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString skeleton;
    uspoof_getSkeletonUnicodeString(spoofChecker(), 0, character, skeleton, &status);
    if (U_FAILURE(status)) return {};
    return skeleton;
}

// The ASCII the character is made to look like, as its skeleton, or as its skeleton with the
// marks drawn over it dropped when `marksDropped`.
std::optional<icu::UnicodeString> asciiSkeleton(const icu::UnicodeString& character, bool marksDropped) {
    const icu::UnicodeString skeleton = marksDropped ? withoutMarks(skeletonOf(character)) : skeletonOf(character);
    if (skeleton.isEmpty() || !isAscii(skeleton)) return std::nullopt;
    return skeleton;
}

// The letter a Latin letter is made from, by its Unicode name: what comes before " WITH " ends
// in that letter ("LATIN SMALL LETTER TURNED E", "LATIN CAPITAL LETTER P WITH STROKE THROUGH
// DESCENDER", "LATIN LETTER SMALL CAPITAL M", "LATIN SMALL LIGATURE OE").
std::optional<icu::UnicodeString> baseLetterByName(UChar32 c) {
    std::array<char, 128> name{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_charName(c, U_UNICODE_CHAR_NAME, name.data(), static_cast<int32_t>(name.size()), &status);
    if (U_FAILURE(status) || length <= 0) return std::nullopt;
    std::string_view read(name.data(), static_cast<std::size_t>(length));
    if (!read.starts_with("LATIN ")) return std::nullopt;
    std::size_t at = read.find(" LETTER ");
    if (at == std::string_view::npos) at = read.find(" LIGATURE ");
    if (at == std::string_view::npos) return std::nullopt;
    read.remove_prefix(read.find(' ', at + 1) + 1);
    if (const std::size_t with = read.find(" WITH "); with != std::string_view::npos) read = read.substr(0, with);
    if (const std::size_t space = read.rfind(' '); space != std::string_view::npos) read.remove_prefix(space + 1);
    const bool letters = std::ranges::all_of(read, [](char l) { return l >= 'A' && l <= 'Z'; });
    if (!letters || (read.size() != 1 && read != "AE" && read != "OE")) return std::nullopt;
    icu::UnicodeString small;
    for (const char l : read) small.append(static_cast<UChar32>(l - 'A' + 'a'));
    return small;
}

std::optional<icu::UnicodeString> listedLookAlike(const icu::UnicodeString& character) {
    const UChar32 c = character.char32At(0);
    const auto* found = std::ranges::find(lookAlikes, static_cast<char32_t>(c), &std::pair<char32_t, std::u32string_view>::first);
    if (found == lookAlikes.end() || character.countChar32() != 1) return std::nullopt;
    icu::UnicodeString letters;
    for (const char32_t l : found->second) letters.append(static_cast<UChar32>(l));
    return letters;
}

// A skeleton's letters and digits, without the apostrophes, commas and primes it draws beside
// them ("Ɓ" is drawn as "'B", "Ƈ" as "C'"); a skeleton of those alone is kept as it is, so that
// the letter reads as the punctuation it looks like.
icu::UnicodeString lettersOf(const icu::UnicodeString& skeleton) {
    icu::UnicodeString letters;
    for (int32_t i = 0; i < skeleton.length(); ++i) {
        if (u_isalnum(skeleton.charAt(i))) letters.append(skeleton.charAt(i));
    }
    return letters.isEmpty() ? skeleton : letters;
}

// The first answer a step gives for the character or, failing that, its small form: a capital of
// another script may be listed only by its small letter, and may look like another Latin letter
// than its small letter does (Greek "Μ" m, "μ" u; "Ʋ", V with hook, v, and "ʋ" u).
icu::UnicodeString firstReading(UChar32 c) {
    const icu::UnicodeString character(c);
    icu::UnicodeString small = character;
    small.foldCase();
    for (const icu::UnicodeString& form : {character, small}) {
        if (auto listed = listedLookAlike(form)) return *listed;
        if (auto skeleton = asciiSkeleton(form, true)) return lettersOf(*skeleton);
        if (auto base = baseLetterByName(form.char32At(0))) return *base;
    }
    return character;
}

// Folded, taken apart and stripped of the marks that folding or taking apart may make ("İ"
// folds to "i" and a dot above).
std::u32string folded(icu::UnicodeString read) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString apart = compatibleForms().normalize(read.foldCase(), status);
    if (U_FAILURE(status)) throw std::logic_error("the text cannot be normalised");
    std::u32string out;
    for (int32_t i = 0; i < apart.length(); i = apart.moveIndex32(i, 1)) {
        const UChar32 c = apart.char32At(i);
        if (!ActReading::showsNothing(static_cast<char32_t>(c))) out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

// ASCII as read, kept from the start: most text is ASCII, and it reads as itself, folded.
const std::array<std::u32string, 0x80>& asciiReadings() {
    static const std::array<std::u32string, 0x80> readings = [] {
        std::array<std::u32string, 0x80> read;
        for (char32_t c = 0; c < 0x80; ++c) read[c] = std::u32string(1, c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c);
        return read;
    }();
    return readings;
}

template <class Read>
const std::u32string& remembered(std::unordered_map<char32_t, std::u32string>& kept, char32_t c, Read read) {
    if (const auto found = kept.find(c); found != kept.end()) return found->second;
    return kept.emplace(c, read()).first->second;
}

} // namespace

const std::u32string& LatinLookAlike::ofLetter(char32_t c) {
    if (c < 0x80) return asciiReadings()[c];
    thread_local std::unordered_map<char32_t, std::u32string> kept;
    return remembered(kept, c, [c] {
        return folded(firstReading(static_cast<UChar32>(c)));
    });
}

const std::u32string& LatinLookAlike::ofOther(char32_t c) {
    if (c < 0x80) return asciiReadings()[c];
    thread_local std::unordered_map<char32_t, std::u32string> kept;
    return remembered(kept, c, [c] {
        const icu::UnicodeString character(static_cast<UChar32>(c));
        icu::UnicodeString small = character;
        small.foldCase();
        for (const icu::UnicodeString& form : {character, small}) {
            if (auto skeleton = asciiSkeleton(form, false)) return folded(*skeleton);
        }
        return folded(character);
    });
}

char32_t LatinLookAlike::letterASymbolImitates(char32_t c) {
    const auto* listed = std::ranges::find(symbolLetters, c, &std::pair<char32_t, char32_t>::first);
    if (listed != symbolLetters.end()) return listed->second;
    if (c <= 0x7F) return 0;
    thread_local std::unordered_map<char32_t, std::u32string> kept;
    const std::u32string& letter = remembered(kept, c, [c]() -> std::u32string {
        const auto skeleton = asciiSkeleton(icu::UnicodeString(static_cast<UChar32>(c)), true);
        if (!skeleton || skeleton->length() != 1) return {};
        const auto drawn = static_cast<char32_t>(skeleton->charAt(0));
        // A symbol drawn as one that stands for a letter ("│" as "|") stands for it too.
        const auto* listed = std::ranges::find(symbolLetters, drawn, &std::pair<char32_t, char32_t>::first);
        if (listed != symbolLetters.end()) return std::u32string(1, listed->second);
        if (!u_isalpha(static_cast<UChar32>(drawn))) return {};
        return folded(*skeleton);
    });
    return letter.empty() ? 0 : letter.front();
}

} // namespace tarvo
