#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Acts/ActWordTable.h"

using tarvo::ActWordTable;

// Every language beside English has a cell for each English act, in the English list's order, and
// each cell holds words the gate reads as acts or says why the language has none of its own.
TEST(ActWordTable, EveryLanguageHasWordsForEveryEnglishActOrSaysWhyNot) {
    const std::vector<ActWordTable>& tables = ActWordTable::all();
    const ActWordTable& english = tables.front();
    ASSERT_EQ(english.language, "English");
    ASSERT_EQ(english.acts.size(), 39u);
    std::size_t languages = 0;
    for (const ActWordTable& table : tables) {
        if (&table == &english) continue;
        ++languages;
        ASSERT_EQ(table.grid.size(), english.acts.size()) << table.language;
        for (std::size_t at = 0; at < table.grid.size(); ++at) {
            const ActWordTable::Cell& cell = table.grid[at];
            SCOPED_TRACE(std::string(table.language) + ", " + std::string(english.acts[at]));
            EXPECT_EQ(cell.act, english.acts[at]);
            if (cell.words.empty()) {
                EXPECT_FALSE(cell.reason.empty()) << "an empty cell without a reason";
                continue;
            }
            EXPECT_TRUE(cell.reason.empty()) << "a reason beside words";
            for (const std::string_view word : tarvo::Text::splitAt(cell.words, '|')) {
                EXPECT_FALSE(word.empty()) << cell.words;
                EXPECT_NE(std::ranges::find(table.acts, word), table.acts.end()) << word << " is not among the acts";
            }
        }
    }
    EXPECT_EQ(languages, 31u);
}
