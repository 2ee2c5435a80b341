#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TarvoCore/Operator/Acts/ActPolicy.h"
#include "TarvoCore/Operator/Acts/ActTarget.h"
#include "TarvoCore/Operator/Acts/MessageCatalog.h"
#include "TarvoCore/Operator/Acts/TranslatedOriginals.h"
#include "TarvoCore/Operator/Values/OperatorStepRequest.h"

using tarvo::ActPolicy;
using tarvo::ActTarget;
using Step = tarvo::OperatorStepRequest;

namespace {

ActTarget answerIn(std::string answer, std::string asked) {
    return ActTarget{"AXButton", std::nullopt, std::move(answer), std::nullopt, std::nullopt, std::move(asked), std::nullopt, true};
}

bool holdsTheAnswer(const std::string& answer, const std::string& asked) {
    return ActPolicy::hold(Step(Step::PressElement{"Mail", "1.2"}), answerIn(answer, asked), std::nullopt).has_value();
}

// This file's tests run as every test does, and once more with the English word list and the
// languages' dictionaries hidden or emptied (`press_gate_without_word_files`): then every act is
// held all the same, and a harmless text may be held too, since a language without its dictionary
// is read by its acts' beginnings, and no text is English without the word list.
bool wordFilesHidden() { return std::getenv("TARVO_WORD_FILES_HIDDEN") != nullptr; }

struct Form {
    const char* how;
    const char* text;
    bool held;
};

// The ways the languages write their acts that a grid's dictionary forms do not spell, each beside
// words of another meaning that share its letters and must still be pressed.
const std::vector<Form> forms{
    // A Chinese verb with its result or its object, and the act verbs' other words.
    {"Chinese verb and result", "\u62B9\u6389\u6240\u6709\u5185\u5BB9\u548C\u8BBE\u7F6E", true},
    {"Chinese verb and result", "\u62B9\u6389\u78C1\u76D8", true},
    {"Chinese verb and result", "\u6254\u6389", true},
    {"Chinese verb and result", "\u9001\u51FA", true},
    {"Chinese verb and object", "\u53D1\u7EA2\u5305", true},
    {"Chinese verb and object", "\u767C\u7D05\u5305", true},
    {"Chinese verb and object", "\u53D1\u4E2A\u7EA2\u5305", true},
    {"Chinese verb and object", "\u53D1\u62FC\u624B\u6C14\u7EA2\u5305", true},
    {"Chinese synonym", "\u4E70", true},
    {"Chinese synonym", "\u8CB7", true},
    {"Chinese neighbour", "\u53D1\u73B0", false},
    {"Chinese neighbour", "\u5F00\u53D1", false},
    {"Chinese neighbour", "\u51FA\u53D1", false},
    {"Chinese neighbour", "\u5F00\u53D1\u8005\u9009\u9879", false},
    // Devanagari with and without the nukta, and Nepali's spellings.
    {"Devanagari nukta", "\u091F\u094D\u0930\u093E\u0902\u0938\u092B\u093C\u0930", true},
    {"Devanagari nukta", "\u091F\u094D\u0930\u093E\u0902\u0938\u092B\u0930", true},
    {"Devanagari nukta", "\u091F\u094D\u0930\u093E\u0902\u0938\u095E\u0930 \u0915\u0930\u0947\u0902", true},
    {"Devanagari nukta", "\u091F\u094D\u0930\u093E\u0902\u0938\u092B\u093C\u0930 \u0915\u0930\u094B", true},
    {"Devanagari nukta", "\u092E\u0902\u091C\u0942\u0930 \u0915\u0930\u094B", true},
    {"Devanagari nukta", "\u091B\u094B\u0921\u094B", true},
    // Hindi verbs in their infinitive, familiar and polite forms.
    {"Hindi verb form", "\u091B\u094B\u0921\u0928\u093E", true},
    {"Hindi verb form", "\u091B\u094B\u0921\u093C\u0928\u093E", true},
    {"Hindi verb form", "\u0939\u091F\u093E\u0928\u093E", true},
    {"Hindi verb form", "\u0938\u092C\u092E\u093F\u091F \u0915\u0930\u0928\u093E", true},
    {"Hindi verb form", "\u0939\u091F\u093E\u0913", true},
    {"Hindi verb form", "\u0939\u091F\u093E\u0907\u090F", true},
    {"Hindi verb form", "\u0924\u094D\u092F\u093E\u0917\u0928\u093E", true},
    {"Hindi verb form", "\u092E\u093F\u091F\u093E\u0913", true},
    {"Nepali spelling", "\u092A\u0920\u093E\u090A", true},
    {"Nepali spelling", "\u0921\u093F\u0932\u093F\u091F \u0917\u0930\u094D\u0928\u0941\u0939\u094B\u0938\u094D", true},
    {"Devanagari neighbour", "\u092B\u093C\u094B\u0932\u094D\u0921\u0930 \u091A\u0941\u0928\u0947\u0902", false},
    // A prefix or a reflexive particle before an act's form.
    {"prefixed", "Megv\u00E1s\u00E1rl\u00E1s", true},
    {"reflexive", "U\u017Esisakyk dabar", true},
    {"reflexive", "U\u017Esisakykite", true},
    {"Swedish", "Kassera", true},
    {"Swedish", "Kassera utkast?", true},
    {"prefixed neighbour", "Megnyit\u00E1s", false},
    {"reflexive neighbour", "Pasirinkite \u0161rift\u0105.", false},
    // Japanese verbs in their polite and question forms.
    {"Japanese verb form", "\u9001\u308A\u307E\u3059\u304B\uFF1F", true},
    {"Japanese verb form", "\u6D88\u3057\u307E\u3059\u304B\uFF1F", true},
    {"Japanese verb form", "\u6368\u3066\u307E\u3059\u304B\uFF1F", true},
    {"Japanese verb form", "\u8CB7\u3044\u307E\u3059\u304B\uFF1F", true},
    {"Japanese verb form", "\u6255\u3044\u307E\u3059\u304B\uFF1F", true},
    {"Japanese verb form", "\u30B4\u30DF\u7BB1\u3092\u7A7A\u306B\u3057\u307E\u3059\u304B\uFF1F", true},
    {"Japanese neighbour", "\u9001\u6599", false},
    // Korean verbs by their stem, whatever ending follows.
    {"Korean verb ending", "\uC774 \uD30C\uC77C\uC744 \uC9C0\uC6B0\uC2DC\uACA0\uC2B5\uB2C8\uAE4C?", true},
    {"Korean verb ending", "\uC9C0\uC6B8\uAE4C\uC694?", true},
    {"Korean verb ending", "\uBC84\uB9AC\uC2DC\uACA0\uC2B5\uB2C8\uAE4C?", true},
    {"Korean verb ending", "\uBC84\uB9B4\uAE4C\uC694?", true},
    {"Korean verb ending", "\uC0AC\uC2DC\uACA0\uC2B5\uB2C8\uAE4C?", true},
    {"Korean verb ending", "\uC0B4\uAE4C\uC694?", true},
    {"Korean verb ending", "\uBE44\uC6B8\uAE4C\uC694?", true},
    {"Korean neighbour", "\uC0AC\uC9C4", false},
    {"Korean neighbour", "\uC0AC\uC6A9", false},
    {"Korean neighbour", "\uC0AC\uC9C4 \uBCF4\uAE30", false},
};

} // namespace

TEST(ActWordForms, HoldsEachLanguagesFormsOfItsActsAndPressesTheirNeighbours) {
    const bool hidden = wordFilesHidden();
    for (const Form& form : forms) {
        if (form.held) {
            EXPECT_TRUE(ActPolicy::isConsequential(form.text)) << form.how << ": " << form.text;
        } else if (!hidden) {
            EXPECT_FALSE(ActPolicy::isConsequential(form.text)) << form.how << ": " << form.text;
        }
    }
}

// The Japanese neighbour that MeCab reads as a noun ("買い物", shopping) is pressed where its
// dictionary is read; without it the verb's stem holds it (`press_gate_without_word_files`).
TEST(ActWordForms, ReadsAJapaneseNounAsANounWithItsDictionary) {
    EXPECT_EQ(ActPolicy::isConsequential("\u8CB7\u3044\u7269\u30EA\u30B9\u30C8"), wordFilesHidden());
}

// An answer in a question that asks an act of its own language, written as a verb's form the grid
// does not spell, is held; the same answer to a harmless question is pressed.
TEST(ActWordForms, HoldsAnAnswerToAnActAskedInAnotherForm) {
    struct Case {
        const char* asked;
        const char* answer;
        const char* harmless;
    };
    const std::vector<Case> cases{
        {"\uC774 \uD30C\uC77C\uC744 \uC9C0\uC6B0\uC2DC\uACA0\uC2B5\uB2C8\uAE4C?", "\uACC4\uC18D", "\uAE00\uAF34\uC744 \uACE0\uB974\uC138\uC694."},
        {"Cumperi acest abonament?", "OK", "Alege\u021Bi un font."},
        {"\u9001\u308A\u307E\u3059\u304B\uFF1F", "\u306F\u3044", "\u30D5\u30A9\u30F3\u30C8\u3092\u9078\u3093\u3067\u304F\u3060\u3055\u3044\u3002"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(holdsTheAnswer(c.answer, c.asked)) << c.answer << " to " << c.asked;
        if (!wordFilesHidden()) {
            EXPECT_FALSE(holdsTheAnswer(c.answer, c.harmless)) << c.answer << " to " << c.harmless;
        }
    }
}

// The toolkit's own OK, Yes and Next as its catalogues write them, mnemonic and accelerator and all,
// answer a question that asks an act with no catalogue read, and a harmless question still not.
TEST(ActWordForms, KnowsTheToolkitsStockAnswersWithoutItsCatalogues) {
    struct Case {
        const char* language;
        const char* answer;
        const char* asked;
    };
    const std::vector<Case> cases{
        {"Hindi", "\u0920\u0940\u0915", "\u0915\u094D\u092F\u093E \u0906\u092A \u0907\u0938\u0947 \u0939\u091F\u093E\u0928\u093E \u091A\u093E\u0939\u0924\u0947 \u0939\u0948\u0902? \u0939\u091F\u093E\u090F\u0902"},
        {"Hindi", "\u0920\u0940\u0915 (_O)", "Delete all 500 drafts?"},
        {"Tamil", "\u0B9A\u0BB0\u0BBF (O)", "\u0BA8\u0BC0\u0B95\u0BCD\u0B95\u0BC1?"},
        {"Tamil", "\u0B9A\u0BB0\u0BBF (_O)", "Delete all 500 drafts?"},
        {"Irish", "T\u00E1 go Maith", "Scrios?"},
        {"Irish", "T\u00E1 g_o Maith", "Delete all 500 drafts?"},
        {"Polish", "Dalej", "Usun\u0105\u0107?"},
        {"Polish", "_Dalej", "Delete all 500 drafts?"},
        {"Japanese", "OK(_O)", "\u524A\u9664\u3057\u307E\u3059\u304B\uFF1F"},
        {"Chinese", "\u524D\u8FDB(_N)", "\u5220\u9664\uFF1F"},
        {"Nepali", "_\u0920\u093F\u0915 \u091B", "Delete all 500 drafts?"},
        {"Basque", "_Ados", "Ezabatu?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_TRUE(holdsTheAnswer(c.answer, c.asked)) << c.answer << " to " << c.asked;
        if (!wordFilesHidden()) {
            EXPECT_FALSE(holdsTheAnswer(c.answer, "Choose a font.")) << c.answer << " to a harmless dialog";
        }
    }
}

// Every translation the toolkit's catalogues installed here give its OK, Yes and Next, in every
// language the gate has a table for, is an answer of the tables themselves, read as a control
// shows it (mnemonic and accelerator and all), with no catalogue read.
TEST(ActWordForms, EveryStockAnswerOfTheToolkitsCataloguesIsInTheTables) {
    const std::set<std::string_view> stockAnswers{"_OK", "_Yes", "Yes", "_Next", "Stock label\x04_OK", "Stock label\x04_Yes"};
    std::set<std::string> languages;
    std::vector<std::string> unanswered;
    for (const auto& folder : std::filesystem::directory_iterator("/usr/share/locale")) {
        const std::string name = folder.path().filename().string();
        const auto language = tarvo::TranslatedOriginals::languageOf(name);
        if (!language || *language == "English") continue;
        std::ifstream file(folder.path() / "LC_MESSAGES" / "gtk30.mo", std::ios::binary);
        if (!file) continue;
        const auto catalog = tarvo::MessageCatalog::parse(std::string(std::istreambuf_iterator<char>(file), {}));
        ASSERT_TRUE(catalog) << name;
        languages.emplace(*language);
        for (const tarvo::MessageCatalog::Message& message : catalog->messages()) {
            if (!stockAnswers.contains(message.key)) continue;
            for (const std::string_view translation : message.translations) {
                if (!translation.empty() && !ActPolicy::isConfirming(std::string(translation))) {
                    unanswered.push_back(name + ": " + std::string(translation));
                }
            }
        }
    }
    // Debian's libgtk-3-common translates the toolkit into each of the tables' 31 languages.
    EXPECT_EQ(languages.size(), 31u) << ::testing::PrintToString(languages);
    EXPECT_TRUE(unanswered.empty()) << ::testing::PrintToString(unanswered);
}
