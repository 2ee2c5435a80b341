// Times the press gate's reading of a button's title: `ActPolicy::hold` of a press on a button
// whose title is text that holds nothing, so the whole text is read. First the first judgement of
// all, which loads the word lists, the stemmers and the dictionaries its words need, with the
// resident memory they add; then the first judgement that reads the desktop's translations (every
// catalogue of the gate's languages under the locale folder), with the memory they add; then for
// each kind of text a title of 200 characters (its first press, whose words no dictionary has read
// yet, and the median of P presses, read by the tables alone and with the translations) and titles
// of 256 KiB and 1 MiB with the translations (the median of R rounds). The time per MiB at both
// sizes shows whether the reading stays linear (a ratio near 4), and the resident memory once every
// kind was read, and once every language's dictionary was read besides. With --dictionaries 1,
// instead, each language's own dictionary read on its own, one after another, then the Hunspell
// stemmers of the languages Snowball has none for: the time and the resident memory each takes,
// and the entries of a Hunspell dictionary its cut keeps (`DictionaryCut`). With --on-worker 1, instead, the
// first judgement made on a worker as the executor makes it, and the longest the loop waited for
// its 10 ms timer meanwhile.
//
//   build/bench/press_gate_bench [--rounds R] [--presses P] [--locales /usr/share/locale] [--dictionaries 1]
//                                [--on-worker 1]

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "BenchFlags.h"
#include "TarvoBase/OnWorker.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"
#include "TarvoBase/Task.h"
#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Acts/ActDictionary.h"
#include "TarvoCore/Operator/Acts/ActPolicy.h"
#include "TarvoCore/Operator/Acts/ActTarget.h"
#include "TarvoCore/Operator/Acts/ActWordTable.h"
#include "TarvoCore/Operator/Acts/DictionaryCut.h"
#include "TarvoCore/Operator/Acts/HunspellStemmer.h"
#include "TarvoCore/Operator/Acts/TranslatedOriginals.h"
#include "TarvoCore/Operator/Values/OperatorStepRequest.h"

namespace {

using namespace tarvo;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kibibyte = 1024;
constexpr std::size_t shortTitle = 200;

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

// The piece repeated to `characters` characters.
std::string ofCharacters(const std::string& piece, std::size_t characters) {
    std::u32string text;
    const std::u32string letters = Text::scalars(piece);
    while (text.size() < characters) text += letters;
    text.resize(characters);
    return Text::fromScalars(text);
}

double judgedMilliseconds(const std::string& title, const TranslatedOriginals& translations) {
    const OperatorStepRequest press(OperatorStepRequest::PressElement{"Mail", "1.2"});
    const ActTarget button{"AXButton", std::nullopt, title, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true};
    const auto start = Clock::now();
    const bool held = ActPolicy::hold(press, button, std::nullopt, translations).has_value();
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (held) {
        std::cerr << "the title holds, so it was not read whole: " << title.substr(0, 80) << "\n";
        std::exit(1);
    }
    return took;
}

double medianMilliseconds(int rounds, const std::string& title, const TranslatedOriginals& translations) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) times.push_back(judgedMilliseconds(title, translations));
    std::ranges::sort(times);
    return times[times.size() / 2];
}

// The process's resident memory, in KiB.
long residentKibibytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    }
    return 0;
}

// The entries of a language's Hunspell dictionary that its cut keeps, and all of them.
std::string keptEntries(const ActWordTable& table, std::string_view dictionary, std::string_view intoScript) {
    const std::string path = std::string(HunspellStemmer::dictionaryFolder) + std::string(dictionary);
    const std::optional<DictionaryCut::Cut> cut = DictionaryCut(table, intoScript).of(path + ".aff", path + ".dic");
    return cut ? fmt::format("{} of {}", cut->kept, cut->entries) : "none";
}

// Each language's own dictionary, read before anything else, and the Hunspell stemmers of the
// languages Snowball has none for.
void readEachDictionary() {
    fmt::print("| dictionary | read in | resident memory | entries kept |\n|---|---|---|---|\n");
    const long before = residentKibibytes();
    for (const ActWordTable& table : ActWordTable::all()) {
        if (table.dictionary.kind == ActWordTable::Dictionary::Kind::none) continue;
        const long held = residentKibibytes();
        const auto start = Clock::now();
        ActDictionary::of(table);
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const bool cut = table.dictionary.kind == ActWordTable::Dictionary::Kind::hunspell && DictionaryCut::keepsTheBeginning(table);
        fmt::print("| {} ({}) | {:.0f} ms | {:.1f} MiB | {} |\n", table.language, table.dictionary.name, took,
                   static_cast<double>(residentKibibytes() - held) / 1024,
                   cut ? keptEntries(table, table.dictionary.name, table.dictionary.intoScript) : "whole");
    }
    std::vector<std::unique_ptr<HunspellStemmer>> stemmers;
    for (const ActWordTable& table : ActWordTable::all()) {
        if (table.morphology != ActWordTable::Morphology::hunspell) continue;
        const long held = residentKibibytes();
        const auto start = Clock::now();
        stemmers.push_back(std::make_unique<HunspellStemmer>(table.stemmer, DictionaryCut(table, {})));
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        fmt::print("| {} stemmer ({}) | {:.0f} ms | {:.1f} MiB | {} |\n", table.language, table.stemmer, took,
                   static_cast<double>(residentKibibytes() - held) / 1024, keptEntries(table, table.stemmer, {}));
    }
    fmt::print("| all | | {:.1f} MiB |\n", static_cast<double>(residentKibibytes() - before) / 1024);
}

// The first judgement of all, with the desktop's translations, made as the executor makes it: on
// the loop's worker pool while the loop runs a timer every 10 ms, as it would the tick and other
// requests. How long the judgement took, and the longest the loop went without a tick meanwhile.
Task<void> judgeOnAWorker(RunLoop& loop, const TranslatedOriginals& translations, bool& done) {
    const std::string title = "Otw\u00F3rz ustawienia \u4ECA\u65E5\u306F Window \uC815\uBCF4";
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    const Timer tick = loop.scheduleRepeating(std::chrono::milliseconds(10), [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
    });
    auto judging = [&] { return judgedMilliseconds(title, translations); };
    const double took = co_await onWorker(judging);
    fmt::print("first judgement on a worker, with the desktop's translations: {:.0f} ms; the loop's longest wait "
               "for a tick meanwhile: {:.1f} ms\n",
               took, std::chrono::duration<double, std::milli>(longest).count());
    done = true;
}

} // namespace

int main(int argc, char** argv) {
    const bench::BenchFlags flags(argc, argv,
                                  "press_gate_bench [--rounds R] [--presses P] [--locales FOLDER] [--dictionaries 1] "
                                  "[--on-worker 1]",
                                  {{"--rounds", "5"}, {"--presses", "2000"}, {"--locales", "/usr/share/locale"},
                                   {"--dictionaries", "0"}, {"--on-worker", "0"}});
    const int rounds = flags.count("--rounds", 1);
    const int presses = flags.count("--presses", 1);
    if (flags.count("--dictionaries", 0) != 0) {
        readEachDictionary();
        return 0;
    }
    if (flags.count("--on-worker", 0) != 0) {
        RunLoop loop;
        const TranslatedOriginals translations({flags.text("--locales")});
        bool done = false;
        spawn(judgeOnAWorker(loop, translations, done));
        while (!done && loop.runOnce()) {
        }
        return 0;
    }
    const std::vector<Kind> kinds{
        {"English words", "Sender opens the settings of the next window "},
        {"words run together", "SenderOpensTheSettingsOfTheNextWindow "},
        {"single letters", "a b c x y z "},
        {"Cyrillic words", "\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440 "},
        {"Japanese", "\u4ECA\u65E5\u306F\u826F\u3044\u5929\u6C17\u3067\u3059\u306D\u3002"},
        {"Latin letters with strokes", "\u0110ata \uA792lear \u0246xtra "},
        {"French words", "Ouvrir les options du prochain onglet "},
        {"Polish words", "Otw\u00F3rz ustawienia nast\u0119pnego okna "},
    };
    const std::string firstTitle = "Otw\u00F3rz ustawienia \u4ECA\u65E5\u306F Window \uC815\uBCF4";
    const auto firstJudgement = [&](std::string_view what, const TranslatedOriginals& translations) {
        const long before = residentKibibytes();
        const double took = judgedMilliseconds(firstTitle, translations);
        const long after = residentKibibytes();
        fmt::print("{}: {:.0f} ms, resident memory {:.1f} MiB more ({:.1f} MiB before, {:.1f} MiB after)\n", what,
                   took, static_cast<double>(after - before) / 1024, static_cast<double>(before) / 1024,
                   static_cast<double>(after) / 1024);
    };
    const TranslatedOriginals& alone = TranslatedOriginals::none();
    const TranslatedOriginals translations({flags.text("--locales")});
    firstJudgement("first judgement, tables, word lists, stemmers and dictionaries", alone);
    firstJudgement("first judgement with the desktop's translations besides", translations);
    fmt::print("\n| title | 200 characters, first press | 200 characters, tables alone | 200 characters | 256 KiB | "
               "1 MiB | 1 MiB / 256 KiB |\n|---|---|---|---|---|---|---|\n");
    for (const Kind& kind : kinds) {
        const std::string title = ofCharacters(kind.piece, shortTitle);
        const double firstPress = judgedMilliseconds(title, translations);
        const double pressAlone = medianMilliseconds(presses, title, alone);
        const double press = medianMilliseconds(presses, title, translations);
        const double quarter = medianMilliseconds(rounds, repeated(kind.piece, 256 * kibibyte), translations);
        const double whole = medianMilliseconds(rounds, repeated(kind.piece, 1024 * kibibyte), translations);
        fmt::print("| {} | {:.1f} µs | {:.1f} µs | {:.1f} µs | {:.0f} ms | {:.0f} ms | {:.1f} |\n", kind.what,
                   firstPress * 1000, pressAlone * 1000,
                   press * 1000, quarter, whole, whole / quarter);
    }
    fmt::print("\nresident memory after every kind: {:.1f} MiB\n", static_cast<double>(residentKibibytes()) / 1024);
    for (const ActWordTable& table : ActWordTable::all()) ActDictionary::of(table);
    fmt::print("resident memory after every language's dictionary besides: {:.1f} MiB\n", static_cast<double>(residentKibibytes()) / 1024);
    return 0;
}
