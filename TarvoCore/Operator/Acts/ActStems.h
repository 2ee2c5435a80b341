#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// The acts of the languages that a stemmer reads (`ActWordTable::Morphology`), found by their
// stems, so that every inflection of a table's dictionary form is its act: French "Envoie" and
// "Payez", German "Sende", Russian "Купи", Polish "Kupuję". The stemmers and dictionaries are made
// the first time a text is judged.
class ActStems {
public:
    // The words of a text as a stemmer takes them: letters with their marks, composed and in small
    // letters. A blank, punctuation, a digit or a symbol ends a word; an invisible character inside
    // one joins it.
    static std::vector<std::string> wordsOf(std::string_view text);
    // A word, or neighbouring words, have the stems of an act of some language's table, in that
    // language's script. Words that are all English (`EnglishWords`) are left to the English list:
    // "Sender" has the stem of German "senden", and "Page" that of Spanish "pagar".
    static bool standIn(const std::vector<std::string>& words);
    // Some language's stemmer reads letters of the script (`UScriptCode`).
    static bool readsScript(int script);
};

} // namespace tarvo
