#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "TarvoBase/FileDescriptor.h"
#include "TarvoCore/Operator/Acts/ActWordTable.h"

namespace tarvo {

// A Hunspell dictionary of one table's language cut to the entries that can tell a word from that
// table's acts, so that only they are held in memory (a whole dictionary is 3 to 37 MiB).
//
// Hunspell reads a word back to a root from the affix rules and that root's own entry, never from
// another root's, so a cut dictionary gives a word those of its whole dictionary's forms whose
// roots it kept. An entry is kept where a form it gives may be one the gate compares with the acts:
// where the root, its stem (`st:`) or its Snowball stem begins, past the letters a prefix rule may
// strip, with three letters that begin an act's word or stem, or that stand in an act's word where
// a prefix rule's letters end ("löschen" of "gelöscht"), or as a longer form of an act's word of
// fewer letters ("ave" of Norwegian "av"); every root of fewer than three letters; and, where the
// affix rules build compounds, every root that may stand past a compound's first part (the
// compound's form is its first part's, or all its parts'). Without a simple reading, Hunspell reads
// a word as a compound: a word that lost its simple readings may gain compound ones, which adds
// forms, never takes them; and each check that forbids a compound by another entry (a forbidden
// word, a replacement that is a word) only forbids less. A language whose stemmer changes a word's
// beginning is not cut: a form of any beginning may have an act's stem.
class DictionaryCut {
public:
    // Snowball's stemmers that change a word's start as well as its end (articles, prefixes, initial
    // mutations); every other stemmer, and Hunspell's dictionary forms, keep a word's first letters
    // but for their marks.
    static constexpr std::array<std::string_view, 6> stemmersOfBeginnings{"arabic", "greek", "indonesian", "irish", "tamil", "yiddish"};
    static bool keepsTheBeginning(const ActWordTable& table);

    struct Cut {
        // An unnamed file of the kept entries, its count first, as Hunspell reads a dictionary.
        FileDescriptor file;
        std::size_t kept = 0;
        std::size_t entries = 0;
    };

    DictionaryCut(const ActWordTable& table, std::string_view intoScript);

    // The kept entries of the dictionary whose affix and word files these are; none after a line in
    // the log that says why.
    std::optional<Cut> of(const std::filesystem::path& affixes, const std::filesystem::path& words) const;

    // The path by which Hunspell opens the cut's file.
    static std::string pathOf(const FileDescriptor& file);

private:
    const ActWordTable* table_;
    // The acts' words in the dictionary's script and their stems' beginnings, as `lettersOf` reads
    // them.
    std::vector<std::u32string> actWords_;
    std::unordered_set<std::u32string> stemBeginnings_;
    // The acts' words of fewer than three letters, in small letters and the dictionary's script.
    std::vector<std::string> shortActWords_;
};

} // namespace tarvo
