#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include <fmt/format.h>

#include "ChatDatabaseTest.h"
#include "CopyPropertyRun.h"
#include "Support/CapturedPlainLog.h"

using tarvo::testing::ChatDatabaseTest;
using tarvo::testing::CopyPropertyRun;

// A fixed seed, and one new each run, printed when it finds a fault so that the run can be made
// again with it.
TEST_F(ChatDatabaseTest, EveryReadingOfTheCopyUnderARandomWriterIsSQLitesOwnReadingAtTheSameCommit) {
    // A copy made again says so; here that is no fault, and the run makes many.
    const tarvo::testing::CapturedPlainLog quiet;
    const std::uint32_t randomSeed = std::random_device{}();
    for (const std::uint32_t seed : {20261213u, randomSeed}) {
        SCOPED_TRACE(fmt::format("seed {}", seed));
        std::mt19937 generator(seed);
        CopyPropertyRun run(folder / fmt::format("property-{}.db", seed),
                            [&](std::uint32_t bound) { return static_cast<std::uint32_t>(generator() % bound); });
        for (int step = 0; step < 2000; ++step) {
            const std::optional<std::string> wrong = run.step();
            ASSERT_FALSE(wrong.has_value()) << *wrong << " at step " << step;
        }
    }
}
