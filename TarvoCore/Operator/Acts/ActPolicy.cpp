#include "TarvoCore/Operator/Acts/ActPolicy.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <variant>

#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include "TarvoBase/Text.h"

namespace tarvo {
namespace {

bool contains(const auto& list, std::string_view text) { return std::ranges::find(list, text) != list.end(); }

bool isKeyScalar(char32_t c) {
    return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x84) ||
           (c >= 0x86 && c <= 0x9F) || (c >= 0xF700 && c <= 0xF8FF);
}

bool isReturnScalar(char32_t c) { return c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isAsciiLetterOrDigit(std::string_view key) {
    if (key.size() != 1) return false;
    const char c = key.front();
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A compiled pattern is immutable and may be shared by threads; each match gets its own matcher.
const icu::RegexPattern& consequential() {
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where{};
        const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
            icu::StringPiece(ActPolicy::consequentialPattern.data(),
                             static_cast<int32_t>(ActPolicy::consequentialPattern.size())));
        std::unique_ptr<icu::RegexPattern> compiled(
            icu::RegexPattern::compile(source, UREGEX_CASE_INSENSITIVE, where, status));
        if (U_FAILURE(status) || !compiled) throw std::logic_error("the consequential pattern does not compile");
        return compiled;
    }();
    return *pattern;
}

bool finds(const icu::RegexPattern& pattern, const icu::UnicodeString& input) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    if (U_FAILURE(status) || !matcher) return true;
    const bool found = matcher->find(status);
    // A match that could not be run holds the act rather than letting it through.
    return found || U_FAILURE(status);
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}


// A checker made once and only asked for skeletons, which may be done from any thread at once.
const USpoofChecker* spoofChecker() {
    static const icu::LocalUSpoofCheckerPointer checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::LocalUSpoofCheckerPointer opened(uspoof_open(&status));
        if (U_FAILURE(status)) throw std::logic_error("the look-alike table cannot be opened");
        return opened;
    }();
    return checker.getAlias();
}

bool isAscii(const icu::UnicodeString& text) {
    for (int32_t i = 0; i < text.length(); ++i) {
        if (text.charAt(i) > 0x7F) return false;
    }
    return true;
}

// The ASCII a character other than ASCII is made to look like, when its confusable skeleton is
// ASCII alone.
std::optional<icu::UnicodeString> asciiSkeleton(const icu::UnicodeString& character) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString skeleton;
    uspoof_getSkeletonUnicodeString(spoofChecker(), 0, character, skeleton, &status);
    if (U_FAILURE(status) || skeleton.isEmpty() || !isAscii(skeleton)) return std::nullopt;
    return skeleton;
}

// The letter a small capital stands for, by its Unicode name: the look-alike table leaves most
// of them as they are, and reads the small capital M as a turned w.
std::optional<UChar32> smallCapital(UChar32 c) {
    static constexpr std::string_view prefix = "LATIN LETTER SMALL CAPITAL ";
    std::array<char, 96> name{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_charName(c, U_UNICODE_CHAR_NAME, name.data(), static_cast<int32_t>(name.size()), &status);
    if (U_FAILURE(status) || length <= 0) return std::nullopt;
    const std::string_view read(name.data(), static_cast<std::size_t>(length));
    if (read.size() != prefix.size() + 1 || !read.starts_with(prefix)) return std::nullopt;
    const char letter = read.back();
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    return static_cast<UChar32>(letter - 'A' + 'a');
}

// The Latin letters a character other than ASCII looks like, as a capital or as a small letter;
// else the character itself. ASCII is never changed: the table would turn an "m" into "rn".
icu::UnicodeString latinLookAlike(UChar32 c) {
    icu::UnicodeString character(c);
    if (c <= 0x7F) return character;
    if (auto letter = smallCapital(c)) return icu::UnicodeString(*letter);
    if (auto skeleton = asciiSkeleton(character)) return *skeleton;
    icu::UnicodeString small = character;
    small.foldCase();
    if (auto skeleton = asciiSkeleton(small)) return *skeleton;
    return character;
}

bool isDropped(UChar32 c) {
    const int8_t type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR ||
           u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

constexpr char32_t popDirectionalFormatting = 0x202C;
constexpr char32_t popDirectionalIsolate = 0x2069;

bool opensEmbedding(char32_t c) { return c >= 0x202A && c <= 0x202E && c != popDirectionalFormatting; }
bool opensIsolate(char32_t c) { return c >= 0x2066 && c <= 0x2068; }

bool reorders(char32_t c) {
    if (opensEmbedding(c) || opensIsolate(c) || c == popDirectionalFormatting || c == popDirectionalIsolate) {
        return true;
    }
    const auto direction = u_charDirection(static_cast<UChar32>(c));
    return (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC) && isDropped(static_cast<UChar32>(c));
}

// The closing controls of the embeddings and isolates the text opens and leaves open, innermost
// first. A pop with nothing of its kind open, or inside an isolate opened since, closes nothing.
std::u32string closersOf(std::u32string_view text) {
    std::u32string open;
    for (const char32_t c : text) {
        if (opensEmbedding(c)) open.push_back(popDirectionalFormatting);
        if (opensIsolate(c)) open.push_back(popDirectionalIsolate);
        if (c == popDirectionalFormatting && !open.empty() && open.back() == popDirectionalFormatting) open.pop_back();
        if (c == popDirectionalIsolate) {
            if (const auto isolate = open.rfind(popDirectionalIsolate); isolate != std::u32string::npos) {
                open.erase(isolate);
            }
        }
    }
    return {open.rbegin(), open.rend()};
}

// One letter for each set of look-alikes a word may be written with: "i", "l", "1" and "|" read
// alike, and so do "o" and "0", "e" and "3", and the other digits and the letters they imitate.
char32_t lookAlikeLetter(char32_t c) {
    switch (c) {
    case U'i':
    case U'1':
    case U'|': return U'l';
    case U'0': return U'o';
    case U'2': return U'z';
    case U'3': return U'e';
    case U'4': return U'a';
    case U'5': return U's';
    case U'7': return U't';
    case U'8': return U'b';
    case U'9': return U'g';
    default: return c;
    }
}

bool isLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)) != 0; }
bool isWordCharacter(char32_t c) { return u_isalnum(static_cast<UChar32>(c)) != 0; }
bool isJoiner(char32_t c) { return !isWordCharacter(c) && !u_isUWhiteSpace(static_cast<UChar32>(c)) && c != U'_'; }

// The text with the punctuation that joins two parts of a word taken out ("de-lete", "s.e.n.d");
// blanks and "_" stay, since they part words.
std::u32string joined(std::u32string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        if (!isJoiner(text[i])) {
            out.push_back(text[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isJoiner(text[end])) ++end;
        const bool between = i > 0 && end < text.size() && isWordCharacter(text[i - 1]) && isWordCharacter(text[end]);
        if (!between) out.append(text.substr(i, end - i));
        i = end;
    }
    return out;
}

// The words of a text as look-alike letters, each run of anything else one blank: with
// `digitsAreLetters` false, digits part words as blanks do ("Pay2"). "rn" reads as "m".
std::u32string lookAlikeWordsOf(std::u32string_view text, bool digitsAreLetters) {
    std::u32string out;
    for (const char32_t c : text) {
        const bool letter = isLetter(c) || (digitsAreLetters && (isWordCharacter(c) || c == U'|'));
        if (letter) {
            const char32_t read = lookAlikeLetter(c);
            if (read == U'n' && !out.empty() && out.back() == U'r') {
                out.back() = U'm';
            } else {
                out.push_back(read);
            }
        } else if (out.empty() || out.back() != U' ') {
            out.push_back(U' ');
        }
    }
    return out;
}

// The letters of each run of two or more letters that stand alone ("s e n d", "(s)(e)(n)(d)" once
// read as words), side by side.
std::vector<std::u32string> spacedOutRuns(std::u32string_view words) {
    std::vector<std::u32string> runs;
    std::u32string run;
    const auto alone = [&](std::size_t i) {
        return (i == 0 || words[i - 1] == U' ') && (i + 1 == words.size() || words[i + 1] == U' ');
    };
    for (std::size_t i = 0; i <= words.size(); ++i) {
        if (i < words.size() && words[i] == U' ') continue;
        if (i < words.size() && alone(i)) {
            run.push_back(words[i]);
            continue;
        }
        if (run.size() > 1) runs.push_back(run);
        run.clear();
    }
    return runs;
}

// A list of words as look-alike letters, phrases with one blank between their words.
std::vector<std::u32string> lookAlikeList(const auto& words) {
    std::vector<std::u32string> read;
    for (const std::string_view word : words) read.push_back(lookAlikeWordsOf(Text::scalars(word), true));
    return read;
}

const std::vector<std::u32string>& lookAlikeListWords() {
    static const std::vector<std::u32string> words = [] {
        // The list as the pattern spells it, between its word boundaries.
        std::string_view list = ActPolicy::consequentialPattern;
        list.remove_prefix(std::string_view("\\b(").size());
        list.remove_suffix(std::string_view(")\\b").size());
        return lookAlikeList(Text::splitAt(list, '|'));
    }();
    return words;
}

std::u32string withoutBlanks(std::u32string text) {
    std::erase(text, U' ');
    return text;
}

// A word of the list stands in `words` between blanks or ends, or anywhere in a run of letters
// spaced out.
bool standsIn(std::u32string_view words) {
    for (const std::u32string& word : lookAlikeListWords()) {
        for (std::size_t at = words.find(word); at != std::u32string_view::npos; at = words.find(word, at + 1)) {
            const std::size_t after = at + word.size();
            if ((at == 0 || words[at - 1] == U' ') && (after == words.size() || words[after] == U' ')) return true;
        }
    }
    for (const std::u32string& run : spacedOutRuns(words)) {
        for (const std::u32string& word : lookAlikeListWords()) {
            if (run.find(withoutBlanks(word)) != std::u32string::npos) return true;
        }
    }
    return false;
}

bool isConfirming(const std::optional<std::string>& name) {
    if (!name) return false;
    const std::string read = Text::trimmingWhitespaceAndNewlines(ActPolicy::asRead(*name));
    if (contains(ActPolicy::confirmingLabels, read)) return true;
    static const std::vector<std::u32string> labels = lookAlikeList(ActPolicy::confirmingLabels);
    std::u32string words = lookAlikeWordsOf(Text::scalars(read), true);
    if (words.starts_with(U' ')) words.erase(0, 1);
    if (words.ends_with(U' ')) words.pop_back();
    const std::u32string letters = withoutBlanks(words);
    const std::vector<std::u32string> runs = spacedOutRuns(words);
    const bool spacedOut = runs.size() == 1 && runs.front() == letters;
    return std::ranges::any_of(labels, [&](const std::u32string& label) {
        return label == words || (spacedOut && withoutBlanks(label) == letters);
    });
}

} // namespace

std::string ActPolicy::asRead(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* compatible = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status)) throw std::logic_error("the normalisation tables cannot be opened");
    // Taken apart, so that every mark stands on its own and can be dropped.
    const icu::UnicodeString apart = compatible->normalize(unicode(Text::wellFormed(text)), status);
    if (U_FAILURE(status)) throw std::logic_error("the text cannot be normalised");
    icu::UnicodeString read;
    for (int32_t i = 0; i < apart.length(); i = apart.moveIndex32(i, 1)) {
        const UChar32 c = apart.char32At(i);
        if (!isDropped(c)) read.append(latinLookAlike(c));
    }
    // Folding may make a compatibility form or a mark again ("İ" folds to "i" and a dot above).
    icu::UnicodeString folded = compatible->normalize(read.foldCase(), status);
    if (U_FAILURE(status)) throw std::logic_error("the text cannot be normalised");
    icu::UnicodeString kept;
    for (int32_t i = 0; i < folded.length(); i = folded.moveIndex32(i, 1)) {
        const UChar32 c = folded.char32At(i);
        if (!isDropped(c)) kept.append(c);
    }
    return utf8(kept);
}

std::optional<std::string> ActPolicy::hold(const OperatorStepRequest& step, const std::optional<ActTarget>& target,
                                           const std::optional<std::string>& frontBundleId) {
    if (const auto* key = std::get_if<OperatorStepRequest::Key>(&step.value())) return keyHold(*key, frontBundleId);
    if (const auto* press = std::get_if<OperatorStepRequest::PressElement>(&step.value())) {
        return pressHold(*press, target);
    }
    if (const auto* type = std::get_if<OperatorStepRequest::TypeText>(&step.value())) {
        return typeHold(*type, target, frontBundleId);
    }
    return std::nullopt;
}

std::optional<std::string> ActPolicy::keyHold(const OperatorStepRequest::Key& step,
                                              const std::optional<std::string>& frontBundleId) {
    const std::string_view key = step.key;
    const bool command = contains(step.modifiers, "command");
    const bool returnSafe = returnIsSafe(step.app, frontBundleId);
    const bool returnKey = key == "return" || key == "enter";
    const bool deleteKey = key == "delete" || key == "forward_delete";
    const bool holds = (command && (returnKey || deleteKey || key == "d")) || (returnKey && !returnSafe) || deleteKey ||
                       ((key == "space" || (isAsciiLetterOrDigit(key) && !command)) && !returnSafe);
    if (!holds) return std::nullopt;
    return "Press " + keyWords(key, step.modifiers) + " in " + step.app + ".";
}

std::optional<std::string> ActPolicy::pressHold(const OperatorStepRequest::PressElement& step,
                                                const std::optional<ActTarget>& target) {
    if (!target) return std::nullopt;
    const std::string name = target->name();
    // A dialog whose words say nothing readable leaves what its "OK" agrees to unknown.
    const bool unreadableDialog = target->dialogText &&
                                  !Text::trimmingWhitespaceAndNewlines(*target->dialogText).empty() &&
                                  !hasReadableWords(*target->dialogText);
    const bool confirmingPlace =
        isConsequential(target->dialogText) || isConsequential(target->windowTitle) || unreadableDialog;
    if (isConsequential(target->title) || isConsequential(target->label) || (confirmingPlace && isConfirming(name))) {
        return "Press " + quote(name) + " in " + step.app + ".";
    }
    // What the control shows holds it as well, and the question then quotes what the user sees.
    const std::optional<std::string>& shown = target->shownText;
    if (isConsequential(shown) || (confirmingPlace && isConfirming(shown))) {
        return "Press " + quote(*shown) + " in " + step.app + ".";
    }
    if (!spokenName(*target)) return "Press a control with no name in " + step.app + ".";
    return std::nullopt;
}

std::optional<std::string> ActPolicy::typeHold(const OperatorStepRequest::TypeText& step,
                                               const std::optional<ActTarget>& target,
                                               const std::optional<std::string>& frontBundleId) {
    const std::string& text = step.text;
    const std::string& app = step.app;
    const bool returnSafe = returnIsSafe(app, frontBundleId);
    if (carriesAKey(text)) {
        std::u32string shown = Text::scalars(text);
        std::ranges::replace_if(shown, isKeyScalar, U' ');
        return "Type " + quote(Text::fromScalars(shown)) + " in " + app + ", with a key inside it.";
    }
    if (startsALine(text) && !returnSafe) return "Type " + quote(text) + " in " + app + " and press Return.";
    if (returnSafe) return std::nullopt;
    if (text.find('\t') != std::string::npos) return "Type " + quote(text) + " in " + app + ", with Tab between.";
    if (!step.element) return "Type " + quote(text) + " in " + app + ", wherever the focus is.";
    if (target && target->role && contains(pressedNotTypedRoles, *target->role)) {
        const std::optional<std::string> spoken = spokenName(*target);
        return "Type " + quote(text) + " into " + (spoken ? quote(*spoken) : "a control") + " in " + app +
               ", which is not a field.";
    }
    return std::nullopt;
}

bool ActPolicy::isConsequential(const std::optional<std::string>& text) {
    if (!text || text->empty()) return false;
    if (isReordered(*text) || finds(consequential(), unicode(*text))) return true;
    const std::string read = asRead(*text);
    return finds(consequential(), unicode(read)) || looksLikeAWord(read);
}

bool ActPolicy::looksLikeAWord(std::string_view text) {
    const std::u32string read = Text::scalars(asRead(text));
    for (const std::u32string& reading : {read, joined(read)}) {
        if (standsIn(lookAlikeWordsOf(reading, true)) || standsIn(lookAlikeWordsOf(reading, false))) return true;
    }
    return false;
}

bool ActPolicy::isReordered(std::string_view text) { return std::ranges::any_of(Text::scalars(text), reorders); }

bool ActPolicy::hasReadableWords(std::string_view text) {
    return std::ranges::any_of(Text::scalars(asRead(text)), Text::isLetterOrNumber);
}

bool ActPolicy::startsALine(std::string_view text) { return std::ranges::any_of(Text::scalars(text), isReturnScalar); }

bool ActPolicy::carriesAKey(std::string_view text) { return std::ranges::any_of(Text::scalars(text), isKeyScalar); }

bool ActPolicy::returnIsSafe(std::string_view app, const std::optional<std::string>& bundleId) {
    return contains(returnSafeApps, Text::lowercased(Text::trimmingWhitespace(app))) ||
           (bundleId && contains(returnSafeApps, Text::lowercased(*bundleId)));
}

std::string ActPolicy::keyWords(std::string_view key, const std::vector<std::string>& modifiers) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> spokenModifiers{{
        {"control", "Control"},
        {"option", "Option"},
        {"shift", "Shift"},
        {"command", "Command"},
    }};
    std::string words;
    for (const auto& [modifier, spoken] : spokenModifiers) {
        if (contains(modifiers, modifier)) words.append(spoken).append("-");
    }
    const auto* named = std::ranges::find(spokenKeys, key, &std::pair<std::string_view, std::string_view>::first);
    if (named != spokenKeys.end()) return words.append(named->second);
    // Every other key the step parser lets through is one ASCII letter or digit.
    for (const char c : key) words.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return words;
}

bool ActPolicy::isFront(std::string_view app, const std::optional<RunningApp>& front) {
    if (!front) return false;
    const std::string named = Text::lowercased(Text::trimmingWhitespace(app));
    return Text::lowercased(front->name) == named || (front->bundleId && Text::lowercased(*front->bundleId) == named);
}

std::string ActPolicy::quote(std::string_view text) {
    static constexpr std::size_t shownCharacters = 80;
    std::string line;
    for (const std::string& piece : Text::splitAtWhitespace(text)) {
        if (!line.empty()) line.push_back(' ');
        line.append(piece);
    }
    const bool cut = Text::graphemeCount(line) > shownCharacters;
    if (cut) line = Text::graphemePrefix(line, shownCharacters);
    line += Text::fromScalars(closersOf(Text::scalars(line)));
    return "“" + line + (cut ? "…" : "") + "”";
}

std::optional<std::string> ActPolicy::spokenName(const ActTarget& target) {
    for (const auto* candidate : {&target.title, &target.label, &target.shownText}) {
        if (!*candidate) continue;
        std::string trimmed = Text::trimmingWhitespaceAndNewlines(**candidate);
        if (hasReadableWords(trimmed)) return trimmed;
    }
    return std::nullopt;
}

std::string ActPolicy::notInFrontSentence(std::string_view app) {
    return std::string(app) + " is not in front any more, so nothing was done.";
}

std::string ActPolicy::staleControlSentence(std::string_view app) {
    return "That control is from an older read of " + std::string(app) + ", so nothing was pressed. Read it again first.";
}

} // namespace tarvo
