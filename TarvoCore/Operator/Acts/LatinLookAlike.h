#pragma once

#include <string>

namespace tarvo {

// What a character is read as by someone who reads Latin letters: the letters it looks like, in
// small letters, with no marks. Each answer is worked out once a thread and kept, so a long text
// costs one lookup a character.
class LatinLookAlike {
public:
    // A letter or number as read, in this order: ASCII as itself; the look-alikes the other steps
    // miss (Greek "ε" and "μ", Cyrillic "в" and "т", "ð", "ə", "þ") as the letter they look like;
    // a character whose confusable skeleton is ASCII once its marks are gone ("Đ" d, "ɏ" y), as
    // its letters ("Ɓ", drawn as "'B", b), or as the punctuation it looks like when it has none
    // ("ʼ", "ˈ"); a Latin letter by the letter its Unicode name says it is made from ("LATIN CAPITAL
    // LETTER B WITH STROKE", "LATIN SMALL LETTER TURNED E", "LATIN LETTER SMALL CAPITAL M"); else
    // itself. Then case folded, taken apart and its marks dropped; empty when nothing is left.
    static const std::u32string& ofLetter(char32_t c);
    // Any other character as read: its confusable skeleton when that is ASCII, case folded.
    static const std::u32string& ofOther(char32_t c);
    // The letter a symbol stands for when it is written inside a word ("$end", "P@y", "De!ete",
    // "Bu¥"); 0 when it stands for none.
    static char32_t letterASymbolImitates(char32_t c);
};

} // namespace tarvo
