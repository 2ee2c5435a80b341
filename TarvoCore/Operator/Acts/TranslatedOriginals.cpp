#include "TarvoCore/Operator/Acts/TranslatedOriginals.h"

#include <fcntl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "TarvoBase/FileCalls.h"
#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Acts/ActPolicy.h"
#include "TarvoCore/Operator/Acts/ActWordTable.h"
#include "TarvoCore/Operator/Acts/MessageCatalog.h"
#include "TarvoCore/Operator/Acts/WordFile.h"

namespace tarvo {
namespace {

constexpr std::string_view notACatalogue = "it is no message catalogue";

std::uint64_t hashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

bool contains(const std::vector<std::uint64_t>& sorted, std::uint64_t hash) {
    return std::ranges::binary_search(sorted, hash);
}

void sortOut(std::vector<std::uint64_t>& hashes) {
    std::ranges::sort(hashes);
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    hashes.shrink_to_fit();
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string withoutMnemonics(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const bool mark = c == '_' || c == '&';
        if (mark && at + 1 < text.size() && text[at + 1] == c) {
            out.push_back(c);
            ++at;
        } else if (!mark || at + 1 == text.size() || isBlank(text[at + 1])) {
            out.push_back(c);
        }
    }
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Takes `ending` off the end of `text`, and the blanks before it.
bool takeOff(std::string& text, std::string_view ending) {
    if (!text.ends_with(ending)) return false;
    text.resize(text.size() - ending.size());
    while (!text.empty() && isBlank(text.back())) text.pop_back();
    return true;
}

// An accelerator in brackets at the end, as East Asian labels show one: "(O)", "（O）".
bool takeOffAccelerator(std::string& text) {
    for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{"(", ")"}, {"\uFF08", "\uFF09"}}) {
        if (!text.ends_with(close)) continue;
        const std::size_t letter = text.size() - close.size() - 1;
        if (letter < open.size() || !isAsciiLetterOrDigit(text[letter]) ||
            std::string_view(text).substr(letter - open.size(), open.size()) != open) {
            continue;
        }
        return takeOff(text, std::string_view(text).substr(letter - open.size()));
    }
    return false;
}

// The text trimmed, and without the accelerator, "…", "..." and ":" it ends with.
std::string withoutEndMarks(std::string text) {
    while (!text.empty() && isBlank(text.back())) text.pop_back();
    while (takeOff(text, "\u2026") || takeOff(text, "...") || takeOff(text, ":") || takeOff(text, "\uFF1A") ||
           takeOffAccelerator(text)) {
    }
    text.erase(text.begin(), std::ranges::find_if_not(text, isBlank));
    return text;
}

char asciiLowercase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The words `ActPolicy::consequentialPattern` finds, where it is a list of lower-case ASCII words
// between word boundaries; none where it has another shape, and then every text goes to it.
const std::optional<std::vector<std::string_view>>& englishActWords() {
    static const std::optional<std::vector<std::string_view>> words = []() -> std::optional<std::vector<std::string_view>> {
        constexpr std::string_view open = "\\b(";
        constexpr std::string_view close = ")\\b";
        std::string_view list = ActPolicy::consequentialPattern;
        if (!list.starts_with(open) || !list.ends_with(close)) return std::nullopt;
        list = list.substr(open.size(), list.size() - open.size() - close.size());
        std::vector<std::string_view> out;
        for (std::size_t from = 0; from <= list.size();) {
            const std::size_t bar = std::min(list.find('|', from), list.size());
            const std::string_view word = list.substr(from, bar - from);
            if (word.empty() || !std::ranges::all_of(word, [](char c) { return (c >= 'a' && c <= 'z') || c == ' '; })) {
                return std::nullopt;
            }
            out.push_back(word);
            from = bar + 1;
        }
        return out;
    }();
    return words;
}

// False only where the English reading cannot find an act: the pattern, matched without regard to
// case, can match text of ASCII alone only where one of its ASCII words stands in it in some case.
// Most originals are such text and hold none, and are spared the pattern, which is slow.
bool mayFindAnEnglishAct(std::string_view text) {
    const std::optional<std::vector<std::string_view>>& words = englishActWords();
    if (!words || !Text::isAscii(text)) return true;
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), asciiLowercase);
    return std::ranges::any_of(*words, [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

// The text, each byte as `written` writes it, with each run of blanks one space and none at the
// ends.
std::string blanksRunTogether(std::string_view text, char (*written)(char)) {
    std::string out;
    out.reserve(text.size());
    bool blank = false;
    for (const char c : text) {
        if (isBlank(c)) {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out.push_back(' ');
        blank = false;
        out.push_back(written(c));
    }
    return out;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The text's sentences; the whole text as one where the sentence rules cannot be had.
std::vector<std::string> sentencesOf(std::string_view text) {
    thread_local const std::unique_ptr<icu::BreakIterator> sentences = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    if (!sentences) return {std::string(text)};
    const icu::UnicodeString whole = icu::UnicodeString::fromUTF8(text);
    sentences->setText(whole);
    std::vector<std::string> out;
    for (int32_t from = sentences->first(), to = sentences->next(); to != icu::BreakIterator::DONE;
         from = to, to = sentences->next()) {
        out.push_back(utf8(whole.tempSubStringBetween(from, to)));
    }
    return out;
}

// The paths of what a folder holds; none where it is missing.
std::vector<std::filesystem::path> namesIn(const std::filesystem::path& folder) {
    try {
        std::vector<std::filesystem::path> paths;
        for (std::string& name : FileCalls::names(FileCalls::open(folder, O_RDONLY | O_DIRECTORY))) {
            paths.push_back(folder / std::move(name));
        }
        return paths;
    } catch (const std::system_error& failed) {
        // A data folder without translations, or a language without messages, is no fault.
        if (failed.code() != std::errc::no_such_file_or_directory && failed.code() != std::errc::not_a_directory) {
            TarvoLog::operatorWordFileUnread(folder.string(), failed.code().message());
        }
        return {};
    }
}

// What the catalogues say, gathered: each message's verdict asked once, by its whole original, for
// every language that translates it.
class Gathering {
public:
    void read(const std::filesystem::path& path) {
        std::optional<std::string> bytes = WordFile::read(path);
        if (!bytes) return;
        const std::optional<MessageCatalog> catalog = MessageCatalog::parse(std::move(*bytes));
        if (!catalog) {
            TarvoLog::operatorWordFileUnread(path.string(), notACatalogue);
            return;
        }
        for (const MessageCatalog::Message& message : catalog->messages()) {
            const TranslatedOriginals::Verdict verdict = verdictOf(message);
            if (!verdict.held && !verdict.confirming) continue;
            for (const std::string_view translation : message.translations) {
                // A translation of marks alone ("(_O)") says nothing a control could be read by.
                const std::string compared = TranslatedOriginals::compared(translation);
                if (compared.empty()) continue;
                const std::uint64_t hash = hashOf(compared);
                if (verdict.held) held.push_back(hash);
                if (verdict.confirming) confirming.push_back(hash);
            }
        }
    }

    std::vector<std::uint64_t> held;
    std::vector<std::uint64_t> confirming;

private:
    // Kept by the whole original, not its hash: two originals of one hash would otherwise share a
    // verdict, and a held one could pass as the other's. The catalogues hold over a million
    // messages and a few tens of thousands of originals, so a message is looked up in one flat
    // table of the originals' hashes and finds its original's bytes in one place.
    struct Slot {
        std::uint64_t hash = 0;
        std::size_t at = 0;
        std::size_t size = 0;
        TranslatedOriginals::Verdict verdict;
        bool used = false;
    };

    TranslatedOriginals::Verdict verdictOf(const MessageCatalog::Message& message) {
        if (4 * (count_ + 1) > 3 * slots_.size()) grow();
        const std::uint64_t hash = hashOf(message.key);
        std::size_t at = firstSlotOf(hash);
        for (; slots_[at].used; at = nextSlot(at)) {
            const Slot& slot = slots_[at];
            if (slot.hash == hash && std::string_view(originals_).substr(slot.at, slot.size) == message.key) {
                return slot.verdict;
            }
        }
        slots_[at] = Slot{hash, originals_.size(), message.key.size(), TranslatedOriginals::verdictOf(message.originals), true};
        originals_.append(message.key);
        ++count_;
        return slots_[at].verdict;
    }

    std::size_t firstSlotOf(std::uint64_t hash) const { return hash & (slots_.size() - 1); }
    std::size_t nextSlot(std::size_t at) const { return (at + 1) & (slots_.size() - 1); }

    void grow() {
        std::vector<Slot> old(std::max<std::size_t>(2 * slots_.size(), std::size_t{1} << 16));
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (!slot.used) continue;
            std::size_t at = firstSlotOf(slot.hash);
            while (slots_[at].used) at = nextSlot(at);
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    // Every original looked up so far, one after another.
    std::string originals_;
};

} // namespace

TranslatedOriginals::TranslatedOriginals(std::vector<std::filesystem::path> localeFolders, BeforeReading beforeReading)
    : folders_(std::move(localeFolders)), beforeReading_(std::move(beforeReading)) {}

const TranslatedOriginals& TranslatedOriginals::none() {
    static const TranslatedOriginals nothing({});
    return nothing;
}

bool TranslatedOriginals::holds(const std::optional<std::string>& text) const {
    if (!text || text->empty() || known().held.empty()) return false;
    const std::vector<std::uint64_t>& held = known().held;
    if (contains(held, hashOf(compared(*text)))) return true;
    const std::vector<std::string> sentences = sentencesOf(*text);
    if (sentences.size() < 2) return false;
    // Each sentence as it reads inside a run, and as it reads at the end of one, where the marks
    // a label ends with are taken off.
    std::vector<std::string> inside;
    std::vector<std::string> last;
    for (const std::string& sentence : sentences) {
        const std::string unmarked = withoutMnemonics(sentence);
        const std::string ended = withoutEndMarks(unmarked);
        inside.push_back(folded(unmarked));
        // Most sentences end in none of the marks, and read the same at the end of a run.
        last.push_back(ended == trimmed(unmarked) ? inside.back() : folded(ended));
    }
    for (std::size_t from = 0; from < sentences.size(); ++from) {
        std::string run;
        for (std::size_t to = from; to < sentences.size() && to < from + sentencesInARun; ++to) {
            if (contains(held, hashOf(run.empty() ? last[to] : run + " " + last[to]))) return true;
            run += run.empty() ? inside[to] : " " + inside[to];
        }
    }
    return false;
}

bool TranslatedOriginals::confirms(const std::optional<std::string>& text) const {
    return text && !text->empty() && !known().confirming.empty() && contains(known().confirming, hashOf(compared(*text)));
}

TranslatedOriginals::Verdict TranslatedOriginals::verdictOf(const std::vector<std::string_view>& originals) {
    Verdict verdict;
    for (const std::string_view original : originals) {
        if (!verdict.held) {
            const std::string shown = withoutMarks(original);
            verdict.held = mayFindAnEnglishAct(shown) && ActPolicy::findsAnEnglishAct(shown);
        }
        verdict.confirming = verdict.confirming || std::ranges::find(ActPolicy::confirmingLabels, compared(original)) !=
                                                       ActPolicy::confirmingLabels.end();
    }
    return verdict;
}

std::string TranslatedOriginals::withoutMarks(std::string_view text) { return withoutEndMarks(withoutMnemonics(text)); }

std::string TranslatedOriginals::compared(std::string_view text) { return folded(withoutMarks(text)); }

std::string TranslatedOriginals::folded(std::string_view text) {
    // Of ASCII, the compatibility and case folding changes only the capitals; most originals are
    // ASCII alone, and need no Unicode string.
    if (Text::isAscii(text)) return blanksRunTogether(text, asciiLowercase);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* folding = icu::Normalizer2::getNFKCCasefoldInstance(status);
    const icu::UnicodeString written = icu::UnicodeString::fromUTF8(text);
    const icu::UnicodeString read = U_SUCCESS(status) && folding ? folding->normalize(written, status) : written;
    return blanksRunTogether(utf8(U_SUCCESS(status) ? read : written), [](char c) { return c; });
}

std::optional<std::string_view> TranslatedOriginals::languageOf(std::string_view folder) {
    std::string code(folder.substr(0, folder.find_first_of("_@.")));
    // Bokmål and Nynorsk are both of the Norwegian table.
    if (code == "nb" || code == "nn") code = "no";
    if (code.empty() || !std::ranges::all_of(code, [](char c) { return c >= 'a' && c <= 'z'; })) return std::nullopt;
    icu::UnicodeString name;
    icu::Locale(code.c_str()).getDisplayLanguage(icu::Locale::getEnglish(), name);
    const std::string language = utf8(name);
    for (const ActWordTable& table : ActWordTable::all()) {
        if (table.language == language) return table.language;
    }
    return std::nullopt;
}

const TranslatedOriginals::Known& TranslatedOriginals::known() const {
    std::call_once(loaded_, [this] { load(); });
    return known_;
}

void TranslatedOriginals::load() const {
    Gathering gathering;
    for (const std::filesystem::path& folder : folders_) {
        for (const std::filesystem::path& language : namesIn(folder)) {
            if (!languageOf(language.filename().string())) continue;
            for (const std::filesystem::path& file : namesIn(language / "LC_MESSAGES")) {
                if (file.extension() != ".mo") continue;
                if (beforeReading_) beforeReading_(file);
                gathering.read(file);
            }
        }
    }
    known_.held = std::move(gathering.held);
    known_.confirming = std::move(gathering.confirming);
    sortOut(known_.held);
    sortOut(known_.confirming);
}

} // namespace tarvo
