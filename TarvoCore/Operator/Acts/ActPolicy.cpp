/*
 * Decides whether an operator step must be put to the user before it runs, and words the question.
 * `hold` sends each key, press or typing step to its own check, which returns the sentence to ask,
 * or nothing to let the step run; steps of other kinds are never held. The checks share helpers
 * that look for consequential words: an English regular expression, `ActReading`'s act words,
 * mixed scripts and bidirectional reordering. They also share `quote`, which turns any text shown
 * to the user into one line of at most 80 graphemes with its open embeddings closed. Further
 * sentences describe a step that could not be judged, an app no longer in front and a stale
 * control.
 */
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

#include "TarvoBase/TarvoLoggers.h"
#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Acts/ActReading.h"
#include "TarvoCore/Operator/Acts/LatinLookAlike.h"

namespace tarvo {
namespace {

bool contains(const auto& list, std::string_view text) { return std::ranges::find(list, text) != list.end(); }

// This covers the control characters except tab, line feed, carriage return and 0x85, plus the
// 0xF700 to 0xF8FF range. Tab and line breaks are left to their own checks in `typeHold`.
bool isKeyScalar(char32_t c) {
    return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x84) ||
           (c >= 0x86 && c <= 0x9F) || (c >= 0xF700 && c <= 0xF8FF);
}

// Any one of these scalars makes `startsALine` true, and so holds typing outside a return-safe
// app.
bool isReturnScalar(char32_t c) { return c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029; }

// The key must be exactly one byte, so a named key such as "space" or a multi-byte letter is never
// counted here.
bool isAsciiLetterOrDigit(std::string_view key) {
    if (key.size() != 1) return false;
    const char c = key.front();
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A compiled pattern is immutable and may be shared by threads; each match gets its own matcher.
const icu::RegexPattern& consequential() {
    // The pattern is compiled once, case-insensitively, on first use. If compiling throws, the
    // static stays unset and the next call tries again, as C++ does for a function-local static
    // whose initialiser throws.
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
    // A matcher that cannot be made counts as a match, so an ICU failure holds the act instead of
    // passing it.
    if (U_FAILURE(status) || !matcher) return true;
    const bool found = matcher->find(status);
    // A match that could not be run holds the act rather than letting it through.
    return found || U_FAILURE(status);
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

constexpr char32_t popDirectionalFormatting = 0x202C;
constexpr char32_t popDirectionalIsolate = 0x2069;

// Openers of embeddings and overrides are closed by the pop directional formatting control, and
// openers of isolates by the pop directional isolate.
bool opensEmbedding(char32_t c) { return c >= 0x202A && c <= 0x202E && c != popDirectionalFormatting; }
bool opensIsolate(char32_t c) { return c >= 0x2066 && c <= 0x2068; }

// True for the explicit direction controls, and for any right-to-left character that
// `ActReading::showsNothing` says has no visible form. Either can make text display in a different
// order than it is stored.
bool reorders(char32_t c) {
    if (opensEmbedding(c) || opensIsolate(c) || c == popDirectionalFormatting || c == popDirectionalIsolate) {
        return true;
    }
    const auto direction = u_charDirection(static_cast<UChar32>(c));
    return (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC) && ActReading::showsNothing(c);
}

// The closing controls of the embeddings and isolates the text opens and leaves open, innermost
// first. A pop with nothing of its kind open, or inside an isolate opened since, closes nothing.
std::u32string closersOf(std::u32string_view text) {
    // For an embedding opener followed by an isolate opener, `open` holds PDF then PDI, and the
    // result is PDI then PDF.
    std::u32string open;
    for (const char32_t c : text) {
        if (opensEmbedding(c)) open.push_back(popDirectionalFormatting);
        if (opensIsolate(c)) open.push_back(popDirectionalIsolate);
        if (c == popDirectionalFormatting && !open.empty() && open.back() == popDirectionalFormatting) open.pop_back();
        if (c == popDirectionalIsolate) {
            if (const auto isolate = open.rfind(popDirectionalIsolate); isolate != std::u32string::npos) {
                // Erasing from the matched isolate onward also drops any embeddings opened inside
                // it, since the end of an isolate closes those too.
                open.erase(isolate);
            }
        }
    }
    return {open.rbegin(), open.rend()};
}

// A character the reading takes as it stands and reads as a letter or digit: an ASCII letter or
// digit, or a letter no normalisation changes whose look-alike reading is a letter. Most names hold
// one, and need not be read whole to know they have words.
bool readsAsItsOwnLetter(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    UErrorCode status = U_ZERO_ERROR;
    // Being inert under NFKD means the character is left unchanged by compatibility decomposition
    // and never combines with its neighbours.
    const icu::Normalizer2* compatible = icu::Normalizer2::getNFKDInstance(status);
    const auto character = static_cast<UChar32>(c);
    if (U_FAILURE(status) || !compatible || !u_isalpha(character) || ActReading::showsNothing(c) ||
        !compatible->isInert(character)) {
        return false;
    }
    // The character counts only if at least one of its look-alike readings is a letter or number.
    return std::ranges::any_of(LatinLookAlike::ofLetter(c), [](char32_t r) { return Text::isLetterOrNumber(r); });
}

} // namespace

std::optional<std::string> ActPolicy::hold(const OperatorStepRequest& step, const std::optional<ActTarget>& target,
                                           const std::optional<std::string>& frontBundleId,
                                           const TranslatedOriginals& translations) {
    // Only key, press and typing steps reach a check; every other kind falls through to nullopt
    // below.
    if (const auto* key = std::get_if<OperatorStepRequest::Key>(&step.value())) return keyHold(*key, frontBundleId);
    if (const auto* press = std::get_if<OperatorStepRequest::PressElement>(&step.value())) {
        return pressHold(*press, target, translations);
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
    // Command-A passes: Command is set, but the key is none of Return, Enter, the delete keys or
    // "d", and a plain letter holds only without Command. Outside a return-safe app, A alone holds
    // and asks "Press A in …".
    const bool holds = (command && (returnKey || deleteKey || key == "d")) || (returnKey && !returnSafe) || deleteKey ||
                       ((key == "space" || (isAsciiLetterOrDigit(key) && !command)) && !returnSafe);
    if (!holds) return std::nullopt;
    return "Press " + keyWords(key, step.modifiers) + " in " + step.app + ".";
}

std::optional<std::string> ActPolicy::pressHold(const OperatorStepRequest::PressElement& step,
                                                const std::optional<ActTarget>& target,
                                                const TranslatedOriginals& translations) {
    // Without a known target, no press is held, not even a nameless one.
    if (!target) return std::nullopt;
    const auto holds = [&](const std::optional<std::string>& text) {
        return isConsequential(text) || translations.holds(text);
    };
    const auto answers = [&](const std::optional<std::string>& text) {
        return isConfirming(text) || translations.confirms(text);
    };
    const std::string name = target->name();
    const std::optional<std::string>& shown = target->shownText;
    // A dialog whose words say nothing readable leaves what its "OK" agrees to unknown.
    const bool unreadableDialog = target->dialogText &&
                                  !Text::trimmingWhitespaceAndNewlines(*target->dialogText).empty() &&
                                  !hasReadableWords(*target->dialogText);
    // An unreadable dialog holds on its own, even though none of its words match.
    const bool dialogHolds = holds(target->dialogText) || unreadableDialog;
    // The window title is weighed only when the dialog does not hold, so the dialog's text wins
    // and the window is never quoted alongside it.
    const bool windowHolds = !dialogHolds && holds(target->windowTitle);
    const bool titleHolds = holds(target->title);
    const bool labelHolds = holds(target->label);
    const bool shownHolds = holds(shown);
    // An answer such as an "OK" counts only inside a dialog or window whose words hold.
    const bool confirms = (dialogHolds || windowHolds) && (answers(name) || answers(shown));
    // What the control shows holds it as well, and the question then quotes what the user sees.
    std::optional<std::string> pressed;
    // The name is quoted when the title or label holds, or when the name itself answers a holding
    // dialog or window; otherwise the shown text is quoted.
    if (titleHolds || labelHolds || ((dialogHolds || windowHolds) && answers(name))) {
        pressed = name;
    } else if (shownHolds || confirms) {
        pressed = *shown;
    }
    if (!pressed) {
        // A press that nothing holds is still asked about when its control has no readable title,
        // label or shown text, and the question then names only the app.
        if (!spokenName(*target)) return "Press a control with no name in " + step.app + ".";
        return std::nullopt;
    }
    // Every other text that holds the press is quoted after it, so a question about changed
    // words reads changed.
    std::string question = "Press " + quote(*pressed) + " in " + step.app + ".";
    const auto add = [&](std::string_view saying, const std::optional<std::string>& words) {
        // A text that quotes the same as the pressed words is not repeated.
        if (quote(*words) != quote(*pressed)) question.append(" ").append(saying).append(" ").append(quote(*words)).append(".");
    };
    if (titleHolds) add(titleSaying, target->title);
    if (labelHolds) add(descriptionSaying, target->label);
    if (shownHolds) add(shownSaying, shown);
    if (confirms && dialogHolds) add(dialogSaying, target->dialogText);
    if (confirms && windowHolds) add(windowSaying, target->windowTitle);
    return question;
}

std::optional<std::string> ActPolicy::typeHold(const OperatorStepRequest::TypeText& step,
                                               const std::optional<ActTarget>& target,
                                               const std::optional<std::string>& frontBundleId) {
    const std::string& text = step.text;
    const std::string& app = step.app;
    const bool returnSafe = returnIsSafe(app, frontBundleId);
    // Key characters are checked first, and each is shown as a space in the quote so that nothing
    // invisible hides inside the question.
    if (carriesAKey(text)) {
        std::u32string shown = Text::scalars(text);
        std::ranges::replace_if(shown, isKeyScalar, U' ');
        return "Type " + quote(Text::fromScalars(shown)) + " in " + app + ", with a key inside it.";
    }
    if (startsALine(text) && !returnSafe) return "Type " + quote(text) + " in " + app + " and press Return.";
    // In a return-safe app, any other typing passes, including tabs and typing with no element.
    if (returnSafe) return std::nullopt;
    if (text.find('\t') != std::string::npos) return "Type " + quote(text) + " in " + app + ", with Tab between.";
    if (!step.element) return "Type " + quote(text) + " in " + app + ", wherever the focus is.";
    // Typing aimed at a role that is pressed rather than typed into is held, even when it carries
    // no key, line break or tab.
    if (target && target->role && contains(pressedNotTypedRoles, *target->role)) {
        const std::optional<std::string> spoken = spokenName(*target);
        return "Type " + quote(text) + " into " + (spoken ? quote(*spoken) : "a control") + " in " + app +
               ", which is not a field.";
    }
    return std::nullopt;
}

bool ActPolicy::isConsequential(const std::optional<std::string>& text) {
    // Absent or empty text never holds.
    if (!text || text->empty()) return false;
    if (isReordered(*text) || findsAnEnglishAct(*text)) return true;
    const ActReading reading(*text);
    return reading.holdsAnActWord() || reading.mixesScripts();
}

bool ActPolicy::findsAnEnglishAct(std::string_view text) { return finds(consequential(), unicode(text)); }

bool ActPolicy::isConfirming(const std::optional<std::string>& name) {
    if (!name) return false;
    if (ActReading(*name).isConfirming()) return true;
    // The toolkit writes its answers with their mnemonic and accelerator ("_Dalej", "சரி (_O)"),
    // and a control may show them so.
    const std::string unmarked = TranslatedOriginals::withoutMarks(*name);
    return unmarked != *name && ActReading(unmarked).isConfirming();
}

bool ActPolicy::isReordered(std::string_view text) { return std::ranges::any_of(Text::scalars(text), reorders); }

bool ActPolicy::hasReadableWords(std::string_view text) {
    return std::ranges::any_of(Text::scalars(text), readsAsItsOwnLetter) || ActReading(text).hasReadableWords();
}

bool ActPolicy::startsALine(std::string_view text) { return std::ranges::any_of(Text::scalars(text), isReturnScalar); }

bool ActPolicy::carriesAKey(std::string_view text) { return std::ranges::any_of(Text::scalars(text), isKeyScalar); }

bool ActPolicy::returnIsSafe(std::string_view app, const std::optional<std::string>& bundleId) {
    // The match is made on the trimmed, lower-cased app name, or on the lower-cased bundle id.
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
    // Modifiers always come out in Control, Option, Shift, Command order, whatever order the step
    // gives, so "shift" and "control" with "a" read "Control-Shift-A".
    for (const auto& [modifier, spoken] : spokenModifiers) {
        if (contains(modifiers, modifier)) words.append(spoken).append("-");
    }
    // Named keys take their spoken form from `spokenKeys`; a letter key is upper-cased below.
    const auto* named = std::ranges::find(spokenKeys, key, &std::pair<std::string_view, std::string_view>::first);
    if (named != spokenKeys.end()) return words.append(named->second);
    // Every other key the step parser lets through is one ASCII letter or digit.
    for (const char c : key) words.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return words;
}

bool ActPolicy::isFront(std::string_view app, const std::optional<RunningApp>& front) {
    if (!front) return false;
    // The front app matches by its lower-cased name or bundle id against the trimmed, lower-cased
    // name asked for.
    const std::string named = Text::lowercased(Text::trimmingWhitespace(app));
    return Text::lowercased(front->name) == named || (front->bundleId && Text::lowercased(*front->bundleId) == named);
}

std::string ActPolicy::quote(std::string_view text) {
    static constexpr std::size_t shownCharacters = 80;
    std::string line;
    // The whitespace-separated pieces are joined with single spaces, so the quoted text stays on
    // one line.
    for (const std::string& piece : Text::splitAtWhitespace(text)) {
        if (!line.empty()) line.push_back(' ');
        line.append(piece);
    }
    // A cut text keeps its first 80 graphemes and gets an ellipsis after the closers, outside any
    // reordering.
    const bool cut = Text::graphemeCount(line) > shownCharacters;
    if (cut) line = Text::graphemePrefix(line, shownCharacters);
    // Closing what the quoted text leaves open keeps the closing quote mark and the rest of the
    // sentence in their own order.
    line += Text::fromScalars(closersOf(Text::scalars(line)));
    return "“" + line + (cut ? "…" : "") + "”";
}

std::optional<std::string> ActPolicy::spokenName(const ActTarget& target) {
    // The order is title, then label, then shown text: the first one with readable words after
    // trimming is the name, and it is returned trimmed.
    for (const auto* candidate : {&target.title, &target.label, &target.shownText}) {
        if (!*candidate) continue;
        std::string trimmed = Text::trimmingWhitespaceAndNewlines(**candidate);
        if (hasReadableWords(trimmed)) return trimmed;
    }
    return std::nullopt;
}

// The step is stated plainly, without any judgment, and `unjudgedSaying` is appended.
std::string ActPolicy::unjudgedSentence(const OperatorStepRequest& step, const std::optional<ActTarget>& target) {
    std::string act;
    if (const auto* press = std::get_if<OperatorStepRequest::PressElement>(&step.value())) {
        const std::optional<std::string> spoken = target ? spokenName(*target) : std::nullopt;
        act = "Press " + (spoken ? quote(*spoken) : "a control with no name") + " in " + press->app + ".";
    } else if (const auto* key = std::get_if<OperatorStepRequest::Key>(&step.value())) {
        act = "Press " + keyWords(key->key, key->modifiers) + " in " + key->app + ".";
    } else if (const auto* type = std::get_if<OperatorStepRequest::TypeText>(&step.value())) {
        act = "Type " + quote(type->text) + " in " + type->app + ".";
    } else {
        // A step of any other kind names its app from `actApp`, or the app in front when it has
        // none.
        act = "Act in " + step.actApp().value_or("the app in front") + ".";
    }
    return act + " " + std::string(unjudgedSaying);
}

std::string ActPolicy::notInFrontSentence(std::string_view app) {
    return std::string(app) + " is not in front any more, so nothing was done.";
}

std::string ActPolicy::staleControlSentence(std::string_view app) {
    return "That control is from an older read of " + std::string(app) + ", so nothing was pressed. Read it again first.";
}

} // namespace tarvo

namespace tarvo::TarvoLog {

// Logs at error level, with the reason marked public so the log shows it.
void operatorActUnjudged(std::string_view why) {
    operating().log(LogLevel::error, "operator act could not be judged — %{public}s",
                    [&] { return std::vector{LogArgument::publicText(why)}; });
}

} // namespace tarvo::TarvoLog
