#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

namespace tarvo {

class ActWordTrie;

// A control's words as a person reads them, made in one pass over the text, and what the press
// gate looks for in them: an act of some language's table (`ActWordTable`), an answer that says
// yes, and words whose letters come from scripts that do not read as one.
class ActReading {
public:
    explicit ActReading(std::string_view text);

    // A character that shows nothing of its own: a mark goes with its letter, and an invisible
    // character (format and default-ignorable characters) inside a word joins it.
    static bool showsNothing(char32_t c);

    // The text as a person reads it: compatibility forms (full-width letters, ligatures) as their
    // plain letters, letter case folded, combining marks and invisible characters (default
    // ignorable and format characters) gone, and each letter as the Latin letters it looks like
    // (`LatinLookAlike`).
    static std::string asRead(std::string_view text);

    // An act of some table stands in the words: a word of its own or neighbouring words run
    // together ("Sen d", "S e n d", "De-lete"), each word read in look-alike letters ("i", "1" and
    // "|" as "l", the digits as the letters they imitate, "m" as "rn", "w" as "vv"). A new word
    // starts at a blank, at punctuation (and a letter drawn as punctuation, "ʼ"), at a small letter
    // followed by a capital ("SendNow", and "HTMLSend" before its last capital) and at each digit,
    // so a letter next to a word still ends it ("Sender", "Sendai"); a symbol inside a word is also
    // read as the letter it imitates ("$end", "P@y"). English words run together in one case are
    // read as those words ("paynow"); the acts of other languages also by their stems
    // (`ActStems`), and those of languages written without spaces anywhere in their letters
    // (`UnspacedActs`).
    bool holdsAnActWord() const;
    // All the words, read as above but with symbols as punctuation, are an answer of some table
    // ("OK", "0K", "I Agree"), word for word or run together ("O K", "Y e s").
    bool isConfirming() const;
    // A word holds letters of two scripts (Latin, Greek, Cyrillic, ...) and its reading still
    // does: it reads as no plain word of one script. Scripts written without spaces end a word.
    bool mixesScripts() const { return mixesScripts_; }
    // A letter or a digit a person can read stands in the text.
    bool hasReadableWords() const;
    // The words as `holdsAnActWord` reads them, one blank between two; with `symbolsAsLetters`,
    // a symbol among the letters of a word is a word of the letter it imitates.
    std::u32string words(bool symbolsAsLetters) const;

private:
    // NFKD, so that every mark stands on its own and can be dropped; but a character that its
    // compatibility form would draw otherwise is kept as it is, and read as it is drawn.
    static icu::UnicodeString takenApart(std::string_view text);

    enum class Kind : std::uint8_t { letter, number, blank, other };
    // One character as read; a character may read as more than one.
    struct Unit {
        char32_t read;
        // As a letter of a word: look-alike letters as one, a symbol as the letter it imitates,
        // 0 for punctuation.
        char32_t asLetter;
        Kind kind;
        bool startsAWord;
        // A capital right after a small letter.
        bool capitalAfterSmall;
    };

    std::u32string text() const;
    // A run of letters with no blank or capital between its words ("paynow", "SENDnow") is English
    // words run together, one of them an act (`EnglishWords`).
    bool runsEnglishWordsTogether(const ActWordTrie& acts) const;

    std::string written_;
    std::vector<Unit> units_;
    bool mixesScripts_ = false;
    bool writtenWithoutSpaces_ = false;
    // A letter of a script some language's stemmer reads stands in the text.
    bool stemmable_ = false;
};

} // namespace tarvo
