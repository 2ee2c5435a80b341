#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tarvo {

// The words of one language that the press gate holds a control for: the acts that could send,
// buy, delete or confirm something, and the answers that say yes to whatever a dialog asks. Each
// is written as the language's dictionary gives it (an act may also be written as a button says
// it); the gate reads them as it reads a control's words, and by their stems, so that every
// inflection of an act follows its dictionary form.
struct ActWordTable {
    // One English act and the words a control of the language uses for it: the verb (infinitive
    // and imperatives) and the noun, each in every sense that is the act, whatever harmless word
    // shares its letters or its stem. Where the language has no word of its own, `reason` says why.
    struct Cell {
        std::string_view act;
        // The words, between '|'.
        std::string_view words;
        std::string_view reason = {};
    };

    // How the language's words are taken to their stems.
    enum class Morphology : std::uint8_t {
        // English: the list as written, word for word.
        none,
        // A Snowball stemmer, named by `stemmer`.
        snowball,
        // Hunspell's stems, from the dictionary named by `stemmer` (where Snowball has no stemmer).
        hunspell,
    };
    // The language's own dictionary, which reads an inflected word back to its dictionary forms
    // ("törli" to "töröl"), where Debian ships one that does.
    struct Dictionary {
        // MeCab reads a Japanese text's words back to their dictionary forms.
        enum class Kind : std::uint8_t { none, hunspell, voikko, mecab };
        Kind kind = Kind::none;
        // Hunspell's dictionary ("de_DE"), or the language Voikko reads ("fi").
        std::string_view name = {};
        // ICU's transform that writes a word in the dictionary's script, for a language written in
        // two ("Serbian-Latin/BGN").
        std::string_view intoScript = {};
    };
    // Where a word of the language begins and ends.
    enum class Spacing : std::uint8_t {
        // Blanks and punctuation end words.
        spaced,
        // Written without spaces (Japanese): an act anywhere in the letters.
        unspaced,
        // Chinese: as `unspaced`, in Simplified characters; a Traditional text is read as Simplified.
        unspacedSimplified,
        // Korean: an act anywhere in a word, from the start of a syllable, whatever goes before or
        // after it in the word (compounds are written as one word).
        syllables,
    };

    std::string_view language;
    Morphology morphology;
    std::string_view stemmer;
    Spacing spacing;
    // For each English act, in the English list's order, the language's words for it; none for
    // English itself.
    std::span<const Cell> grid;
    // Every word of `grid`, once; English's are the English list's words.
    std::span<const std::string_view> acts;
    // The answers that say yes, the toolkit's own among them (its OK, Yes and Next as the
    // language's catalogues write them), so that a system without the catalogues reads them too.
    std::span<const std::string_view> confirming;
    // The language builds its words by endings (agglutinative): a word that begins with an act's
    // stem is that act whatever endings follow it.
    bool buildsByEndings = false;
    // Words that hold an act's letters and name something harmless, pressed where one stands
    // whole, as words of its own; the gate asks about every other word that holds an act.
    std::span<const std::string_view> harmless = {};
    // Forms of acts whose stem is short (fewer than four letters), where a form does not begin as
    // its act is written ("pague" of "pagar"): a short stem holds a word only where the word begins
    // as the act does or is one of these, read without marks, so that a common word of another
    // meaning with the same stem ("página") is pressed.
    std::span<const std::string_view> shortStemForms = {};
    Dictionary dictionary = {};
    // A particle a verb takes at its start that leaves it the act (Hungarian "meg-", "megvásárlás" of
    // "vásárlás"), or the reflexive particle a prefix takes (Lithuanian "užsi-" of "už-",
    // "užsisakyk" of "užsakyk"): a word that begins with `written` is read again with
    // `actBeginning` in its place.
    struct Prefix {
        std::string_view written;
        std::string_view actBeginning;
    };
    std::span<const Prefix> prefixes = {};

    // Every table: English first, its acts the words of `ActPolicy::consequentialPattern` and
    // its answers `ActPolicy::confirmingLabels`.
    static const std::vector<ActWordTable>& all();
};

} // namespace tarvo
