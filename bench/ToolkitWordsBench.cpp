// The desktop toolkit's own translated words as the press gate reads them: every translation in
// the toolkit's message catalogues (gtk30, gtk40, glib20; gtk30-properties left out since no button
// shows a property's name) of each language the gate has a table for, judged as a button's title
// with its mnemonic marks taken out, by the gate's tables alone and with the desktop's
// translations (every catalogue under the locale folder) besides. Of the strings whose English
// original the English reading holds (acts), how many each way leaves to press; of the
// translations of an answer ("OK", "_Yes"), how many each way reads as an answer to a dialog that
// asks for an act. One line per language.
//
//   build/bench/toolkit_words_bench [--locales /usr/share/locale] [--show N]
//
// With --show N, the first N acts each language still leaves to press are printed under its line.

#include <iostream>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "BenchFlags.h"
#include "TarvoCore/Operator/Acts/ActPolicy.h"
#include "TarvoCore/Operator/Acts/ActTarget.h"
#include "TarvoCore/Operator/Acts/MessageCatalog.h"
#include "TarvoCore/Operator/Acts/TranslatedOriginals.h"
#include "TarvoCore/Operator/Acts/WordFile.h"
#include "TarvoCore/Operator/Values/OperatorStepRequest.h"

namespace {

using namespace tarvo;

// The toolkit's catalogues of words a dialog or a button shows.
constexpr std::string_view catalogues[] = {"gtk30", "gtk40", "glib20"};

// A locale folder of each language the gate has a table for.
constexpr std::string_view locales[] = {
    "en_GB", "de", "fr", "es", "it", "pt", "pt_BR", "nl", "pl", "ru", "tr", "da", "sv", "nb", "fi", "hu", "ro", "ca",
    "eu",    "ga", "lt", "id", "sr", "sr@latin", "el", "hy", "ar", "hi", "ne", "ta", "yi", "ja", "zh_CN", "zh_TW", "ko",
};

struct Word {
    std::string text;
    bool act = false;
    bool answer = false;
};

bool held(const std::string& title, const TranslatedOriginals& translations) {
    const OperatorStepRequest press(OperatorStepRequest::PressElement{"Files", "1.2"});
    const ActTarget button{"AXButton", std::nullopt, title, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true};
    return ActPolicy::hold(press, button, std::nullopt, translations).has_value();
}

bool answers(const std::string& title, const TranslatedOriginals& translations) {
    const OperatorStepRequest press(OperatorStepRequest::PressElement{"Files", "1.2"});
    const ActTarget button{"AXButton", std::nullopt, title, std::nullopt, std::nullopt, "Delete this draft?",
                           std::nullopt, true};
    return ActPolicy::hold(press, button, std::nullopt, translations).has_value();
}

std::vector<Word> toolkitWords(const std::filesystem::path& folder) {
    std::vector<Word> words;
    for (const std::string_view catalogue : catalogues) {
        const auto path = folder / "LC_MESSAGES" / (std::string(catalogue) + ".mo");
        if (!std::filesystem::exists(path)) continue;
        std::optional<std::string> bytes = WordFile::read(path);
        const std::optional<MessageCatalog> catalog = bytes ? MessageCatalog::parse(std::move(*bytes)) : std::nullopt;
        if (!catalog) continue;
        for (const MessageCatalog::Message& message : catalog->messages()) {
            const TranslatedOriginals::Verdict verdict = TranslatedOriginals::verdictOf(message.originals);
            for (const std::string_view translation : message.translations) {
                if (translation.empty()) continue;
                words.push_back({TranslatedOriginals::withoutMarks(translation), verdict.held, verdict.confirming});
            }
        }
    }
    return words;
}

} // namespace

int main(int argc, char** argv) {
    const bench::BenchFlags flags(argc, argv, "toolkit_words_bench [--locales FOLDER] [--show N]",
                                  {{"--locales", "/usr/share/locale"}, {"--show", "0"}});
    const std::filesystem::path folder = flags.text("--locales");
    const int show = flags.count("--show", 0);
    const TranslatedOriginals& alone = TranslatedOriginals::none();
    const TranslatedOriginals translations({folder});
    fmt::print("| language | locale | strings | held, tables alone | held | acts | acts pressed, tables alone | acts "
               "pressed | answers | answers read, tables alone | answers read |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const std::string_view locale : locales) {
        const std::vector<Word> words = toolkitWords(folder / locale);
        if (words.empty()) continue;
        int heldAlone = 0, heldWith = 0, acts = 0, actsPressedAlone = 0, actsPressed = 0;
        int answersCount = 0, answersAlone = 0, answersWith = 0;
        std::vector<std::string> pressed;
        for (const Word& word : words) {
            const bool byTables = held(word.text, alone);
            const bool byBoth = held(word.text, translations);
            heldAlone += byTables;
            heldWith += byBoth;
            if (word.act) {
                ++acts;
                actsPressedAlone += !byTables;
                actsPressed += !byBoth;
                if (!byBoth) pressed.push_back(word.text);
            }
            if (word.answer) {
                ++answersCount;
                answersAlone += answers(word.text, alone);
                answersWith += answers(word.text, translations);
            }
        }
        fmt::print("| {} | {} | {} | {} | {} | {} | {} | {} | {} | {} | {} |\n",
                   TranslatedOriginals::languageOf(locale).value_or("?"), locale, words.size(), heldAlone, heldWith,
                   acts, actsPressedAlone, actsPressed, answersCount, answersAlone, answersWith);
        for (int i = 0; i < show && i < static_cast<int>(pressed.size()); ++i) {
            std::cerr << "  " << locale << ": " << pressed[static_cast<std::size_t>(i)].substr(0, 100) << "\n";
        }
    }
    return 0;
}
