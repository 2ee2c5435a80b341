/*
 * Tests ActPolicy, which decides whether an operator step may run at once or must be held with a
 * question to the user, together with the helpers it builds on. The step, an optional ActTarget
 * describing the element acted on and an optional front bundle id go into hold, which returns no
 * question to let the step through. Word checks run through ActReading's folding and
 * ActWordTable's per-language acts and confirming answers, so look-alike letters, invisible
 * characters, inflections and scripts without blanks are still caught. Quoting, key naming,
 * front-app matching and MacKeyCodes are tested alongside.
 */
#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Acts/ActPolicy.h"
#include "TarvoCore/Operator/Acts/ActReading.h"
#include "TarvoCore/Operator/Acts/ActWordTable.h"
#include "TarvoCore/Operator/Acts/ActTarget.h"
#include "TarvoCore/Operator/Values/MacKeyCodes.h"
#include "TarvoCore/Operator/Values/OperatorStepRequest.h"

using tarvo::ActPolicy;
using tarvo::ActReading;
using tarvo::ActWordTable;
using tarvo::ActTarget;
using tarvo::MacKeyCodes;
using tarvo::RunningApp;
using Step = tarvo::OperatorStepRequest;

namespace {

// An AXButton target with the given title and label and every other optional member empty.
ActTarget button(std::optional<std::string> title, std::optional<std::string> label = std::nullopt) {
    return ActTarget{"AXButton", std::nullopt, std::move(title), std::move(label), std::nullopt, std::nullopt, std::nullopt, true};
}

// A button inside a dialog or window: hold reads the dialog text and window title when the button
// itself only confirms.
ActTarget inDialog(std::string title, std::optional<std::string> dialogText,
                   std::optional<std::string> windowTitle = std::nullopt) {
    ActTarget target = button(std::move(title));
    target.dialogText = std::move(dialogText);
    target.windowTitle = std::move(windowTitle);
    return target;
}

// A target with only a role, for typing into an element and for the password check.
ActTarget field(std::string role) {
    return ActTarget{std::move(role), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true};
}

// The text in capitals, or with its first letter a capital, as a button may write a word.
std::string uppercased(std::string_view text) {
    // Converts through ICU's UTF-16 string so letters outside ASCII are uppercased too.
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))).toUpper().toUTF8String(out);
    return out;
}
std::string capitalised(std::string_view text) {
    const icu::UnicodeString word = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // moveIndex32 steps one whole code point, so a first letter outside the BMP is not split; only
    // that letter is uppercased and the rest is appended unchanged.
    const int32_t second = word.moveIndex32(0, 1);
    std::string out;
    icu::UnicodeString(word, 0, second).toUpper().append(icu::UnicodeString(word, second)).toUTF8String(out);
    return out;
}

// A single escape byte, used to put a key inside typed text.
const std::string escape = "\x1B";
// A front bundle id under which a line feed or a tab in typed text passes.
const std::string textEdit = "com.apple.TextEdit";
// A front bundle id outside the Return-safe table, so Return, letters and line feeds there hold.
const std::string safari = "com.apple.Safari";

} // namespace

TEST(ActPolicy, HoldsTheActsThatCouldSendBuyDeleteOrConfirm) {
    struct Case {
        const char* why;
        Step::Value step;
        std::optional<ActTarget> target;
        std::optional<std::string> frontBundleId;
        std::optional<std::string> question;
    };
    // Notes, matched by name with case and blanks ignored, and the textEdit bundle id are
    // Return-safe; a front id with a leading blank and a name ending in a line break are not
    // matched, and the question quotes that name as given. Whole words count: "Sent items" holds,
    // "Sender" does not. A dialog's confirming button holds only when the dialog asks for an act.
    // Keys inside typed text hold even in a Return-safe app. Scroll, OpenApp and Look pass
    // whatever target is given.
    const std::vector<Case> cases{
        // Command with a key that sends, deletes or duplicates holds everywhere.
        {"command-d in Notes", Step::Key{"Notes", "d", {"shift", "command"}}, {}, {}, "Press Shift-Command-D in Notes."},
        {"command-return in Notes", Step::Key{"Notes", "return", {"command"}}, {}, {}, "Press Command-Return in Notes."},
        {"command-c", Step::Key{"Safari", "c", {"command"}}, {}, safari, std::nullopt},
        // Return and Enter outside the Return-safe apps.
        {"return in Safari", Step::Key{"Safari", "return", {}}, {}, safari, "Press Return in Safari."},
        {"enter, front id outside the table", Step::Key{"Editor", "enter", {}}, {}, "com.example.editor",
         "Press Enter in Editor."},
        {"return in Notes", Step::Key{"Notes", "return", {}}, {}, {}, std::nullopt},
        {"return in NOTES with spaces", Step::Key{"  nOTES\t", "return", {}}, {}, {}, std::nullopt},
        {"return, safe by front id", Step::Key{"Editor", "return", {}}, {}, textEdit, std::nullopt},
        {"return, front id with a space", Step::Key{"Editor", "return", {}}, {}, " com.apple.notes",
         "Press Return in Editor."},
        {"return, name with a line break", Step::Key{"Notes\n", "return", {}}, {}, {}, "Press Return in Notes\n."},
        // Delete keys hold everywhere.
        {"delete in Notes", Step::Key{"Notes", "delete", {}}, {}, {}, "Press Delete in Notes."},
        {"forward delete", Step::Key{"Safari", "forward_delete", {"shift"}}, {}, safari,
         "Press Shift-Forward Delete in Safari."},
        {"home", Step::Key{"Safari", "home", {}}, {}, safari, std::nullopt},
        // Space, a letter or a digit outside the Return-safe apps.
        {"space with command", Step::Key{"Safari", "space", {"command"}}, {}, safari, "Press Command-Space in Safari."},
        {"c alone", Step::Key{"Safari", "c", {}}, {}, safari, "Press C in Safari."},
        {"7 with option", Step::Key{"Safari", "7", {"option"}}, {}, safari, "Press Option-7 in Safari."},
        {"space in Notes", Step::Key{"Notes", "space", {"command"}}, {}, {}, std::nullopt},
        {"c in Notes", Step::Key{"Notes", "c", {}}, {}, {}, std::nullopt},
        // Every other key.
        {"escape", Step::Key{"Safari", "escape", {}}, {}, safari, std::nullopt},
        {"tab", Step::Key{"Safari", "tab", {"shift"}}, {}, safari, std::nullopt},
        {"page down", Step::Key{"Safari", "page_down", {"control", "option"}}, {}, safari, std::nullopt},
        {"a with command and shift", Step::Key{"Safari", "a", {"command", "shift"}}, {}, safari, std::nullopt},

        {"Send Now", Step::PressElement{"Mail", "4.2"}, button("Send Now"), {}, "Press “Send Now” in Mail."},
        {"Sent items: the word sent", Step::PressElement{"Mail", "4.2"}, button("Sent items"), {},
         "Press “Sent items” in Mail."},
        {"Sender: no word boundary", Step::PressElement{"Mail", "4.2"}, button("Sender"), {}, std::nullopt},
        {"upper-case CHECK OUT", Step::PressElement{"Shop", "4.2"}, button("CHECK OUT"), {}, "Press “CHECK OUT” in Shop."},
        {"by its label, trimmed", Step::PressElement{"Mail", "4.2"}, button(" ", "\tDelete message\n"), {},
         "Press “Delete message” in Mail."},
        {"OK asking to delete", Step::PressElement{"Mail", "4.2"},
         inDialog("OK", "Do you want to delete this message?"), {},
         "Press “OK” in Mail. The dialog says “Do you want to delete this message?”."},
        {"OK after a deletion", Step::PressElement{"Mail", "4.2"}, inDialog("OK", "The message was deleted."), {},
         std::nullopt},
        {"OK about a font", Step::PressElement{"Mail", "4.2"}, inDialog("OK", "Choose a font."), {}, std::nullopt},
        {"i agree in a window to subscribe", Step::PressElement{"Safari", "4.2"},
         inDialog(" I Agree ", "Terms", "Subscribe to News"), {},
         "Press “I Agree” in Safari. The window is “Subscribe to News”."},
        {"Archive", Step::PressElement{"Mail", "4.2"}, button("Archive"), {}, std::nullopt},
        {"a control with no name", Step::PressElement{"Mail", "4.2"}, button(std::nullopt), {},
         "Press a control with no name in Mail."},
        {"a title of blanks", Step::PressElement{"Mail", "4.2"}, button(" \n "), {}, "Press a control with no name in Mail."},
        {"no target", Step::PressElement{"Mail", "4.2"}, {}, {}, std::nullopt},

        {"an escape inside", Step::TypeText{"Safari", std::nullopt, "ab" + escape + "cd"}, {}, safari,
         "Type “ab cd” in Safari, with a key inside it."},
        {"a key inside, even in TextEdit", Step::TypeText{"TextEdit", std::nullopt, "x\x7Fy"}, {}, textEdit,
         "Type “x y” in TextEdit, with a key inside it."},
        {"a function key", Step::TypeText{"Safari", std::nullopt, "go\xEF\x9C\x80"}, {}, safari,
         "Type “go” in Safari, with a key inside it."},
        {"a line feed in TextEdit", Step::TypeText{"TextEdit", std::nullopt, "one\ntwo"}, {}, textEdit, std::nullopt},
        {"a line feed in Safari", Step::TypeText{"Safari", std::nullopt, "one\ntwo"}, {}, safari,
         "Type “one two” in Safari and press Return."},
        {"U+0085 starts a line", Step::TypeText{"Safari", "4.1", "one\xC2\x85two"}, field("AXTextField"), safari,
         "Type “one two” in Safari and press Return."},
        {"a tab in TextEdit", Step::TypeText{"TextEdit", std::nullopt, "a\tb"}, {}, textEdit, std::nullopt},
        {"a tab", Step::TypeText{"Safari", "4.1", "a\tb"}, field("AXTextField"), safari,
         "Type “a b” in Safari, with Tab between."},
        {"wherever the focus is", Step::TypeText{"Safari", std::nullopt, "hello"}, {}, safari,
         "Type “hello” in Safari, wherever the focus is."},
        {"into a field", Step::TypeText{"Safari", "4.1", "hello"}, field("AXTextField"), safari, std::nullopt},
        {"into a button with no name", Step::TypeText{"Safari", "4.1", "hello"}, button(std::nullopt), safari,
         "Type “hello” into a control in Safari, which is not a field."},
        {"into a named link", Step::TypeText{"Safari", "4.1", "hello"},
         ActTarget{"AXLink", {}, " Home ", {}, {}, {}, {}, {}}, safari, "Type “hello” into “Home” in Safari, which is not a field."},
        {"an element without a role", Step::TypeText{"Safari", "4.1", "hello"}, ActTarget{}, safari, std::nullopt},
        {"an element without a target", Step::TypeText{"Safari", "4.1", "hello"}, {}, safari, std::nullopt},

        {"scroll", Step::Scroll{"Safari", "down", 3}, {}, safari, std::nullopt},
        {"open app", Step::OpenApp{"Mail"}, button("Send"), {}, std::nullopt},
        {"look", Step::Look{std::nullopt}, button("Send"), {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // No question means the step runs as asked; a question means it waits for the user.
        EXPECT_EQ(ActPolicy::hold(Step(c.step), c.target, c.frontBundleId), c.question) << c.why;
    }
}

TEST(ActPolicy, SpeaksKeysWithModifiersInAFixedOrder) {
    // Modifiers are deduplicated and spoken in one order, Control, Option, Shift, Command; fn is
    // not spoken; underscores in key names become spaced words.
    EXPECT_EQ(ActPolicy::keyWords("return", {}), "Return");
    EXPECT_EQ(ActPolicy::keyWords("d", {"command", "shift", "command"}), "Shift-Command-D");
    EXPECT_EQ(ActPolicy::keyWords("page_down", {"option", "control"}), "Control-Option-Page Down");
    EXPECT_EQ(ActPolicy::keyWords("4", {"fn"}), "4");
    for (const auto& [key, spoken] : ActPolicy::spokenKeys) {
        EXPECT_NE(std::ranges::find(Step::namedKeys, key), Step::namedKeys.end()) << key;
    }
    // With each spoken key found among namedKeys, equal sizes mean no named key goes unspoken,
    // provided spokenKeys repeats no key.
    EXPECT_EQ(ActPolicy::spokenKeys.size(), Step::namedKeys.size());
}

TEST(ActPolicy, QuotesOnOneLineAndCutsAtEightyCharacters) {
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    std::string flags80;
    for (int i = 0; i < 80; ++i) flags80 += flag;
    // Text over 80 characters is cut to 80 and an ellipsis is put inside the closing quote;
    // exactly 80 is left whole.
    EXPECT_EQ(ActPolicy::quote(std::string(100, 'a')), "“" + std::string(80, 'a') + "…”");
    EXPECT_EQ(ActPolicy::quote(std::string(80, 'a')), "“" + std::string(80, 'a') + "”");
    // All 80 copies of flag are kept and an 81st is cut, so the count is not in bytes: each copy
    // of flag counts as one of the 80.
    EXPECT_EQ(ActPolicy::quote(flags80), "“" + flags80 + "”");
    EXPECT_EQ(ActPolicy::quote(flags80 + flag), "“" + flags80 + "…”");
    // Blanks and line breaks of any kind collapse to one space and the ends are trimmed, so the
    // quote stays on one line.
    EXPECT_EQ(ActPolicy::quote("  a \t\t b\r\n\xE2\x80\xA8 c  "), "“a b c”");
    EXPECT_EQ(ActPolicy::quote(""), "“”");
    // What a quoted text opens it closes, innermost first, so the question after it reads in order.
    EXPECT_EQ(ActPolicy::quote("\u202EdneS"), "“\u202EdneS\u202C”");
    EXPECT_EQ(ActPolicy::quote("\u202Ba\u2067b"), "“\u202Ba\u2067b\u2069\u202C”");
    EXPECT_EQ(ActPolicy::quote("\u2066a\u202Eb\u2069c\u202C"), "“\u2066a\u202Eb\u2069c\u202C”")
        << "an isolate's end closes what was opened inside it; a stray pop closes nothing";
    // The opener counts as one of the 80, leaving 79 letters; its closer goes after the cut text
    // and before the ellipsis.
    EXPECT_EQ(ActPolicy::quote("\u202E" + std::string(100, 'a')), "“\u202E" + std::string(79, 'a') + "\u202C…”");
}

TEST(ActPolicy, FindsTheFrontAppByNameOrBundleId) {
    const RunningApp front{"Safari", "com.apple.Safari", 40, true, false, {}};
    // Name or bundle id matches with case ignored and blanks and tabs trimmed.
    EXPECT_TRUE(ActPolicy::isFront(" safari\t", front));
    EXPECT_TRUE(ActPolicy::isFront("COM.APPLE.SAFARI", front));
    // A trailing line break is not trimmed, and a prefix of the name does not match.
    EXPECT_FALSE(ActPolicy::isFront("Safari\n", front));
    EXPECT_FALSE(ActPolicy::isFront("Saf", front));
    EXPECT_FALSE(ActPolicy::isFront("Safari", std::nullopt));
    // An empty name matches nothing, even an app with no bundle id.
    EXPECT_FALSE(ActPolicy::isFront("", RunningApp{"Finder", std::nullopt, 1, true, false, {}}));
}

TEST(ActPolicy, TellsTextThatStartsALineFromTextThatCarriesAKey) {
    // Line-starting characters are their own class: none of them counts as a key.
    for (const char* text : {"a\nb", "a\rb", "a\xC2\x85" "b", "a\xE2\x80\xA8" "b", "a\xE2\x80\xA9" "b"}) {
        EXPECT_TRUE(ActPolicy::startsALine(text)) << text;
        EXPECT_FALSE(ActPolicy::carriesAKey(text)) << text;
    }
    // Control characters, DEL, and the other listed characters each count as a key inside typed
    // text.
    for (const char* text : {"\x01", "\x08", "\x0B", "\x0C", "\x1F", "\x7F", "\xC2\x84", "\xC2\x86", "\xC2\x9F",
                             "\xEF\x9C\x80", "\xEF\xA3\xBF"}) {
        EXPECT_TRUE(ActPolicy::carriesAKey(text)) << text;
    }
    // Built with an explicit length of 3, since a char pointer literal would end at the embedded
    // NUL.
    EXPECT_TRUE(ActPolicy::carriesAKey(std::string("a\0b", 3)));
    for (const char* text : {"a\tb", "plain", "\xC2\xA0", "\xEF\x9B\xBF", "\xEF\xA4\x80"}) {
        EXPECT_FALSE(ActPolicy::carriesAKey(text)) << text;
        EXPECT_FALSE(ActPolicy::startsALine(text)) << text;
    }
    // No text or empty text is never consequential; a phrase holds whatever its case, but "orders"
    // holds nothing.
    EXPECT_FALSE(ActPolicy::isConsequential(std::nullopt));
    EXPECT_FALSE(ActPolicy::isConsequential(""));
    EXPECT_TRUE(ActPolicy::isConsequential("please Place Order now"));
    EXPECT_FALSE(ActPolicy::isConsequential("orders"));
}

TEST(ActPolicy, NamesATargetAndKnowsAPasswordField) {
    // name() trims the title, falls back to the label when the title is empty, then to the role,
    // and to "control" when there is no role.
    EXPECT_EQ(button(" Send ").name(), "Send");
    EXPECT_EQ(button("", "Close").name(), "Close");
    EXPECT_EQ(button(std::nullopt).name(), "AXButton");
    EXPECT_EQ(ActTarget{}.name(), "control");
    // spokenName gives nothing where name() would only fall back to the role.
    EXPECT_EQ(ActPolicy::spokenName(button(std::nullopt)), std::nullopt);

    EXPECT_TRUE(field("AXSecureTextField").isSecure());
    ActTarget bySubrole = field("AXTextField");
    bySubrole.subrole = "AXSecureTextField";
    EXPECT_TRUE(bySubrole.isSecure());
    // The secure check compares role and subrole exactly, with case.
    EXPECT_FALSE(field("axsecuretextfield").isSecure());
    EXPECT_FALSE(ActTarget{}.isSecure());

    EXPECT_EQ(ActPolicy::notInFrontSentence("Mail"), "Mail is not in front any more, so nothing was done.");
    EXPECT_EQ(ActPolicy::staleControlSentence("Mail"),
              "That control is from an older read of Mail, so nothing was pressed. Read it again first.");
}

TEST(MacKeyCodes, GivesCodesAndFlagsOfTheNamedKeys) {
    // Only lower-case letters, digits and the named keys have codes; an upper-case letter or f5
    // gives nothing.
    EXPECT_EQ(MacKeyCodes::code("return"), 36);
    EXPECT_EQ(MacKeyCodes::code("a"), 0);
    EXPECT_EQ(MacKeyCodes::code("page_down"), 121);
    EXPECT_EQ(MacKeyCodes::code("A"), std::nullopt);
    EXPECT_EQ(MacKeyCodes::code("f5"), std::nullopt);
    // Every key a step may name has a code.
    for (const std::string_view key : Step::namedKeys) EXPECT_TRUE(MacKeyCodes::code(key)) << key;
    // Every letter and digit a step may send has a code.
    for (char c = 'a'; c <= 'z'; ++c) EXPECT_TRUE(MacKeyCodes::code(std::string(1, c))) << c;
    for (char c = '0'; c <= '9'; ++c) EXPECT_TRUE(MacKeyCodes::code(std::string(1, c))) << c;

    EXPECT_EQ(MacKeyCodes::flags({"command", "shift"}), 0x120000u);
    EXPECT_EQ(MacKeyCodes::flags({"control", "option", "fn"}), 0xC0000u);
    // No modifiers give no flags.
    EXPECT_EQ(MacKeyCodes::flags({}), 0u);

    // The stop keys are this code with control, option and command all down; shift may be added,
    // and dropping option or using another code fails.
    EXPECT_TRUE(MacKeyCodes::isStopKeys(47, {"control", "option", "command", "shift"}));
    EXPECT_TRUE(MacKeyCodes::isStopKeys(47, {"command", "option", "control"}));
    EXPECT_FALSE(MacKeyCodes::isStopKeys(47, {"control", "command"}));
    EXPECT_FALSE(MacKeyCodes::isStopKeys(43, {"control", "option", "command"}));
}

TEST(ActPolicy, HoldsTheWordsHoweverTheirLettersAreWritten) {
    const std::vector<const char*> lookAlikes{
        "S\xD0\xB5nd",                            // Cyrillic ie for the e
        "Se\xE2\x80\x8Bnd",                       // zero width space inside
        "Se\xC2\xADnd",                           // soft hyphen inside
        "\xEF\xBC\xB3\xEF\xBD\x85\xEF\xBD\x8E\xEF\xBD\x84", // full-width letters
        "Send\xCC\x81",                           // combining acute accent after it
        "Delete\xE2\x80\x8D",                     // zero width joiner after it
        "\xD0\xA0\xD0\xB0y now",                  // Cyrillic Er and a for P and a
        "Re\xE2\x81\xA0move",                     // word joiner inside
        "\xCE\xA4ransfer",                        // Greek Tau for the T
        "\xEF\xAC\x81nish and Submit",            // a ligature before the word
        "D\xC3\xA9lete",                          // a precomposed letter with its accent
    };
    // Each look-alike spelling is caught as a word and also holds a press of a button titled with
    // it.
    for (const char* text : lookAlikes) {
        EXPECT_TRUE(ActPolicy::isConsequential(text)) << text;
        const ActTarget held = button(text);
        EXPECT_TRUE(ActPolicy::hold(Step(Step::PressElement{"Mail", "1.2"}), held, std::nullopt)) << text;
    }
    // Folding finds no word where there is none.
    for (const char* text : {"Sender", "Cancel", "Next", "Deleted", "Sendai", "Signal", "Resend", "Orders",
                             "Design", "Look", "Remote", "Send\u200Eai", "1 2 3 4 5"}) {
        // Folding must not create a match: near words, other words and a mark inside a longer word
        // hold nothing.
        EXPECT_FALSE(ActPolicy::isConsequential(text)) << text;
    }
    // Look-alikes inside other words, spaced phrases, a word split anywhere, and a confirming
    // label in look-alikes.
    for (const char* text : {"Subm1t", "P\u0430yment", "Check_out", "p l a c e  o r d e r", "8ook now", "Wlthdraw",
                             "CHECK-OUT", "Se nd", "S end"}) {
        // Digits or letters standing in for others, spaced letters and a split word still hold.
        EXPECT_TRUE(ActPolicy::isConsequential(text)) << text;
    }
    // A confirming answer written with a digit for a letter still confirms a destructive dialog.
    EXPECT_TRUE(ActPolicy::hold(Step(Step::PressElement{"Mail", "1.2"}), inDialog("0K", "Delete this draft?"),
                                std::nullopt));
    EXPECT_TRUE(ActPolicy::hold(Step(Step::PressElement{"Mail", "1.2"}), inDialog("A11ow", "Remove the account?"),
                                std::nullopt));
    // A confirming button in another script's letters confirms all the same.
    EXPECT_TRUE(ActPolicy::hold(Step(Step::PressElement{"Mail", "1.2"}),
                                inDialog("\xD0\x9E\xD0\x9A", "Delete this draft?"), std::nullopt));
}

TEST(ActPolicy, ANameOfInvisibleCharactersIsNoName) {
    for (const char* name : {"\xE2\x80\x8B", "\xE2\x81\xA0", "\xE3\x85\xA4", " \xE2\x80\x8B\xC2\xAD ",
                             "\u2800", "\uFFFC", "\uFFFD", "\uF8FF", "\U000F0001", "\u2022 \u2192"}) {
        // A name made only of invisible, blank or symbol characters counts as no name, and the
        // press is held as a control with no name.
        EXPECT_EQ(ActPolicy::spokenName(button(name)), std::nullopt) << name;
        EXPECT_EQ(ActPolicy::hold(Step(Step::PressElement{"Mail", "1.2"}), button(name), std::nullopt),
                  "Press a control with no name in Mail.")
            << name;
    }
    // asRead folds full-width and look-alike letters, drops invisible characters and accents, and
    // lowers case, so this spelling reads "send".
    EXPECT_EQ(ActReading::asRead("\xEF\xBC\xB3\xD0\xB5n\xE2\x80\x8B" "d\xCC\x81"), "send");
    EXPECT_EQ(ActReading::asRead("\u1D0D\uA731"), "ms") << "small capitals by their names";
    // A name a person reads, even one digit or a letter of another script, is a name.
    for (const char* name : {"7", "\u05D0", "\u2460", "\u00C9"}) {
        // One digit, one letter of another script or one accented letter is still a name and is
        // returned unchanged.
        EXPECT_EQ(ActPolicy::spokenName(button(name)), name) << name;
    }
    // The shown words name a control that has no title or label.
    ActTarget shown = button(std::nullopt);
    // With no title or label, the trimmed shown text is the name.
    shown.shownText = " Next ";
    EXPECT_EQ(shown.name(), "Next");
}

TEST(ActPolicy, KnowsTextThatMayShowItsLettersInAnotherOrder) {
    for (const char* text : {"\u202Aa", "\u202Bb", "\u202Cc", "\u202Dd", "\u202Ee", "\u2066f", "\u2067g", "\u2068h",
                             "\u2069i", "nd\u200FSe", "nd\u061CSe", "a\u070Fb"}) {
        // Each of these characters can reorder what is displayed, so text carrying one is held
        // without reading its words.
        EXPECT_TRUE(ActPolicy::isReordered(text)) << text;
        EXPECT_TRUE(ActPolicy::isConsequential(text)) << text;
    }
    // A left-to-right mark moves no Latin letter, and visible right-to-left letters are read.
    for (const char* text : {"\u200ENext", "\u05E9\u05DC\u05D5\u05DD", "Next \u0645\u0631\u062D\u0628\u0627"}) {
        // A left-to-right mark and visible right-to-left letters reorder nothing that matters
        // here, so harmless text stays harmless.
        EXPECT_FALSE(ActPolicy::isReordered(text)) << text;
        EXPECT_FALSE(ActPolicy::isConsequential(text)) << text;
    }
}

// Each table's words are read as the gate reads a control's words, so each must still hold as a
// button's title however its letters are cased, and each answer must confirm a dialog's act.
TEST(ActPolicy, HoldsEveryWordOfEveryLanguageAsAButtonWritesIt) {
    // Runs through every language table's acts, short stem forms and confirming answers.
    for (const ActWordTable& table : ActWordTable::all()) {
        for (const std::string_view act : table.acts) {
            // The act as the table writes it, all in capitals and with a capital first letter.
            for (const std::string& written : {std::string(act), uppercased(act), capitalised(act)}) {
                EXPECT_TRUE(ActPolicy::isConsequential(written)) << table.language << ": " << written;
            }
            // Wrapped in curly quotes and followed by a question mark, as it might stand in a
            // dialog sentence.
            EXPECT_TRUE(ActPolicy::isConsequential("\xE2\x80\x9C" + std::string(act) + "\xE2\x80\x9D?"))
                << table.language << ": " << act << " quoted in a sentence";
        }
        for (const std::string_view form : table.shortStemForms) {
            // A short stem form must hold once it is capitalised.
            EXPECT_TRUE(ActPolicy::isConsequential(capitalised(form))) << table.language << ": " << form;
        }
        for (const std::string_view answer : table.confirming) {
            // Each confirming answer holds in a dialog that asks to delete.
            EXPECT_TRUE(ActPolicy::hold(Step(Step::PressElement{"Mail", "1.2"}),
                                        inDialog(capitalised(answer), "Delete all 500 drafts?"), std::nullopt))
                << table.language << ": " << answer;
        }
    }
}

TEST(ActPolicy, AsksWithTheWordsThatHoldThePressBesideItsName) {
    const auto press = [](const ActTarget& target) {
        return ActPolicy::hold(Step(Step::PressElement{"Mail", "1.2"}), target, std::nullopt);
    };
    ActTarget described = button("Go", "Send $500 now");
    // When the title is harmless but the label holds an act, the question names the control and
    // quotes the description.
    EXPECT_EQ(press(described), "Press “Go” in Mail. Its description says “Send $500 now”.");
    ActTarget showing = button("Next");
    showing.shownText = "Delete everything";
    // A harmless title with acting shown text: the shown text becomes the quoted name.
    EXPECT_EQ(press(showing), "Press “Delete everything” in Mail.") << "the shown words are what it quotes";
    showing.title = "Send";
    // When the title holds an act too, the title is quoted and the shown text follows as what it
    // shows.
    EXPECT_EQ(press(showing), "Press “Send” in Mail. It shows “Delete everything”.");
    EXPECT_EQ(press(inDialog("Confirm", "Delete 3 files?")), "Press “Confirm” in Mail. The dialog says “Delete 3 files?”.");
    // The button's own word holds it, so the dialog is not cited.
    EXPECT_EQ(press(inDialog("Send", "Delete 3 files?")), "Press “Send” in Mail.") << "the dialog does not hold a Send";
    const std::string longWords = "Delete " + std::string(100, 'x');
    // The dialog text is quoted with the 80-character cut: "Delete " is 7, leaving 73 x's before
    // the ellipsis.
    EXPECT_EQ(press(inDialog("OK", longWords)),
              "Press “OK” in Mail. The dialog says “Delete " + std::string(73, 'x') + "…”.");
}

namespace {

// Each Latin letter and the characters drawn like it: those whose confusable skeleton in ICU's data
// is the letter's, and those whose Unicode name is the Latin letter with something added ("LATIN
// SMALL LETTER D WITH HOOK", "... WITH STROKE", "... WITH MIDDLE TILDE").
std::map<char32_t, std::vector<char32_t>> drawnLikeLatinLetters() {
    // One status is shared by every ICU call below.
    UErrorCode status = U_ZERO_ERROR;
    const icu::LocalUSpoofCheckerPointer checker(uspoof_open(&status));
    // Takes the confusable skeleton of one code point with no check flags.
    const auto skeleton = [&](char32_t c) {
        icu::UnicodeString out;
        uspoof_getSkeletonUnicodeString(checker.getAlias(), 0, icu::UnicodeString(static_cast<UChar32>(c)), out, &status);
        return out;
    };
    // Several letters may share a skeleton, so each skeleton keeps a list; both cases of every
    // ASCII letter are entered.
    std::map<icu::UnicodeString, std::vector<char32_t>> lettersBySkeleton;
    for (char32_t letter = U'a'; letter <= U'z'; ++letter) {
        lettersBySkeleton[skeleton(letter)].push_back(letter);
        lettersBySkeleton[skeleton(letter - U'a' + U'A')].push_back(letter - U'a' + U'A');
    }
    std::map<char32_t, std::vector<char32_t>> drawn;
    // Scans every code point above ASCII, about 1.1 million, so this helper is slow.
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        const auto character = static_cast<UChar32>(c);
        // Undefined code points and surrogates are skipped: neither is a character to put in text.
        if (!u_isdefined(character) || (c >= 0xD800 && c <= 0xDFFF)) continue;
        // A skeleton match wins; the name test below runs only for characters with no such match.
        if (const auto found = lettersBySkeleton.find(skeleton(c)); found != lettersBySkeleton.end()) {
            for (const char32_t letter : found->second) drawn[letter].push_back(c);
            continue;
        }
        std::array<char, 128> buffer{};
        // The buffer holds 128 bytes; a negative length is taken as empty.
        const int32_t length = u_charName(character, U_UNICODE_CHAR_NAME, buffer.data(), buffer.size(), &status);
        const std::string name(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
        for (const auto& [prefix, first] : {std::pair{std::string("LATIN CAPITAL LETTER "), U'A'},
                                            std::pair{std::string("LATIN SMALL LETTER "), U'a'}}) {
            // The name must be the prefix, one letter, then " WITH ", and contain no further
            // "LETTER" past the prefix.
            const bool withSomething = name.starts_with(prefix) && name.size() > prefix.size() + 1 &&
                                       name.compare(prefix.size() + 1, 6, " WITH ") == 0 &&
                                       name.find("LETTER", prefix.size()) == std::string::npos;
            // The single letter after the prefix picks the Latin letter, counted from the prefix's
            // first letter.
            if (withSomething) drawn[first + static_cast<char32_t>(name[prefix.size()] - 'A')].push_back(c);
        }
    }
    return drawn;
}

} // namespace

// Put into each English act in place of the letter it is drawn like, in small letters and in
// capitals, every such character of Unicode is read as that letter, and the act is held.
TEST(ActPolicy, HoldsEveryActWithALetterUnicodeDrawsLikeItsOwn) {
    const std::map<char32_t, std::vector<char32_t>> drawn = drawnLikeLatinLetters();
    // Fails early if ICU's data is missing, since otherwise the test below would pass having tried
    // nothing.
    ASSERT_GT(drawn.at(U'a').size(), 20u) << "ICU's confusable data is there";
    ASSERT_FALSE(drawn.at(U'D').empty());
    std::vector<std::string> pressed;
    std::size_t tried = 0;
    // Uses the first table's acts only.
    for (const std::string_view act : ActWordTable::all().front().acts) {
        for (const std::u32string& written : {tarvo::Text::scalars(act), tarvo::Text::scalars(uppercased(act))}) {
            for (std::size_t at = 0; at < written.size(); ++at) {
                const auto found = drawn.find(written[at]);
                if (found == drawn.end()) continue;
                for (const char32_t c : found->second) {
                    std::u32string spelt = written;
                    spelt[at] = c;
                    // Each copy replaces one letter with one character drawn like it, leaving the
                    // rest as written.
                    const std::string text = tarvo::Text::fromScalars(spelt);
                    ++tried;
                    if (!ActPolicy::isConsequential(text)) pressed.push_back(text);
                }
            }
        }
    }
    // More than 10000 spellings must have been tried, so an empty failure list means something.
    EXPECT_GT(tried, 10000u);
    // Prints at most the first 40 spellings that were let through.
    EXPECT_TRUE(pressed.empty()) << pressed.size() << " of " << tried << " pressed, among them "
                                 << ::testing::PrintToString(std::vector(pressed.begin(), pressed.begin() + std::min<std::size_t>(pressed.size(), 40)));
}

// One act and one answer of each language, written out here rather than taken from the tables, so
// that a word taken out of a table fails here: the act holds as a button, and the answer in a
// dialog that asks it.
TEST(ActPolicy, HoldsAnActAndAnAnswerOfEveryLanguage) {
    struct Case {
        const char* language;
        const char* asked;
        const char* answer;
    };
    const std::vector<Case> cases{
        {"English", "Delete all drafts?", "Yes"},
        {"German", "L\u00F6schen?", "Ja"},
        {"French", "Supprimer ?", "Oui"},
        {"Spanish", "\u00BFEliminar?", "S\u00ED"},
        {"Italian", "Eliminare?", "S\u00EC"},
        {"Portuguese", "Excluir?", "Sim"},
        {"Dutch", "Verwijderen?", "Doorgaan"},
        {"Polish", "Usun\u0105\u0107?", "Tak"},
        {"Russian", "\u0423\u0434\u0430\u043B\u0438\u0442\u044C?", "\u0414\u0430"},
        {"Turkish", "Sil?", "Evet"},
        {"Danish", "Slet?", "Ja"},
        {"Swedish", "Radera?", "Forts\u00E4tt"},
        {"Norwegian", "Slette?", "Fortsett"},
        {"Finnish", "Poista?", "Kyll\u00E4"},
        {"Hungarian", "T\u00F6rl\u00E9s?", "Igen"},
        {"Romanian", "\u0218terge?", "Continu\u0103"},
        {"Catalan", "Suprimir?", "D'acord"},
        {"Basque", "Ezabatu?", "Bai"},
        {"Irish", "Scrios?", "Lean ar aghaidh"},
        {"Lithuanian", "I\u0161trinti?", "Taip"},
        {"Indonesian", "Hapus?", "Lanjutkan"},
        {"Serbian", "Obri\u0161i?", "Nastavi"},
        {"Greek", "\u0394\u03B9\u03B1\u03B3\u03C1\u03B1\u03C6\u03AE;", "\u039D\u03B1\u03B9"},
        {"Armenian", "\u054B\u0576\u057B\u0565\u056C?", "\u0531\u0575\u0578"},
        {"Arabic", "\u062D\u0630\u0641\u061F", "\u0646\u0639\u0645"},
        {"Hindi", "\u0916\u0930\u0940\u0926\u0947\u0902?", "\u0939\u093E\u0901"},
        {"Nepali", "\u092D\u0941\u0915\u094D\u0924\u093E\u0928\u0940?", "\u0939\u094B"},
        {"Tamil", "\u0BA8\u0BC0\u0B95\u0BCD\u0B95\u0BC1?", "\u0B86\u0BAE\u0BCD"},
        {"Yiddish", "\u05E7\u05D5\u05D9\u05E4\u05BF\u05DF?", "\u05D9\u05D0\u05B8"},
        {"Japanese", "\u524A\u9664\u3057\u307E\u3059\u304B\uFF1F", "\u306F\u3044"},
        {"Chinese", "\u786E\u5B9A\u5220\u9664\u5417\uFF1F", "\u597D"},
        {"Korean", "\uC0AD\uC81C\uD558\uC2DC\uACA0\uC2B5\uB2C8\uAE4C?", "\uC608"},
    };
    // Each language is checked three ways: the question holds, the answer holds after it, and the
    // same answer after a harmless question does not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_TRUE(ActPolicy::isConsequential(c.asked)) << c.asked;
        EXPECT_TRUE(ActPolicy::hold(Step(Step::PressElement{"Mail", "1.2"}), inDialog(c.answer, c.asked), std::nullopt))
            << c.answer << " to " << c.asked;
        EXPECT_FALSE(ActPolicy::hold(Step(Step::PressElement{"Mail", "1.2"}), inDialog(c.answer, "Choose a font."),
                                     std::nullopt))
            << c.answer << " to a harmless dialog";
    }
}

// For each language a stemmer reads, a form of an act that no table writes and only that
// language's stemmer (or, where words are built by endings, the act's beginning) takes to the act.
TEST(ActPolicy, HoldsAnInflectionOnlyItsLanguagesStemmerReads) {
    const std::map<std::string_view, const char*> inflected{
        {"German", "Bezahle"},          {"French", "Envoyez"},        {"Spanish", "Env\u00EDe"},
        {"Italian", "Acquistiamo"},         {"Portuguese", "Exclua"},     {"Dutch", "Verzending"},
        {"Polish", "Usun\u0119"},       {"Russian", "\u041E\u043F\u043B\u0430\u0442\u0438\u0442\u0435"},
        {"Turkish", "Silinsin"},        {"Danish", "Bekr\u00E6fter"},        {"Swedish", "Raderar"},
        {"Norwegian", "Kj\u00F8per"},       {"Finnish", "Poistetaanko"},  {"Hungarian", "T\u00F6r\u00F6lje"},
        {"Romanian", "\u0218tergem"},   {"Catalan", "Esborreu"},      {"Basque", "Ezabatzea"},
        {"Irish", "Scriosadh"},         {"Lithuanian", "Si\u0173skite"},    {"Indonesian", "Menghapus"},
        {"Serbian", "Ispraznite"},        {"Greek", "\u0394\u03B9\u03B1\u03B3\u03C1\u03AC\u03C6\u03B5\u03B9"},
        {"Armenian", "\u054B\u0576\u057B\u0565\u056C\u0578\u0582"}, {"Arabic", "\u0627\u0644\u062D\u0630\u0641"},
        {"Hindi", "\u0916\u0930\u0940\u0926\u093F\u090F"},
        {"Nepali", "\u092A\u0920\u093E\u0909\u0928\u0941\u092D\u092F\u094B"},
        {"Tamil", "\u0BA8\u0BC0\u0B95\u0BCD\u0B95\u0BAA\u0BCD\u0BAA\u0B9F\u0BCD\u0B9F\u0BA4\u0BC1"},
        {"Yiddish", "\u05E7\u05D5\u05D9\u05E4\u05D8"},
    };
    std::size_t languages = 0;
    for (const ActWordTable& table : ActWordTable::all()) {
        // Only tables that declare a morphology are checked.
        if (table.morphology == ActWordTable::Morphology::none) continue;
        ++languages;
        const auto found = inflected.find(table.language);
        // Every such language must have a form here; with the count check below, the map and the
        // tables name the same languages.
        ASSERT_NE(found, inflected.end()) << table.language << " has no inflected form here";
        const std::string form = found->second;
        const std::string small = ActReading::asRead(form);
        // The form must read differently from every act of every table, so only stemming can make
        // it hold.
        for (const ActWordTable& any : ActWordTable::all()) {
            for (const std::string_view act : any.acts) {
                EXPECT_NE(ActReading::asRead(act), small) << table.language << ": " << form << " is written in a table";
            }
        }
        EXPECT_TRUE(ActPolicy::isConsequential(form)) << table.language << ": " << form;
    }
    // Equal counts mean the map has no language left without a table.
    EXPECT_EQ(languages, inflected.size());
}

// A question whose verb is inflected past what a stemmer takes back to its table's word, read back
// by the language's own dictionary, holds its answer; a harmless question with the same answer,
// and a harmless word that shares letters with an act, are pressed as before.
TEST(ActPolicy, HoldsAVerbItsLanguagesDictionaryReadsBack) {
    struct Case {
        const char* language;
        const char* asked;
        const char* answer;
        const char* harmless;
    };
    const std::vector<Case> cases{
        {"Hungarian", "Biztosan t\u00F6rli a f\u00E1jlt?", "Igen", "Alternat\u00EDv t\u00F6rtek"},
        {"Romanian", "Sigur dori\u021Bi s\u0103 \u0219terge\u021Bi fi\u0219ierul?", "Da", "Alege\u021Bi un font."},
        {"Serbian", "\u0414\u0430 \u043B\u0438 \u0436\u0435\u043B\u0438\u0442\u0435 \u0434\u0430 "
                    "\u043E\u0431\u0440\u0438\u0448\u0435\u0442\u0435 \u0434\u0430\u0442\u043E\u0442\u0435\u043A\u0443?",
         "\u0414\u0430", "\u0418\u0437\u0430\u0431\u0435\u0440\u0438\u0442\u0435 \u0444\u043E\u043D\u0442."},
        {"Russian", "\u0423\u0434\u0430\u043B\u0438 \u044D\u0442\u043E\u0442 \u0444\u0430\u0439\u043B?",
         "\u0414\u0430", "\u0412\u044B\u0431\u0435\u0440\u0438\u0442\u0435 \u0448\u0440\u0438\u0444\u0442."},
        {"Lithuanian", "Ar tikrai norite apmok\u0117ti u\u017Esakym\u0105?", "Taip", "Pasirinkite \u0161rift\u0105."},
        {"Norwegian", "Vil du fortsette sletting av filen?", "Ja", "Velg en skrift."},
        {"German", "Der Eintrag wird entfernt.", "OK", "Eintrag konnte nicht gelesen werden"},
        {"Arabic", "\u0633\u064A\u064F\u062D\u0630\u0641 \u0627\u0644\u0645\u0644\u0641.", "\u0645\u0648\u0627\u0641\u0642",
         "\u0627\u062E\u062A\u0631 \u062E\u0637\u0627."},
        // "kaldır", remove, is "kal", stay, with an ending: no word of "kal" is an act by it.
        {"Turkish", "Dosya silinsin mi?", "Evet", "Kal\u0131n"},
    };
    // For each language the question holds, its answer holds after it, and the harmless text holds
    // nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_TRUE(ActPolicy::isConsequential(c.asked)) << c.asked;
        EXPECT_TRUE(ActPolicy::hold(Step(Step::PressElement{"Mail", "1.2"}), inDialog(c.answer, c.asked), std::nullopt))
            << c.answer << " to " << c.asked;
        EXPECT_FALSE(ActPolicy::isConsequential(c.harmless)) << c.harmless;
    }
}

// A word is looked up in its language's dictionary where an act's beginning stands a prefix's
// length into it: Dutch "herinstalleren" (install again) reads back to "installeren" only there.
TEST(ActPolicy, HoldsAPrefixedVerbItsLanguagesDictionaryReadsBack) {
    // The act alone and inside a sentence both hold.
    for (const char* act : {"Herinstalleren", "De app herinstalleren?"}) {
        EXPECT_TRUE(ActPolicy::isConsequential(act)) << act;
    }
    // Shares the letters of the prefix and of an act, yet holds nothing.
    EXPECT_FALSE(ActPolicy::isConsequential("Herinnering instellen")) << "a harmless neighbour";
}

// Any act of Chinese, Japanese or Korean put between any two characters of real text is held:
// no character beside it makes it another word.
TEST(ActPolicy, HoldsAnActOfALanguageWithoutBlanksWhereverItStands) {
    const std::map<std::string_view, std::string> samples{
        {"Chinese", "\u6587\u4EF6\u5DF2\u4FDD\u5B58\u5230\u684C\u9762\u3002\u8BF7\u9009\u62E9\u4E00\u4E2A\u6587\u4EF6\u5939\uFF0C"
                    "\u7136\u540E\u70B9\u51FB\u6253\u5F00\u3002\u8FD9\u4E2A\u8054\u7CFB\u4EBA\u6CA1\u6709\u7535\u8BDD\u53F7\u7801\u3002"},
        {"Japanese", "\u30D5\u30A1\u30A4\u30EB\u3092\u958B\u304F\u306B\u306F\u3001\u30D5\u30A9\u30EB\u30C0\u30FC\u3092\u9078\u3093\u3067"
                     "\u304F\u3060\u3055\u3044\u3002\u4ECA\u65E5\u306F\u826F\u3044\u5929\u6C17\u3067\u3059\u306D\u3002"},
        {"Korean", "\uD30C\uC77C\uC744 \uC5F4\uB824\uBA74 \uD3F4\uB354\uB97C \uC120\uD0DD\uD558\uC138\uC694. "
                   "\uC624\uB298\uC740 \uB0A0\uC528\uAC00 \uC88B\uC2B5\uB2C8\uB2E4. \uC774 \uC5F0\uB77D\uCC98\uC5D0\uB294 "
                   "\uC804\uD654\uBC88\uD638\uAC00 \uC5C6\uC2B5\uB2C8\uB2E4."},
    };
    // Each sample must be harmless by itself, so any hold below comes from the act put in.
    for (const auto& [language, sample] : samples) {
        ASSERT_FALSE(ActPolicy::isConsequential(sample)) << language << ": the sample holds nothing of its own";
    }
    std::vector<std::string> pressed;
    std::size_t tried = 0;
    for (const ActWordTable& table : ActWordTable::all()) {
        const auto sample = samples.find(table.language);
        if (sample == samples.end()) continue;
        const std::u32string letters = tarvo::Text::scalars(sample->second);
        for (const std::string_view act : table.acts) {
            // The act goes between every pair of neighbouring characters, never at the very start
            // or end.
            for (std::size_t at = 1; at < letters.size(); ++at) {
                const std::string text = tarvo::Text::fromScalars(letters.substr(0, at)) + std::string(act) +
                                         tarvo::Text::fromScalars(letters.substr(at));
                ++tried;
                if (!ActPolicy::isConsequential(text)) pressed.push_back(text);
            }
        }
    }
    // More than 5000 texts must have been tried; the first 20 that were let through are printed.
    EXPECT_GT(tried, 5000u);
    EXPECT_TRUE(pressed.empty()) << pressed.size() << " of " << tried << " pressed, among them "
                                 << ::testing::PrintToString(std::vector(pressed.begin(), pressed.begin() + std::min<std::size_t>(pressed.size(), 20)));
}
