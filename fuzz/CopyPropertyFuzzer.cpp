#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "FuzzCheck.h"
#include "tests/TarvoCore/Messages/ChatDatabase/CopyPropertyRun.h"

// The Messages copy under a writer whose every choice the bytes make: what it commits, when it
// checkpoints and in which mode, where it cuts its log, when the copy is read and whether the
// writer commits in the middle of a reading. Each reading must be SQLite's own reading of the
// live file at the same commit (the property run the tests make on a seeded generator).
namespace {

namespace fs = std::filesystem;

// Steps of one input: enough to start the log over a few times, few enough to run many inputs.
constexpr std::size_t mostSteps = 300;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path folder = tarvo::fuzz::workFolder() / "live";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::size_t at = 0;
    {
        tarvo::testing::CopyPropertyRun run(folder / "chat.db", [&](std::uint32_t bound) {
            return at < size ? static_cast<std::uint32_t>(data[at++] % bound) : 0u;
        }, tarvo::fuzz::workFolder() / "copies");
        for (std::size_t step = 0; at < size && step < mostSteps; ++step) {
            const std::optional<std::string> wrong = run.step();
            if (wrong) std::fprintf(stderr, "%s\n", wrong->c_str());
            tarvo::fuzz::require(!wrong);
        }
    }
    return 0;
}
