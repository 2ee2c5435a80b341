#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Support/CapturedTarvoLog.h"
#include "TarvoCore/Operator/Acts/ActPolicy.h"
#include "TarvoCore/Operator/Acts/ActWordTable.h"
#include "TarvoCore/Operator/Acts/EnglishWords.h"
#include "TarvoCore/Operator/Acts/HunspellStemmer.h"

using tarvo::ActPolicy;
using tarvo::ActWordTable;

namespace {

// Acts that only the English word list or the Polish dictionary tells from other words.
constexpr std::string_view readByTheFiles[] = {
    "paynow", "confirmorder", "buyit", "nowpay", "deleteall", "sendmoney",
    "Kupuj\u0119", "Kupuj\u0119 i p\u0142ac\u0119", "Zamawiam", "Usun\u0119", "Zap\u0142a\u0107 teraz",
};

} // namespace

// A user may remove Debian's English word list or Polish dictionary, and a file may be caught
// while it is written. This runs as every test does, with the files, and once more in a mount
// namespace that hides both (`press_gate_without_word_files`) or lays an empty file in the place
// of each (`press_gate_with_empty_word_files`), which say so by TARVO_WORD_FILES_HIDDEN: no act
// held with the files is pressed without them, and each file is named once in the log.
TEST(ActWordFiles, NoActIsPressedForWantOfAWordFile) {
    const std::string dictionary = std::string(tarvo::HunspellStemmer::dictionaryFolder) + "pl_PL";
    const char* hidden = std::getenv("TARVO_WORD_FILES_HIDDEN");
    const tarvo::testing::CapturedTarvoLog log;
    std::vector<std::string> texts(std::begin(readByTheFiles), std::end(readByTheFiles));
    for (const ActWordTable& table : ActWordTable::all()) {
        for (const std::string_view act : table.acts) texts.emplace_back(act);
    }
    for (const std::string& text : texts) EXPECT_TRUE(ActPolicy::isConsequential(text)) << text;
    if (!hidden) return;
    const std::string why = std::string_view(hidden) == "empty" ? "it is empty" : "No such file or directory";
    std::vector<std::string> said;
    for (const tarvo::LogEntry& entry : log.entries()) said.push_back(entry.text());
    std::ranges::sort(said);
    const std::string unread = " could not be read \u2014 " + why;
    EXPECT_EQ(said, (std::vector<std::string>{
                        "operator word file " + std::string(tarvo::EnglishWords::listPath) + unread,
                        "operator word file " + dictionary + ".aff" + unread,
                        "operator word file " + dictionary + ".dic" + unread,
                    }));
}
