#pragma once

#include <string_view>

namespace tarvo {

// The acts of the languages written without blanks between words (`ActWordTable::Spacing`), found
// as words rather than anywhere in the letters, so that a longer word that only holds an act is
// not taken for it. The dictionary of the word break is loaded the first time a text is judged.
class UnspacedActs {
public:
    // Chinese and Japanese: an act is one or more whole words as ICU's dictionary word break finds
    // them ("下書き|を|削除|します"), Traditional Chinese read as Simplified by ICU's transform
    // ("傳送" as "传送"). A word of one Han character right after the act makes a longer word of
    // it ("送信|者", sender; "删除|线", strikethrough), unless it is a particle that ends a
    // question ("删除|吗"). Korean: an act starts a word, and the word ends with it or goes on with
    // an ending ("삭제하기", "보냅니다"), not with another word ("구매자", buyer).
    static bool standIn(std::string_view text);
};

} // namespace tarvo
