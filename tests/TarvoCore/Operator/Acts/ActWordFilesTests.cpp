#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Support/CapturedTarvoLog.h"
#include "TarvoCore/Operator/Acts/ActDictionary.h"
#include "TarvoCore/Operator/Acts/ActPolicy.h"
#include "TarvoCore/Operator/Acts/ActWordTable.h"
#include "TarvoCore/Operator/Acts/EnglishWords.h"
#include "TarvoCore/Operator/Acts/HunspellStemmer.h"
#include "TarvoCore/Operator/Acts/MecabAnalyser.h"
#include "TarvoCore/Operator/Acts/VoikkoAnalyser.h"

using tarvo::ActPolicy;
using tarvo::ActWordTable;

namespace {

// Acts that only the English word list, the Polish dictionary or a language's own dictionary tells
// from other words (MeCab's reading of a Japanese verb's form).
constexpr std::string_view readByTheFiles[] = {
    "paynow", "confirmorder", "buyit", "nowpay", "deleteall", "sendmoney",
    "Kupuj\u0119", "Kupuj\u0119 i p\u0142ac\u0119", "Zamawiam", "Usun\u0119", "Zap\u0142a\u0107 teraz",
    "Biztosan t\u00F6rli?", "Apmok\u0117ti", "\u0423\u0434\u0430\u043B\u0438",
    "\u0414\u0430 \u043B\u0438 \u0436\u0435\u043B\u0438\u0442\u0435 \u0434\u0430 \u043E\u0431\u0440\u0438\u0448\u0435\u0442\u0435?",
    "\u9001\u308A\u307E\u3059\u304B\uFF1F", "\u53D6\u308A\u9664\u304D\u307E\u3059\u304B",
};

// The files a table's dictionary is read from.
std::vector<std::string> filesOf(const ActWordTable& table) {
    using enum ActWordTable::Dictionary::Kind;
    const std::string folder = std::string(tarvo::HunspellStemmer::dictionaryFolder);
    if (table.morphology == ActWordTable::Morphology::hunspell) {
        return {folder + std::string(table.stemmer) + ".aff", folder + std::string(table.stemmer) + ".dic"};
    }
    if (table.dictionary.kind == hunspell) {
        return {folder + std::string(table.dictionary.name) + ".aff", folder + std::string(table.dictionary.name) + ".dic"};
    }
    if (table.dictionary.kind == voikko) {
        return {std::string(tarvo::VoikkoAnalyser::indexFile), std::string(tarvo::VoikkoAnalyser::morphologyFile)};
    }
    if (table.dictionary.kind == mecab) {
        std::vector<std::string> files;
        for (const std::string_view file : tarvo::MecabAnalyser::dictionaryFiles) {
            files.push_back(std::string(tarvo::MecabAnalyser::dictionaryFolder) + "/" + std::string(file));
        }
        return files;
    }
    return {};
}

} // namespace

// A user may remove Debian's English word list or a language's dictionary, and a file may be caught
// while it is written. This runs as every test does, with the files, and once more in a mount
// namespace that hides them all (`press_gate_without_word_files`) or lays an empty file in the
// place of each (`press_gate_with_empty_word_files`), which say so by TARVO_WORD_FILES_HIDDEN: no
// act held with the files is pressed without them, and each file is named once in the log, however
// often the gate reads.
TEST(ActWordFiles, NoActIsPressedForWantOfAWordFile) {
    const char* hidden = std::getenv("TARVO_WORD_FILES_HIDDEN");
    const tarvo::testing::CapturedTarvoLog log;
    std::vector<std::string> texts(std::begin(readByTheFiles), std::end(readByTheFiles));
    for (const ActWordTable& table : ActWordTable::all()) {
        for (const std::string_view act : table.acts) texts.emplace_back(act);
    }
    for (int round = 0; round < 2; ++round) {
        for (const std::string& text : texts) EXPECT_TRUE(ActPolicy::isConsequential(text)) << text;
    }
    std::vector<std::string> files{std::string(tarvo::EnglishWords::listPath)};
    for (const ActWordTable& table : ActWordTable::all()) {
        // Every dictionary read, whether or not a text above needed it: a missing one knows no word.
        if (table.dictionary.kind != ActWordTable::Dictionary::Kind::none) {
            EXPECT_EQ(tarvo::ActDictionary::of(table).formsOf(table.acts.front()).empty(), hidden != nullptr)
                << table.language;
        }
        for (std::string& file : filesOf(table)) files.push_back(std::move(file));
    }
    if (!hidden) return;
    const std::string why = std::string_view(hidden) == "empty" ? "it is empty" : "No such file or directory";
    std::vector<std::string> said;
    for (const tarvo::LogEntry& entry : log.entries()) said.push_back(entry.text());
    std::ranges::sort(said);
    std::vector<std::string> expected;
    for (const std::string& file : files) expected.push_back("operator word file " + file + " could not be read \u2014 " + why);
    std::ranges::sort(expected);
    EXPECT_EQ(said, expected);
}
