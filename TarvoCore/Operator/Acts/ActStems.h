#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

class ActDictionary;
struct ActWordTable;

// The acts of the languages that a stemmer reads (`ActWordTable::Morphology`), found by their
// stems, so that every inflection of a table's dictionary form is its act: French "Envoie" and
// "Payez", German "Sende", Russian "Купи", Polish "Kupuję". The stemmers are made the first time a
// text is judged, and each language's dictionary the first time a word may need it.
class ActStems {
public:
    // The words of a text as a stemmer takes them: letters with their marks, composed and in small
    // letters. A blank, punctuation, a digit or a symbol ends a word; an invisible character inside
    // one joins it.
    static std::vector<std::string> wordsOf(std::string_view text);
    // A word, or neighbouring words, are an act of some language's table, in that language's
    // script: they have its stems (a short stem only where the word also begins as the act is
    // written), or, in a language that builds words by endings, begin with them. A text all of
    // whose words are English (`EnglishWords`) is left to the English list: "Sender" has the stem
    // of German "senden". A word is also an act whose forms one of its dictionary forms is, by the
    // language's own dictionary (`ActDictionary`). Where a language's dictionary is missing, a word
    // that may be one of its acts stands for it. A word that begins with a prefix of some table
    // (`ActWordTable::prefixes`) is read both as written and with the act's beginning in its place.
    static bool standIn(const std::vector<std::string>& words);
    // The keys by which `standIn` ties a word to a table's acts by the language's dictionary, read
    // with `dictionary` (the table's own, or another reading of its files): each act word's, in the
    // table's order, and a word's.
    static std::vector<std::vector<std::string>> actKeys(const ActWordTable& table, const ActDictionary& dictionary);
    static std::vector<std::string> wordKeys(const ActWordTable& table, const ActDictionary& dictionary, std::string_view word);
    // Some language's stemmer reads letters of the script (`UScriptCode`).
    static bool readsScript(int script);
};

} // namespace tarvo
