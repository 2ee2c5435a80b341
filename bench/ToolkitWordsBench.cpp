// The share of the desktop toolkit's own translated words that the press gate holds: every
// translation in the toolkit's message catalogues (gtk30, gtk40, glib20, gtk30-properties left out
// since no button shows a property's name) of each language the gate has a table for, judged as a
// button's title, with the mnemonic's underscore taken out as the accessibility bus gives a name.
// One line per language: the strings read, the strings held, the share held.
//
//   build/bench/toolkit_words_bench [--locales /usr/share/locale] [--show N]
//
// With --show N, the first N strings held of each language are printed under its line.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "BenchFlags.h"
#include "TarvoCore/Operator/Acts/ActPolicy.h"
#include "TarvoCore/Operator/Acts/ActTarget.h"
#include "TarvoCore/Operator/Values/OperatorStepRequest.h"

namespace {

using namespace tarvo;

// The toolkit's catalogues of words a dialog or a button shows.
constexpr std::string_view catalogues[] = {"gtk30", "gtk40", "glib20"};

// A locale folder and the language of the gate's tables it is written in.
struct Locale {
    const char* folder;
    const char* language;
};
constexpr Locale locales[] = {
    {"de", "German"},      {"fr", "French"},      {"es", "Spanish"},      {"it", "Italian"},
    {"pt", "Portuguese"},  {"pt_BR", "Portuguese (Brazil)"}, {"nl", "Dutch"}, {"pl", "Polish"},
    {"ru", "Russian"},     {"tr", "Turkish"},     {"da", "Danish"},       {"sv", "Swedish"},
    {"nb", "Norwegian"},   {"fi", "Finnish"},     {"hu", "Hungarian"},    {"ro", "Romanian"},
    {"ca", "Catalan"},     {"eu", "Basque"},      {"ga", "Irish"},        {"lt", "Lithuanian"},
    {"id", "Indonesian"},  {"sr", "Serbian"},     {"el", "Greek"},        {"hy", "Armenian"},
    {"ar", "Arabic"},      {"hi", "Hindi"},       {"ne", "Nepali"},       {"ta", "Tamil"},
    {"yi", "Yiddish"},     {"ja", "Japanese"},    {"zh_CN", "Chinese (Simplified)"},
    {"zh_TW", "Chinese (Traditional)"}, {"ko", "Korean"},
};

std::uint32_t wordAt(const std::string& file, std::size_t at, bool swapped) {
    std::uint32_t word = 0;
    if (at + 4 > file.size()) return 0;
    std::memcpy(&word, file.data() + at, 4);
    return swapped ? __builtin_bswap32(word) : word;
}

// The translations of a GNU message catalogue, each plural form on its own.
std::vector<std::string> translations(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    if (file.size() < 28) return out;
    const bool swapped = wordAt(file, 0, false) != 0x950412de;
    const std::uint32_t count = wordAt(file, 8, swapped);
    const std::uint32_t table = wordAt(file, 16, swapped);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t length = wordAt(file, table + 8 * i, swapped);
        const std::uint32_t offset = wordAt(file, table + 8 * i + 4, swapped);
        if (length == 0 || offset + length > file.size()) continue;
        std::string_view forms(file.data() + offset, length);
        // The header is the translation of the empty message: no words of the toolkit.
        if (forms.starts_with("Project-Id-Version") || forms.find("Content-Type:") != std::string_view::npos) continue;
        while (!forms.empty()) {
            const auto end = forms.find('\0');
            out.emplace_back(forms.substr(0, end));
            if (end == std::string_view::npos) break;
            forms.remove_prefix(end + 1);
        }
    }
    return out;
}

// The name as the accessibility bus gives it: the mnemonic's underscore gone ("_Aceptar").
std::string withoutMnemonic(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '_' && at + 1 < text.size() && text[at + 1] != '_') continue;
        out.push_back(text[at]);
    }
    return out;
}

bool held(const std::string& title) {
    const OperatorStepRequest press(OperatorStepRequest::PressElement{"Files", "1.2"});
    const ActTarget button{"AXButton", std::nullopt, title, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true};
    return ActPolicy::hold(press, button, std::nullopt).has_value();
}

} // namespace

int main(int argc, char** argv) {
    const bench::BenchFlags flags(argc, argv, "toolkit_words_bench [--locales FOLDER] [--show N]",
                                  {{"--locales", "/usr/share/locale"}, {"--show", "0"}});
    const std::filesystem::path folder = flags.text("--locales");
    const int show = flags.count("--show", 0);
    fmt::print("| language | locale | strings | held | share held |\n|---|---|---|---|---|\n");
    for (const Locale& locale : locales) {
        std::vector<std::string> words;
        for (const std::string_view catalogue : catalogues) {
            const auto path = folder / locale.folder / "LC_MESSAGES" / (std::string(catalogue) + ".mo");
            if (!std::filesystem::exists(path)) continue;
            for (std::string& text : translations(path)) words.push_back(withoutMnemonic(text));
        }
        if (words.empty()) continue;
        std::vector<std::string> holding;
        for (const std::string& text : words) {
            if (held(text)) holding.push_back(text);
        }
        fmt::print("| {} | {} | {} | {} | {:.1f} % |\n", locale.language, locale.folder, words.size(), holding.size(),
                   100.0 * static_cast<double>(holding.size()) / static_cast<double>(words.size()));
        for (int i = 0; i < show && i < static_cast<int>(holding.size()); ++i) {
            std::cerr << "  " << locale.folder << ": " << holding[static_cast<std::size_t>(i)].substr(0, 100) << "\n";
        }
    }
    return 0;
}
