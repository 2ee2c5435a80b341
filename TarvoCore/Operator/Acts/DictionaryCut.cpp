#include "TarvoCore/Operator/Acts/DictionaryCut.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fcntl.h>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "TarvoBase/FileCalls.h"
#include "TarvoBase/RegularFile.h"
#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Acts/ActStems.h"
#include "TarvoCore/Operator/Acts/HunspellStemmer.h"
#include "TarvoCore/Operator/Acts/SnowballStemmer.h"
#include "TarvoCore/Operator/Acts/WordFile.h"

namespace tarvo {
namespace {

constexpr std::size_t beginningLength = 3;
// Serbian's stemmer writes a word's letters anew (Cyrillic as Latin, "dj" as "đ", "ije" as "e"),
// its first ones too; every other keeps at least a word's first two letters.
constexpr std::string_view stemmerOfNewLetters = "serbian";

// A word's first `most` letters in small letters without their marks, a ligature as its letters
// (Dutch ĳ, which the dictionary writes for ij), Turkish's dotless i as i and German's ß as ss (as
// Snowball writes it), without the letters the dictionary ignores: coarser than the gate's own
// reading of a word's letters, so that whatever begins alike there begins alike here.
template <class Letters>
void lettersInto(std::u32string& letters, const Letters& scalars, const std::u32string& ignored, std::size_t most) {
    static const icu::Normalizer2* const apart = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* tables = icu::Normalizer2::getNFKDInstance(status);
        if (U_FAILURE(status) || !tables) throw std::logic_error("the normalisation tables cannot be opened");
        return tables;
    }();
    letters.clear();
    const auto add = [&](UChar32 c) {
        const int8_t type = u_charType(c);
        if (type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK) return;
        if (c == 0x0131) {
            letters.push_back(U'i');
        } else if (c == 0x00DF) {
            letters += U"ss";
        } else {
            letters.push_back(static_cast<char32_t>(c));
        }
    };
    scalars([&](UChar32 written) {
        if (letters.size() >= most) return false;
        if (written < 0x80) {
            letters.push_back(static_cast<char32_t>(written >= 'A' && written <= 'Z' ? written - 'A' + 'a' : written));
            return true;
        }
        if (ignored.find(static_cast<char32_t>(written)) != std::u32string::npos) return true;
        const UChar32 c = u_tolower(written);
        icu::UnicodeString decomposed;
        if (!apart->getDecomposition(c, decomposed)) {
            add(c);
            return true;
        }
        for (int32_t at = 0; at < decomposed.length(); at = decomposed.moveIndex32(at, 1)) add(decomposed.char32At(at));
        return true;
    });
    if (letters.size() > most) letters.resize(most);
}

std::u32string lettersOf(const icu::UnicodeString& word, const std::u32string& ignored, std::size_t most = std::u32string::npos) {
    std::u32string letters;
    lettersInto(letters,
        [&](const auto& take) {
            for (int32_t at = 0; at < word.length(); at = word.moveIndex32(at, 1)) {
                if (!take(word.char32At(at))) return;
            }
        },
        ignored, most);
    return letters;
}

void lettersOfUtf8(std::u32string& letters, std::string_view word, const std::u32string& ignored, std::size_t most = std::u32string::npos) {
    lettersInto(letters,
        [&](const auto& take) {
            const auto length = static_cast<int32_t>(word.size());
            for (int32_t at = 0; at < length;) {
                UChar32 c = 0;
                U8_NEXT(word.data(), at, length, c);
                if (!take(c < 0 ? 0xFFFD : c)) return;
            }
        },
        ignored, most);
}

std::u32string lettersOfUtf8(std::string_view word, const std::u32string& ignored) {
    std::u32string letters;
    lettersOfUtf8(letters, word, ignored);
    return letters;
}

// Up to three letters as one number, each letter one past its scalar in 21 bits.
std::uint64_t keyOf(std::u32string_view letters) {
    std::uint64_t key = 0;
    for (std::size_t at = 0; at < letters.size() && at < 3; ++at) key |= static_cast<std::uint64_t>(letters[at] + 1) << (21 * at);
    return key;
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') ++at;
        if (at > start) fields.push_back(line.substr(start, at - start));
    }
    return fields;
}

// The dictionary's words in UTF-8: as they are where it is written in UTF-8, a byte at a time by a
// table where its encoding has a byte a letter, else by ICU's converter.
class Converter {
public:
    explicit Converter(const std::string& encoding) {
        UErrorCode status = U_ZERO_ERROR;
        converter_.reset(ucnv_open(encoding.c_str(), &status));
        if (U_FAILURE(status)) {
            converter_.reset();
            return;
        }
        utf8_ = std::string_view(ucnv_getName(converter_.get(), &status)) == "UTF-8";
        if (utf8_ || ucnv_getMaxCharSize(converter_.get()) != 1) return;
        for (int byte = 0; byte < 256; ++byte) {
            const char written = static_cast<char>(byte);
            read(std::string_view(&written, 1)).toUTF8String(bytes_[static_cast<std::size_t>(byte)]);
        }
        byByte_ = true;
    }

    bool opened() const { return converter_ != nullptr; }

    icu::UnicodeString read(std::string_view bytes) const {
        if (utf8_) return icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
        std::u16string into(bytes.size() * 2 + 2, u'\0');
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(converter_.get(), into.data(), static_cast<int32_t>(into.size()), bytes.data(),
                                             static_cast<int32_t>(bytes.size()), &status);
        if (U_FAILURE(status)) return {};
        return {into.data(), length};
    }

    // The bytes in UTF-8, written in `buffer` where they were not.
    std::string_view utf8(std::string_view bytes, std::string& buffer) const {
        if (utf8_) return bytes;
        buffer.clear();
        if (byByte_) {
            for (const char byte : bytes) buffer += bytes_[static_cast<unsigned char>(byte)];
            return buffer;
        }
        read(bytes).toUTF8String(buffer);
        return buffer;
    }

private:
    struct Close {
        void operator()(UConverter* converter) const { ucnv_close(converter); }
    };
    std::unique_ptr<UConverter, Close> converter_;
    bool utf8_ = false;
    bool byByte_ = false;
    std::array<std::string, 256> bytes_;
};

// What the affix file says that the cut needs: how flags are written, their aliases, how far a
// prefix reaches into a word, and which flags let a root stand in a compound.
struct Affixes {
    enum class Flags : std::uint8_t { bytes, utf8, pairs, numbers };
    std::string encoding = "ISO8859-1";
    Flags flags = Flags::bytes;
    std::vector<std::string> flagAliases;
    std::vector<std::string> morphologyAliases;
    std::u32string ignored;
    // The letters each prefix adds to a word, as `lettersOf` reads them.
    std::set<std::u32string> prefixesAdded;
    std::size_t longestPrefixStrip = 0;
    bool complexPrefixes = false;
    // The flags that let a root, or a word an affix makes of it, stand in a compound past its first
    // part: a compound's form is its first part's, or all its parts', so every later part is kept.
    std::set<std::string, std::less<>> laterPartFlags;
    std::map<std::string, std::set<std::string>> continuations;

    std::vector<std::string> flagsOf(std::string_view written) const {
        if (!flagAliases.empty() && !written.empty() && std::ranges::all_of(written, [](char c) { return c >= '0' && c <= '9'; })) {
            const std::size_t alias = std::stoul(std::string(written));
            if (alias >= 1 && alias <= flagAliases.size()) written = flagAliases[alias - 1];
        }
        std::vector<std::string> read;
        switch (flags) {
        case Flags::bytes:
            for (const char c : written) read.emplace_back(1, c);
            break;
        case Flags::utf8:
            for (const char32_t c : Text::scalars(written)) read.push_back(Text::fromScalars(std::u32string(1, c)));
            break;
        case Flags::pairs:
            for (std::size_t at = 0; at < written.size(); at += 2) read.emplace_back(written.substr(at, 2));
            break;
        case Flags::numbers:
            for (const std::string_view number : Text::splitAt(written, ',')) read.emplace_back(number);
            break;
        }
        return read;
    }

    // One of the written flags is one of `among`.
    bool anyOf(std::string_view written, const std::set<std::string, std::less<>>& among) const {
        if (among.empty() || written.empty()) return false;
        if (!flagAliases.empty() || flags == Flags::utf8) {
            return std::ranges::any_of(flagsOf(written), [&](const std::string& flag) { return among.contains(flag); });
        }
        const std::size_t width = flags == Flags::pairs ? 2 : 1;
        if (flags == Flags::numbers) {
            for (std::size_t at = 0; at <= written.size();) {
                const std::size_t comma = std::min(written.find(',', at), written.size());
                if (among.contains(written.substr(at, comma - at))) return true;
                at = comma + 1;
            }
            return false;
        }
        for (std::size_t at = 0; at < written.size(); at += width) {
            if (among.contains(written.substr(at, width))) return true;
        }
        return false;
    }

    // The flags of COMPOUNDRULE's rule: each between parentheses, or each letter but * and ?.
    void addRuleFlags(std::string_view rule) {
        if (rule.find('(') != std::string_view::npos) {
            for (std::size_t open = rule.find('('); open != std::string_view::npos; open = rule.find('(', open + 1)) {
                const std::size_t close = rule.find(')', open);
                if (close == std::string_view::npos) break;
                laterPartFlags.emplace(rule.substr(open + 1, close - open - 1));
            }
            return;
        }
        for (const std::string& flag : flagsOf(rule)) {
            if (flag != "*" && flag != "?") laterPartFlags.insert(flag);
        }
    }

    // The affix flags whose affixes let a root stand in a compound past its first part, added to
    // `laterPartFlags`.
    void closeLaterPartFlags() {
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& [flag, next] : continuations) {
                if (laterPartFlags.contains(flag)) continue;
                if (std::ranges::any_of(next, [&](const std::string& each) { return laterPartFlags.contains(each); })) {
                    laterPartFlags.insert(flag);
                    grew = true;
                }
            }
        }
    }
};

Affixes affixesOf(const std::vector<std::string>& lines) {
    Affixes read;
    std::set<std::string> headed;
    bool flagAliasesCounted = false;
    bool morphologyAliasesCounted = false;
    bool rulesCounted = false;
    std::vector<std::pair<std::string, std::string>> rules;
    std::vector<std::pair<std::string_view, std::string_view>> prefixes;
    for (const std::string_view line : lines) {
        const std::vector<std::string_view> fields = fieldsOf(line);
        if (fields.size() < 2) {
            if (fields.size() == 1 && fields[0] == "COMPLEXPREFIXES") read.complexPrefixes = true;
            continue;
        }
        const std::string_view key = fields[0];
        if (key == "SET") read.encoding = std::string(fields[1]);
        if (key == "FLAG") {
            if (fields[1] == "UTF-8") read.flags = Affixes::Flags::utf8;
            if (fields[1] == "long") read.flags = Affixes::Flags::pairs;
            if (fields[1] == "num") read.flags = Affixes::Flags::numbers;
        }
        if (key == "IGNORE") read.ignored = Text::scalars(fields[1]);
        if (key == "AF") {
            if (std::exchange(flagAliasesCounted, true)) read.flagAliases.emplace_back(fields[1]);
        }
        if (key == "AM") {
            if (!std::exchange(morphologyAliasesCounted, true)) continue;
            const std::size_t start = line.find(fields[1]);
            read.morphologyAliases.emplace_back(line.substr(start));
        }
        // A first part alone (COMPOUNDBEGIN, COMPOUNDFIRST) gives the compound's form its beginning,
        // and is kept as any root is.
        if (key == "COMPOUNDFLAG" || key == "COMPOUNDMIDDLE" || key == "COMPOUNDEND" || key == "COMPOUNDLAST" ||
            key == "ONLYINCOMPOUND") {
            for (const std::string& flag : read.flagsOf(fields[1])) read.laterPartFlags.insert(flag);
        }
        if (key == "COMPOUNDRULE") {
            if (std::exchange(rulesCounted, true)) read.addRuleFlags(fields[1]);
        }
        if ((key == "PFX" || key == "SFX") && fields.size() >= 4) {
            const std::string flag(fields[1]);
            if (headed.insert(std::string(key) + flag).second) continue;
            const std::string_view strip = fields[2] == "0" ? std::string_view{} : fields[2];
            std::string_view added = fields[3];
            std::string_view continuation;
            if (const std::size_t slash = added.find('/'); slash != std::string_view::npos) {
                continuation = added.substr(slash + 1);
                added = added.substr(0, slash);
            }
            if (added == "0") added = {};
            if (key == "PFX") prefixes.emplace_back(strip, added);
            rules.emplace_back(flag, std::string(continuation));
        }
    }
    // A prefix's letters are counted once the encoding is known, its flags once their aliases are.
    const Converter converter(read.encoding);
    for (const auto& [strip, added] : prefixes) {
        if (!added.empty()) read.prefixesAdded.insert(lettersOf(converter.read(added), read.ignored));
        read.longestPrefixStrip = std::max(read.longestPrefixStrip, static_cast<std::size_t>(converter.read(strip).countChar32()));
    }
    for (const auto& [flag, continuation] : rules) {
        auto& next = read.continuations[flag];
        for (std::string& each : read.flagsOf(continuation)) next.insert(std::move(each));
    }
    read.closeLaterPartFlags();
    return read;
}

// The word of an entry (up to its flags or its morphology) and where it ends.
std::pair<std::string_view, std::size_t> wordOf(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == '\\' && at + 1 < line.size()) {
            at += 2;
            continue;
        }
        if (line[at] == '/' && at > 0) break;
        if (line[at] == '\t') break;
        // A blank before a field of the morphology ("slog st:slå") ends the word too.
        const auto letter = [&](std::size_t next) { return next < line.size() && line[next] >= 'a' && line[next] <= 'z'; };
        if (line[at] == ' ' && letter(at + 1) && letter(at + 2) && at + 3 < line.size() && line[at + 3] == ':') break;
        ++at;
    }
    return {line.substr(0, at), at};
}

// Hands each line of a file, without its line end (a carriage return too, as Hunspell reads it), to
// `take`, a piece of the file at a time; false after a line in the log where the file could not be
// read.
template <class Take>
bool eachLineOf(const std::filesystem::path& path, Take take) {
    try {
        const FileDescriptor file = RegularFile::open(path);
        std::string piece(std::size_t{64} << 10, '\0');
        std::string line;
        std::size_t read = 0;
        for (std::size_t got; (got = FileCalls::read(file.get(), piece.data(), piece.size())) > 0;) {
            read += got;
            if (read > WordFile::limit) throw RegularFile::Refused("it is larger than a word file may be");
            std::string_view rest(piece.data(), got);
            for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
                line += rest.substr(0, end);
                if (line.ends_with('\r')) line.pop_back();
                take(std::string_view(line));
                line.clear();
            }
            line += rest;
        }
        if (line.ends_with('\r')) line.pop_back();
        if (!line.empty()) take(std::string_view(line));
        return true;
    } catch (const RegularFile::Refused& refused) {
        TarvoLog::operatorWordFileUnread(path.string(), refused.what());
    } catch (const std::system_error& failed) {
        TarvoLog::operatorWordFileUnread(path.string(), failed.code().message());
    }
    return false;
}

} // namespace

bool DictionaryCut::keepsTheBeginning(const ActWordTable& table) {
    return std::ranges::find(stemmersOfBeginnings, table.stemmer) == stemmersOfBeginnings.end();
}

DictionaryCut::DictionaryCut(const ActWordTable& table, std::string_view intoScript) : table_(&table) {
    std::unique_ptr<icu::Transliterator> intoDictionary;
    if (!intoScript.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        intoDictionary.reset(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(std::string(intoScript)), UTRANS_FORWARD, status));
        if (U_FAILURE(status) || !intoDictionary) throw std::logic_error("ICU has no transform " + std::string(intoScript));
    }
    std::unique_ptr<SnowballStemmer> stemmer;
    if (table.morphology == ActWordTable::Morphology::snowball) stemmer = std::make_unique<SnowballStemmer>(table.stemmer);
    for (const std::string_view written : table.acts) {
        for (const std::string& word : ActStems::wordsOf(written)) {
            icu::UnicodeString letters = icu::UnicodeString::fromUTF8(word);
            actWords_.push_back(lettersOf(letters, {}));
            if (actWords_.back().size() < beginningLength) shortActWords_.push_back(word);
            if (intoDictionary) {
                intoDictionary->transliterate(letters);
                actWords_.push_back(lettersOf(letters, {}));
                if (actWords_.back().size() < beginningLength) letters.toUTF8String(shortActWords_.emplace_back());
            }
            // The gate compares only stems of four letters or more.
            if (!stemmer) continue;
            const std::u32string stem = lettersOfUtf8(stemmer->stem(word), {});
            if (stem.size() > beginningLength) stemBeginnings_.insert(stem.substr(0, beginningLength));
        }
    }
}

std::string DictionaryCut::pathOf(const FileDescriptor& file) { return "/proc/self/fd/" + std::to_string(file.get()); }

std::optional<DictionaryCut::Cut> DictionaryCut::of(const std::filesystem::path& affixFile, const std::filesystem::path& wordFile) const {
    std::vector<std::string> affixLines;
    if (!eachLineOf(affixFile, [&](std::string_view line) { affixLines.emplace_back(line); })) return std::nullopt;
    const Affixes affixes = affixesOf(affixLines);
    std::size_t affixBytes = 0;
    for (const std::string& line : affixLines) affixBytes += line.size() + 1;
    affixLines = {};
    const Converter converter(affixes.encoding);
    if (!converter.opened()) {
        TarvoLog::operatorWordFileUnread(affixFile.string(), "its encoding " + affixes.encoding + " is unknown");
        return std::nullopt;
    }
    // The letters a root may begin with: those an act's word or stem begins with, and those that
    // follow a prefix an act's word begins with ("löschen" of "gelöscht"), or an act's word of fewer
    // letters whole, whose longer forms begin with it ("ave" of Norwegian "av").
    std::unordered_set<std::uint64_t> beginnings;
    for (const std::u32string& beginning : stemBeginnings_) beginnings.insert(keyOf(beginning));
    std::vector<std::u32string> shortWords;
    for (const std::u32string& word : actWords_) {
        std::set<std::size_t> starts{0};
        for (int prefix = 0; prefix < (affixes.complexPrefixes ? 2 : 1); ++prefix) {
            for (const std::size_t start : std::set(starts)) {
                for (const std::u32string& added : affixes.prefixesAdded) {
                    if (word.compare(start, added.size(), added) == 0) starts.insert(start + added.size());
                }
            }
        }
        for (const std::size_t start : starts) {
            if (start + beginningLength <= word.size()) beginnings.insert(keyOf(std::u32string_view(word).substr(start, beginningLength)));
        }
        if (!word.empty() && word.size() < beginningLength && std::ranges::find(shortWords, word) == shortWords.end()) shortWords.push_back(word);
    }
    const std::size_t looked = affixes.longestPrefixStrip + beginningLength;
    std::unique_ptr<SnowballStemmer> stemmer;
    if (table_->morphology == ActWordTable::Morphology::snowball) stemmer = std::make_unique<SnowballStemmer>(table_->stemmer);
    // Past the letters a prefix may strip from a root.
    const auto beginsWithOneOf = [&](const std::unordered_set<std::uint64_t>& starts, std::size_t length, std::u32string_view letters) {
        for (std::size_t at = 0; at <= affixes.longestPrefixStrip && at + length <= letters.size(); ++at) {
            if (starts.contains(keyOf(letters.substr(at, length)))) return true;
        }
        return false;
    };
    std::unordered_set<std::uint64_t> twoLetters;
    for (const std::uint64_t beginning : beginnings) twoLetters.insert(beginning & ((std::uint64_t{1} << 42) - 1));
    const bool rewrites = table_->stemmer == stemmerOfNewLetters;
    // An act's word of fewer letters has the forms that begin with it and are longer: the entries
    // whose form begins with one are set aside, and kept where the dictionary they make gives the
    // short word one of their forms, or its stem (`starts`, once that dictionary has been read).
    const std::vector<std::u32string>* starts = &shortWords;
    bool startsAlike = false;
    const auto startsAsOne = [&](std::u32string_view letters) {
        const bool alike = std::ranges::any_of(*starts, [&](const std::u32string& start) { return letters.starts_with(start); });
        startsAlike = startsAlike || alike;
    };
    const auto beginsAsAnAct = [&](std::u32string_view letters) {
        startsAsOne(letters);
        return letters.size() < beginningLength || beginsWithOneOf(beginnings, beginningLength, letters);
    };
    const auto twoLettersOfAStart = [&](std::u32string_view letters) {
        return std::ranges::any_of(*starts, [&](const std::u32string& start) { return letters.starts_with(std::u32string_view(start).substr(0, 2)); });
    };
    std::u32string letters;
    std::string small;
    const auto mayGiveAnActForm = [&](std::string_view root) {
        lettersOfUtf8(letters, root, affixes.ignored, looked);
        if (beginsAsAnAct(letters)) return true;
        // A stemmer keeps at least a word's first two letters but where it writes them anew.
        if (!stemmer || (!rewrites && !beginsWithOneOf(twoLetters, 2, letters) && !twoLettersOfAStart(letters))) return false;
        small.clear();
        if (Text::isAscii(root)) {
            std::ranges::transform(root, std::back_inserter(small), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        } else {
            icu::UnicodeString::fromUTF8(icu::StringPiece(root.data(), static_cast<int32_t>(root.size())))
                .toLower(icu::Locale::getRoot())
                .toUTF8String(small);
        }
        // The gate compares only stems of four letters or more.
        lettersOfUtf8(letters, stemmer->stem(small), affixes.ignored, looked);
        if (letters.size() <= beginningLength) return false;
        startsAsOne(letters);
        return beginsWithOneOf(beginnings, beginningLength, letters);
    };
    std::string rootBuffer;
    std::string stemBuffer;
    const auto keeps = [&](std::string_view line) {
        const auto [word, end] = wordOf(line);
        startsAlike = false;
        if (word.empty()) return true;
        std::string_view rest = line.substr(end);
        std::string_view flags;
        if (rest.starts_with('/')) {
            const std::size_t flagsEnd = rest.find_first_of(" \t");
            flags = rest.substr(1, flagsEnd == std::string_view::npos ? std::string_view::npos : flagsEnd - 1);
            rest = flagsEnd == std::string_view::npos ? std::string_view{} : rest.substr(flagsEnd);
        }
        bool keep = affixes.anyOf(flags, affixes.laterPartFlags);
        std::string_view root = converter.utf8(word, rootBuffer);
        if (root.find("\\/") != std::string_view::npos) {
            std::string unescaped(root);
            for (std::size_t escaped; (escaped = unescaped.find("\\/")) != std::string::npos;) unescaped.erase(escaped, 1);
            rootBuffer = std::move(unescaped);
            root = rootBuffer;
        }
        // Once an entry is kept, only whether it begins as a short word is still asked (by its letters:
        // a stem begins with a word's first two letters but where the stemmer writes them anew).
        const auto consider = [&](std::string_view candidate) {
            if (!keep || rewrites) {
                keep = mayGiveAnActForm(candidate) || keep;
            } else if (!starts->empty()) {
                lettersOfUtf8(letters, candidate, affixes.ignored, looked);
                startsAsOne(letters);
            }
        };
        consider(root);
        // A word of two, with a blank between them, is read by its first too.
        if (const std::size_t blank = root.find(' '); blank != std::string_view::npos && blank > 0) consider(root.substr(0, blank));
        // The stems the entry gives, written or by a morphology alias.
        std::string_view morphology = rest;
        if (!affixes.morphologyAliases.empty()) {
            const std::vector<std::string_view> fields = fieldsOf(rest);
            if (fields.size() == 1 && std::ranges::all_of(fields[0], [](char c) { return c >= '0' && c <= '9'; })) {
                const std::size_t alias = std::stoul(std::string(fields[0]));
                if (alias >= 1 && alias <= affixes.morphologyAliases.size()) morphology = affixes.morphologyAliases[alias - 1];
            }
        }
        if (morphology.find("st:") == std::string_view::npos) return keep;
        for (const std::string_view field : fieldsOf(morphology)) {
            if (field.starts_with("st:")) consider(converter.utf8(field.substr(3), stemBuffer));
        }
        return keep;
    };
    // The beginnings of the forms a short word has by the entries read with it, and of their stems;
    // every entry set aside is kept where that dictionary cannot be made.
    const auto shortWordFormStarts = [&](const std::string& entries) {
        std::string pattern = (FileCalls::temporaryFolder() / "tarvo-dictionary-XXXXXX").string();
        const FileDescriptor file = FileCalls::makeTemporary(pattern, O_CLOEXEC);
        FileCalls::unlink(pattern);
        FileCalls::writeAllAt(file.get(), std::to_string(std::ranges::count(entries, '\n')) + "\n" + entries, 0);
        if (!WordFile::isReadable(pathOf(file))) return shortWords;
        const HunspellStemmer alike(affixFile, pathOf(file));
        std::vector<std::u32string> formStarts;
        std::u32string word;
        for (const std::string& written : shortActWords_) {
            lettersOfUtf8(word, written, affixes.ignored);
            for (const std::string& form : alike.stems(written)) {
                std::string small;
                icu::UnicodeString::fromUTF8(form).toLower(icu::Locale::getRoot()).toUTF8String(small);
                lettersOfUtf8(letters, small, affixes.ignored);
                if (letters.size() <= word.size() || !letters.starts_with(word)) continue;
                formStarts.push_back(letters.substr(0, beginningLength));
                if (!stemmer) continue;
                lettersOfUtf8(letters, stemmer->stem(small), affixes.ignored);
                if (letters.size() > beginningLength) formStarts.push_back(letters.substr(0, beginningLength));
            }
        }
        return formStarts;
    };
    // The kept entries go to an unnamed file a piece at a time, after room for their count, which
    // Hunspell reads first.
    constexpr std::size_t countWidth = 10;
    Cut cut;
    std::string kept;
    std::int64_t written = countWidth + 1;
    try {
        std::string pattern = (FileCalls::temporaryFolder() / "tarvo-dictionary-XXXXXX").string();
        cut.file = FileCalls::makeTemporary(pattern, O_CLOEXEC);
        FileCalls::unlink(pattern);
        const auto writeKept = [&] {
            FileCalls::writeAllAt(cut.file.get(), kept, written);
            written += static_cast<std::int64_t>(kept.size());
            kept.clear();
        };
        const auto keep = [&](std::string_view line) {
            ++cut.kept;
            kept += line;
            kept += '\n';
            if (kept.size() >= (std::size_t{64} << 10)) writeKept();
        };
        // The entries whose form begins with a short word: set aside, or kept and read with them.
        std::string alike;
        std::vector<std::string> aside;
        bool counted = false;
        const bool read = eachLineOf(wordFile, [&](std::string_view line) {
            if (!std::exchange(counted, true)) return;
            if (line.empty()) return;
            ++cut.entries;
            const bool kept = keeps(line);
            if (startsAlike) (alike += line) += '\n';
            if (kept) {
                keep(line);
            } else if (startsAlike) {
                aside.emplace_back(line);
            }
        });
        if (!read) return std::nullopt;
        // Hunspell reads the affix file again to make that dictionary: where the file is the larger
        // (Serbian's, Hungarian's), the entries set aside are all kept instead.
        const bool readAlike = !aside.empty() && alike.size() >= affixBytes;
        std::vector<std::u32string> formStarts;
        if (readAlike) {
            formStarts = shortWordFormStarts(alike);
            starts = &formStarts;
        }
        for (const std::string& line : aside) {
            if (!readAlike || keeps(line) || startsAlike) keep(line);
        }
        writeKept();
        std::string count = std::to_string(std::max<std::size_t>(cut.kept, 1));
        count.insert(0, countWidth - count.size(), '0');
        FileCalls::writeAllAt(cut.file.get(), count + "\n", 0);
    } catch (const std::system_error& failed) {
        TarvoLog::operatorWordFileUnread(wordFile.string(), "its cut could not be written: " + failed.code().message());
        return std::nullopt;
    }
    return cut;
}

} // namespace tarvo
