// Parses one frame of small objects with the program's parser and with nlohmann's plain parse of
// the same bytes, in one run, each the median of R rounds, with the most memory each held while
// it parsed; and one object of --one-object members (objects keep their members in order, so the
// plain parse looks each name up in a list: quadratic, and the program's parse stays linear only
// by its index of names). `--before N` also times the callback parse the program used before, on
// N objects (it is quadratic: keep N small). Exits 1 when a goal is missed.
//
//   build/bench/json_parse_bench [--objects N] [--rounds R] [--one-object N] [--before N]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "AllocationCount.h"
#include "BenchFlags.h"
#include "TarvoBase/JsonReader.h"

namespace {

using namespace tarvo;
using Clock = std::chrono::steady_clock;

// [{"id":0},{"id":1},...]: about 14 bytes an object.
std::string frameOfObjects(int objects) {
    std::string text = "[";
    for (int at = 0; at < objects; ++at) text += fmt::format("{}{{\"id\":{}}}", at == 0 ? "" : ",", at);
    return text + "]";
}

// {"m0":0,"m1":1,...}
std::string objectOfMembers(int members) {
    std::string text = "{";
    for (int at = 0; at < members; ++at) text += fmt::format("{}\"m{}\":{}", at == 0 ? "" : ",", at, at);
    return text + "}";
}

struct Measure {
    double milliseconds;
    double peakMiB;
};

Measure median(int rounds, const std::function<std::size_t()>& parse) {
    std::vector<double> times;
    std::int64_t peak = 0;
    for (int round = 0; round < rounds; ++round) {
        bench::peakBytes = bench::liveBytes.load();
        const std::int64_t before = bench::liveBytes.load();
        const auto start = Clock::now();
        if (parse() == 0) {
            std::cerr << "the parse read nothing\n";
            std::exit(1);
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        peak = std::max(peak, bench::peakBytes.load() - before);
    }
    std::ranges::sort(times);
    return {times[times.size() / 2], static_cast<double>(peak) / (1024.0 * 1024.0)};
}

std::size_t programParse(const std::string& text) {
    const std::optional<Json> parsed = JsonReader::parse(text);
    return parsed ? parsed->size() : 0;
}

std::size_t plainParse(const std::string& text) { return Json::parse(text).size(); }

// The parse as it was: nlohmann's callback parser watching the depth.
std::size_t callbackParse(const std::string& text) {
    const Json::parser_callback_t watchDepth = [](int depth, Json::parse_event_t, Json&) { return depth <= 256; };
    return Json::parse(text, watchDepth, false).size();
}

const char* verdict(bool met) { return met ? "met" : "missed"; }

// Whether the program's parse took at most twice the plain parse.
bool compare(const std::string& what, const std::string& text, int rounds) {
    const Measure program = median(rounds, [&] { return programParse(text); });
    const Measure plain = median(rounds, [&] { return plainParse(text); });
    fmt::print("{} ({:.1f} MB):\n", what, static_cast<double>(text.size()) / 1e6);
    fmt::print("  program's parse   {:9.1f} ms  peak {:7.1f} MiB ({:.1f}x the text)\n", program.milliseconds,
               program.peakMiB, program.peakMiB * 1024 * 1024 / static_cast<double>(text.size()));
    fmt::print("  nlohmann's plain  {:9.1f} ms  peak {:7.1f} MiB ({:.1f}x the text)\n", plain.milliseconds,
               plain.peakMiB, plain.peakMiB * 1024 * 1024 / static_cast<double>(text.size()));
    const double ratio = program.milliseconds / plain.milliseconds;
    fmt::print("  ratio             {:9.2f}x (goal: at most 2x, {})\n", ratio, verdict(ratio <= 2));
    return ratio <= 2;
}

// Without the index each member's name is looked up in a list, as the plain parse does, and the
// program's parse comes within a few times the plain one; with it, it is a small fraction.
bool compareWide(int members, int rounds) {
    const std::string text = objectOfMembers(members);
    const Measure program = median(rounds, [&] { return programParse(text); });
    const Measure plain = median(1, [&] { return plainParse(text); });
    const double ratio = program.milliseconds / plain.milliseconds;
    fmt::print("one object of {} members: program's parse {:.1f} ms, nlohmann's plain {:.1f} ms, ratio {:.3f}x "
               "(goal: at most 0.1x, {})\n",
               members, program.milliseconds, plain.milliseconds, ratio, verdict(ratio <= 0.1));
    return ratio <= 0.1;
}

} // namespace

int main(int argc, char** argv) {
    const bench::BenchFlags flags(argc, argv, "json_parse_bench [--objects N] [--rounds R] [--one-object N] [--before N]",
                                  {{"--objects", "900000"}, {"--rounds", "5"}, {"--before", "0"}, {"--one-object", "20000"}});
    const int rounds = flags.count("--rounds", 1);
    bool met = compare(fmt::format("{} small objects in one array", flags.count("--objects", 1)),
                       frameOfObjects(flags.count("--objects", 1)), rounds);
    if (const int members = flags.count("--one-object"); members > 0) met = compareWide(members, rounds) && met;
    if (const int objects = flags.count("--before"); objects > 0) {
        const std::string text = frameOfObjects(objects);
        const Measure before = median(1, [&] { return callbackParse(text); });
        const Measure now = median(1, [&] { return programParse(text); });
        fmt::print("{} objects: callback parse (before) {:.1f} ms, peak {:.1f} MiB; program's parse {:.1f} ms\n",
                   objects, before.milliseconds, before.peakMiB, now.milliseconds);
    }
    return met ? 0 : 1;
}
