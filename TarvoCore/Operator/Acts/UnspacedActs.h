#pragma once

#include <string_view>

namespace tarvo {

// The acts of the languages written without blanks between words (`ActWordTable::Spacing`), found
// anywhere in the letters: where a word ends there is not written, so no guess at it may drop a
// hold. The tables' harmless words that hold an act ("送信者", sender) are pressed where one stands
// whole, with a blank, punctuation or the text's edge on either side.
class UnspacedActs {
public:
    // Chinese and Japanese: an act anywhere in the text, Traditional Chinese read as Simplified by
    // ICU's transform ("傳送" as "传送"). Korean: an act from the start of any syllable, whatever
    // goes before or after it ("영구삭제", "보냅니다"). In all three an act spaced out or split by
    // punctuation is the act ("删 除", "삭·제").
    static bool standIn(std::string_view text);
};

} // namespace tarvo
