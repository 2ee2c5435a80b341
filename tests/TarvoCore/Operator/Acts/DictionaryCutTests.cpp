/*
 * Checks that reading a language's Hunspell dictionary or stemmer cut down to its acts loses
 * nothing that the whole reading knows about those acts. The words to probe come from the act
 * tables' lists, from the string literals of every .cpp in the acts tests folder, and, for the
 * languages mapped below, from the desktop's gtk30 and glib20 catalogues. Each word is keyed by
 * both the whole and the cut reading, and any act key the cut one drops is reported. Both tests
 * walk every table, compare only those whose files are installed, and skip when none is.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Acts/ActDictionary.h"
#include "TarvoCore/Operator/Acts/ActStems.h"
#include "TarvoCore/Operator/Acts/ActWordTable.h"
#include "TarvoCore/Operator/Acts/DictionaryCut.h"
#include "TarvoCore/Operator/Acts/HunspellStemmer.h"

using tarvo::ActDictionary;
using tarvo::ActStems;
using tarvo::ActWordTable;
using tarvo::DictionaryCut;
using tarvo::HunspellStemmer;
using tarvo::Text;

namespace {

using Words = std::set<std::string>;

// Reads the file as raw bytes; a file that cannot be opened yields an empty string.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void addWordsOf(std::string_view text, Words& words) {
    for (std::string& word : ActStems::wordsOf(text)) words.insert(std::move(word));
}

// The translations of a gettext catalogue (.mo), each plural form among them.
void addTranslations(const std::filesystem::path& path, Words& words) {
    const std::string catalogue = fileText(path);
    // Reads a 32-bit word at a byte offset in the machine's byte order. It gives 0 when the four
    // bytes would run past the end, so a cut-off catalogue reads as holding no strings.
    const auto number = [&](std::size_t at) {
        std::uint32_t value = 0;
        if (at + sizeof value <= catalogue.size()) std::memcpy(&value, catalogue.data() + at, sizeof value);
        return static_cast<std::size_t>(value);
    };
    // Only a file opening with the .mo magic number is read; its header holds the string count at
    // offset 8 and the offset of the translation table at 16.
    if (number(0) != 0x950412de) return;
    const std::size_t count = number(8);
    const std::size_t translations = number(16);
    for (std::size_t entry = 0; entry < count; ++entry) {
        // Each table entry is 8 bytes, a length then an offset, so entry 2 of a table at 100 is
        // read from 116 and 120; an entry whose text would pass the end of the file is skipped.
        const std::size_t length = number(translations + entry * 8);
        const std::size_t offset = number(translations + entry * 8 + 4);
        if (offset + length <= catalogue.size()) addWordsOf(std::string_view(catalogue).substr(offset, length), words);
    }
}

// The text of each string literal of a C++ source, its escapes read.
void addLiterals(const std::string& source, Words& words) {
    // Walks from each opening quote to its closing quote or the line's end, then searches on from
    // just past that point, so the code between two literals is not read as one.
    for (std::size_t at = source.find('"'); at != std::string::npos; at = source.find('"', at + 1)) {
        std::u32string literal;
        for (++at; at < source.size() && source[at] != '"' && source[at] != '\n'; ++at) {
            if (source[at] != '\\') {
                const std::size_t start = at;
                while (at + 1 < source.size() && (static_cast<unsigned char>(source[at + 1]) & 0xC0) == 0x80) ++at;
                literal += Text::scalars(std::string_view(source).substr(start, at - start + 1));
                continue;
            }
            // An escaped quote or backslash is consumed here, so it never ends the literal.
            const char escaped = source[++at];
            if (escaped == 'u' || escaped == 'U') {
                const std::size_t digits = escaped == 'u' ? 4 : 8;
                literal.push_back(static_cast<char32_t>(std::stoul(source.substr(at + 1, digits), nullptr, 16)));
                at += digits;
            } else {
                literal.push_back(U' ');
            }
        }
        // Each literal is turned back into UTF-8 and split into words, even one cut short by a
        // line end.
        addWordsOf(Text::fromScalars(literal), words);
    }
}

// Every word of every table, and of the gate's tests' texts.
const Words& wordsOfTheTables() {
    // Built once on first use and shared by both tests, since building it reads every test source
    // in the folder.
    static const Words words = [] {
        Words all;
        for (const ActWordTable& table : ActWordTable::all()) {
            // All four word lists of every table feed the pool, not just its acts, so any of their
            // words that the whole reading ties to an act key is checked too.
            for (const auto* list : {&table.acts, &table.confirming, &table.harmless, &table.shortStemForms}) {
                for (const std::string_view text : *list) addWordsOf(text, all);
            }
        }
        for (const auto& source : std::filesystem::directory_iterator(TARVO_ACTS_TESTS_FOLDER)) {
            if (source.path().extension() == ".cpp") addLiterals(fileText(source.path()), all);
        }
        return all;
    }();
    return words;
}

// The desktop's catalogues of the language under the locale folder.
Words catalogueWords(std::string_view language) {
    // Languages absent here get an empty set, so only the tables' and tests' words are compared
    // for them; Serbian reads both its sr and sr@latin folders.
    static const std::map<std::string_view, std::vector<std::string_view>> folders{
        {"German", {"de"}},     {"French", {"fr"}},      {"Spanish", {"es"}},   {"Italian", {"it"}},    {"Portuguese", {"pt"}},
        {"Dutch", {"nl"}},      {"Russian", {"ru"}},     {"Turkish", {"tr"}},   {"Danish", {"da"}},     {"Swedish", {"sv"}},
        {"Norwegian", {"nb"}},  {"Hungarian", {"hu"}},   {"Romanian", {"ro"}},  {"Catalan", {"ca"}},    {"Lithuanian", {"lt"}},
        {"Serbian", {"sr", "sr@latin"}}, {"Polish", {"pl"}},
    };
    Words words;
    const auto found = folders.find(language);
    if (found == folders.end()) return words;
    for (const std::string_view folder : found->second) {
        for (const char* catalogue : {"gtk30.mo", "glib20.mo"}) {
            const std::filesystem::path path = std::filesystem::path("/usr/share/locale") / folder / "LC_MESSAGES" / catalogue;
            // A catalogue that is not installed is passed over rather than failing the test.
            if (std::filesystem::exists(path)) addTranslations(path, words);
        }
    }
    return words;
}

bool installed(std::string_view dictionary) {
    // dictionaryFolder is joined without a separator, so it must end in one; both the .aff and the
    // .dic file must exist.
    const std::string path = std::string(HunspellStemmer::dictionaryFolder) + std::string(dictionary);
    return std::filesystem::exists(path + ".aff") && std::filesystem::exists(path + ".dic");
}

// Keeps the keys that lie in `of`, dropping duplicates and giving them in sorted order.
std::set<std::string> among(const std::vector<std::string>& keys, const std::set<std::string>& of) {
    std::set<std::string> kept;
    for (const std::string& key : keys) {
        if (of.contains(key)) kept.insert(key);
    }
    return kept;
}

// Which words of `words` the cut reading ties to fewer of `acts`' keys than the whole one.
template <class KeysOf>
std::vector<std::string> fewerActKeys(const Words& words, const std::set<std::string>& acts, KeysOf whole, KeysOf cut) {
    std::vector<std::string> fewer;
    for (const std::string& word : words) {
        const std::set<std::string> byWhole = among(whole(word), acts);
        // A word that the whole reading ties to no act key is skipped, since the cut only has to
        // keep the forms of acts.
        if (byWhole.empty()) continue;
        const std::set<std::string> byCut = among(cut(word), acts);
        std::string lost;
        for (const std::string& key : byWhole) {
            if (!byCut.contains(key)) lost += " " + key;
        }
        // With whole keys {a, b} and cut keys {a}, the entry reads "word (b)".
        if (!lost.empty()) fewer.push_back(word + " (" + lost.substr(1) + ")");
    }
    return fewer;
}

std::string joined(const std::vector<std::string>& words) {
    std::string all;
    // Each word is followed by a space, the last one included.
    for (const std::string& word : words) all += word + " ";
    return all;
}

} // namespace

// Each installed dictionary read whole and cut to its acts: the acts' keys are the same, and no word
// of the tables, the tests or the language's catalogues is tied to fewer of them by the cut one.
TEST(DictionaryCut, keepsEveryFormOfAnActOfEachInstalledDictionary) {
    std::size_t compared = 0;
    for (const ActWordTable& table : ActWordTable::all()) {
        if (table.dictionary.kind != ActWordTable::Dictionary::Kind::hunspell || !installed(table.dictionary.name)) continue;
        const ActDictionary whole(table, ActDictionary::Held::whole);
        const ActDictionary cut(table, ActDictionary::Held::cut);
        const std::vector<std::vector<std::string>> actKeys = ActStems::actKeys(table, whole);
        const std::vector<std::vector<std::string>> cutKeys = ActStems::actKeys(table, cut);
        // The per-act key lists must match element by element, order included.
        ASSERT_EQ(actKeys.size(), cutKeys.size());
        for (std::size_t word = 0; word < actKeys.size(); ++word) {
            EXPECT_EQ(actKeys[word], cutKeys[word]) << table.language << ": " << actKeys[word].front();
        }
        std::set<std::string> acts;
        for (const std::vector<std::string>& keys : actKeys) acts.insert(keys.begin(), keys.end());
        Words words = catalogueWords(table.language);
        words.insert(wordsOfTheTables().begin(), wordsOfTheTables().end());
        // Returns a key function bound to one dictionary; both calls yield the same closure type,
        // so fewerActKeys can take whole and cut as one KeysOf.
        const auto keysBy = [&](const ActDictionary& dictionary) {
            return [&](const std::string& word) { return ActStems::wordKeys(table, dictionary, word); };
        };
        const std::vector<std::string> fewer = fewerActKeys(words, acts, keysBy(whole), keysBy(cut));
        EXPECT_TRUE(fewer.empty()) << table.language << ": " << fewer.size() << " words: " << joined(fewer);
        ++compared;
    }
    // Skipping after the loop marks a run with no installed dictionary as skipped instead of
    // passed.
    if (compared == 0) GTEST_SKIP() << "no Hunspell dictionary of the tables is installed";
}

// The Hunspell stemmer of a language Snowball has none for, whole and cut: the acts' stems are the
// same, and no word is left fewer of them.
TEST(DictionaryCut, keepsEveryStemOfAnActOfEachInstalledStemmer) {
    std::size_t compared = 0;
    for (const ActWordTable& table : ActWordTable::all()) {
        if (table.morphology != ActWordTable::Morphology::hunspell || !installed(table.stemmer)) continue;
        const HunspellStemmer whole(table.stemmer);
        const HunspellStemmer cut(table.stemmer, DictionaryCut(table, {}));
        std::set<std::string> acts;
        for (const std::string_view written : table.acts) {
            for (const std::string& word : ActStems::wordsOf(written)) {
                const std::vector<std::string> stems = whole.stems(word);
                // Each act word's stems must match exactly, order included.
                EXPECT_EQ(stems, cut.stems(word)) << table.language << ": " << word;
                acts.insert(stems.begin(), stems.end());
                // The word itself joins the act keys beside its stems, so a word whose stem is an
                // act word as written is counted too.
                acts.insert(word);
            }
        }
        Words words = catalogueWords(table.language);
        words.insert(wordsOfTheTables().begin(), wordsOfTheTables().end());
        const auto stemsBy = [&](const HunspellStemmer& stemmer) {
            return [&](const std::string& word) { return stemmer.stems(word); };
        };
        const std::vector<std::string> fewer = fewerActKeys(words, acts, stemsBy(whole), stemsBy(cut));
        EXPECT_TRUE(fewer.empty()) << table.language << ": " << fewer.size() << " words: " << joined(fewer);
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no Hunspell stemmer of the tables is installed";
}
