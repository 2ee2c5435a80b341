// Times the press gate's reading of a button's title: `ActPolicy::hold` of a press on a button
// whose title is a long text of words that hold nothing, so the whole text is read, at 256 KiB and
// at 1 MiB of each kind of text; the median of R rounds each. The time per MiB at both sizes shows
// whether the reading stays linear (a ratio near 4).
//
//   build/bench/press_gate_bench [--rounds R]

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "BenchFlags.h"
#include "TarvoCore/Operator/Acts/ActPolicy.h"
#include "TarvoCore/Operator/Acts/ActTarget.h"
#include "TarvoCore/Operator/Values/OperatorStepRequest.h"

namespace {

using namespace tarvo;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kibibyte = 1024;

struct Kind {
    const char* what;
    std::string piece;
};

// The piece repeated to at least `bytes` bytes.
std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) text += piece;
    return text;
}

double medianMilliseconds(int rounds, const std::string& title) {
    const OperatorStepRequest press(OperatorStepRequest::PressElement{"Mail", "1.2"});
    const ActTarget button{"AXButton", std::nullopt, title, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true};
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        const bool held = ActPolicy::hold(press, button, std::nullopt).has_value();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (held) {
            std::cerr << "the title holds, so it was not read whole\n";
            std::exit(1);
        }
    }
    std::ranges::sort(times);
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const bench::BenchFlags flags(argc, argv, "press_gate_bench [--rounds R]", {{"--rounds", "5"}});
    const int rounds = flags.count("--rounds", 1);
    const std::vector<Kind> kinds{
        {"English words", "Sender opens the settings of the next window "},
        {"words run together", "SenderOpensTheSettingsOfTheNextWindow "},
        {"single letters", "a b c x y z "},
        {"Cyrillic words", "\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440 "},
        {"Japanese", "\u4ECA\u65E5\u306F\u826F\u3044\u5929\u6C17\u3067\u3059\u306D\u3002"},
        {"Latin letters with strokes", "\u0110ata \uA792lear \u0246xtra "},
    };
    fmt::print("| title | 256 KiB | 1 MiB | 1 MiB / 256 KiB |\n|---|---|---|---|\n");
    for (const Kind& kind : kinds) {
        const double quarter = medianMilliseconds(rounds, repeated(kind.piece, 256 * kibibyte));
        const double whole = medianMilliseconds(rounds, repeated(kind.piece, 1024 * kibibyte));
        fmt::print("| {} | {:.0f} ms | {:.0f} ms | {:.1f} |\n", kind.what, quarter, whole, whole / quarter);
    }
    return 0;
}
