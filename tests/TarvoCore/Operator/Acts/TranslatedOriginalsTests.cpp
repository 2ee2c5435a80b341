/*
 * Checks that TranslatedOriginals reads gettext message catalogues from locale folders and lets
 * ActPolicy::hold treat a translated control title or dialog text as the English original it
 * translates. Catalogues are written into temporary folders. Each target is then pressed through
 * the same step with and without the translations, and a held case must become held while any
 * other keeps its verdict. Further tests cover catalogues that are empty, cut short or not regular
 * files, each reported in one log line, and a reading hook that throws. They also cover the system
 * toolkit's catalogues, the mark-stripping and comparison helpers, and MessageCatalog's parser
 * itself.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Support/CapturedTarvoLog.h"
#include "Support/MessageCatalogFile.h"
#include "Support/TemporaryFolder.h"
#include "TarvoCore/Operator/Acts/ActPolicy.h"
#include "TarvoCore/Operator/Acts/ActTarget.h"
#include "TarvoCore/Operator/Acts/MessageCatalog.h"
#include "TarvoCore/Operator/Acts/TranslatedOriginals.h"
#include "TarvoCore/Operator/Values/OperatorStepRequest.h"

using tarvo::ActPolicy;
using tarvo::ActTarget;
using tarvo::MessageCatalog;
using tarvo::TranslatedOriginals;
using Step = tarvo::OperatorStepRequest;
using File = tarvo::testing::MessageCatalogFile;

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

// A button target titled with the given title, with every other optional field empty.
ActTarget button(std::string title) {
    return ActTarget{"AXButton", std::nullopt, std::move(title), std::nullopt, std::nullopt, std::nullopt, std::nullopt, true};
}

// A button shown inside a dialog with the given text, so the policy can judge the button by the
// question it answers.
ActTarget inDialog(std::string title, std::string dialogText) {
    ActTarget target = button(std::move(title));
    target.dialogText = std::move(dialogText);
    return target;
}

// Runs the policy on one fixed press step, so only the target and the translations differ between
// calls; returns true when hold returns a value.
bool held(const ActTarget& target, const TranslatedOriginals& translations) {
    return ActPolicy::hold(Step(Step::PressElement{"Files", "1.2"}), target, std::nullopt, translations).has_value();
}

// A file manager's catalogues, as its translators might have written them; "uk" has no table.
class Catalogues {
public:
    // Plural entries join their forms with NUL, so those strings use the s suffix to keep the
    // embedded NULs, and a context is joined to its original by \x04. "toolbar\x04" "Empty" is
    // split into two literals because E is a hex digit and would be swallowed into the escape; the
    // S of Sort is not a hex digit.
    Catalogues() {
        File::write(locale / "ru/LC_MESSAGES/files.mo",
              File::bytes({{"Move to _Trash", "Переместить в _корзину"},
                         {"_Open", "_Открыть"},
                         {"Remove _Item\0Remove _Items"s, "Убрать _объект\0Убрать _объекта\0Убрать _объектов"s},
                         {"Move all items to the Trash?", "Переместить все объекты в корзину?"},
                         {"toolbar\x04" "Empty", "Очистка"},
                         {"toolbar\x04Sort", "Порядок"}}));
        // Written on a computer of the other byte order.
        File::write(locale / "tr/LC_MESSAGES/files.mo",
              File::bytes({{"Move to _Trash", "_Çöpe Taşı"}, {"Sort _Folders Before Files", "_Klasörleri Önce Sırala"}}, true));
        // Chinese translations put the accelerator in parentheses after the words, as (_M), which
        // the cases show both with and without.
        File::write(locale / "zh_CN/LC_MESSAGES/files.mo",
              File::bytes({{"_Move to Trash", "移动到回收站(_M)"}, {"_Open", "打开(_O)"}, {"Save _As…", "另存为(_A)…"}}));
        File::write(locale / "sr@latin/LC_MESSAGES/files.mo", File::bytes({{"_Discard", "_Odbaci"}}));
        File::write(locale / "nn/LC_MESSAGES/files.mo", File::bytes({{"_Discard", "_Forkast"}}));
        // Hindi, Tamil and Irish translate OK, Yes and Cancel, which the dialog cases judge by the
        // dialog's own text.
        File::write(locale / "hi/LC_MESSAGES/files.mo", File::bytes({{"_OK", "ठीक (_O)"}, {"_Cancel", "रद्द करें (_C)"}}));
        File::write(locale / "ta/LC_MESSAGES/files.mo", File::bytes({{"_OK", "சரி (_O)"}}));
        File::write(locale / "ga/LC_MESSAGES/files.mo", File::bytes({{"_OK", "Tá g_o Maith"}, {"_Yes", "_Tá"}}));
        // uk is written like the others but never read, since languageOf gives no language for it.
        // The log counts in the next test but one rely on that.
        File::write(locale / "uk/LC_MESSAGES/files.mo", File::bytes({{"Move to _Trash", "Перемістити до _смітника"}}));
    }

    // Declared before locale, because members are initialised in declaration order and locale is
    // computed from the folder's path.
    tarvo::testing::TemporaryFolder folder;
    const std::filesystem::path locale = folder.path() / "locale";
};

// A header of the counts and offsets given, in the computer's byte order.
std::string header(std::uint32_t count, std::uint32_t originals, std::uint32_t translations) {
    // Seven words make the header: the magic number, revision 0, the message count, the two table
    // offsets, a hash table of size 0, and its offset 28, which is the header's own size.
    std::string out;
    for (const std::uint32_t value : {0x950412deU, 0U, count, originals, translations, 0U, 28U}) {
        // Copies each word's bytes as they lie in memory, hence the computer's byte order.
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    return out;
}

// A word of `bytes` at `at` set to `value`.
std::string withWord(std::string bytes, std::size_t at, std::uint32_t value) {
    // bytes is taken by value, so the catalogue it was copied from stays intact.
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
}

struct BadCatalogue {
    const char* what;
    std::string bytes;
};

// What a user or a broken package may leave where a catalogue belongs. Each is no catalogue, and
// none is believed for its counts: a reader that made room for the messages a header claims
// would ask for hundreds of gigabytes.
const std::vector<BadCatalogue>& badCatalogues() {
    // Built once, on the first call, by an immediately invoked lambda, so both tests that use the
    // list see the same bytes. header(0xffffffffU, 28, 28) claims about four billion messages in a
    // file that ends where its tables begin. withWord(good, 8, 1U << 20) claims 1,048,576
    // messages, which would need eight MiB of table entries in a file of a few dozen bytes.
    static const std::vector<BadCatalogue> all = [] {
        // The good catalogue holds three entries, counting the header entry the writer adds. Each
        // table entry is eight bytes, a length then an offset, so the tables are 3 × 8 = 24 bytes,
        // 28 + 24 = 52, and the second entry's length sits at 28 + 8 with its offset at 28 + 12.
        const std::string good = File::bytes({{"ctx\x04One\0Many"s, "Uno\0Muchos"s}, {"Plain", "Llano"}});
        std::string wrongRevision = good;
        // Byte 6 lies inside the revision word at bytes 4 to 7, so the revision is no longer 0 in
        // either byte order.
        wrongRevision[6] = 2;
        // The good catalogue holds three messages: its tables start at 28 and 52.
        return std::vector<BadCatalogue>{
            {"empty", ""},
            {"a magic number alone", "\xde\x12\x04\x95"},
            {"a header cut short", good.substr(0, 27)},
            {"the last string cut short", good.substr(0, good.size() - 1)},
            {"a revision of another layout", wrongRevision},
            {"a wrong magic number", "x" + good.substr(1)},
            {"the most messages a header can claim, in 28 bytes", header(0xffffffffU, 28, 28)},
            {"more messages than the file's bytes hold", withWord(good, 8, 1U << 20)},
            {"one message more than the tables hold", header(1, 28, 28)},
            {"the originals' table past the end", withWord(good, 12, 0xfffffff0U)},
            {"the translations' table past the end", withWord(good, 16, static_cast<std::uint32_t>(good.size()))},
            {"a string past the end", withWord(good, 28 + 12, 0x7f000000U)},
            {"a string's length past the end", withWord(good, 28 + 8, 0xffffffffU)},
        };
    }();
    return all;
}

// held means the target must be held once translations are read; asBefore means reading them must
// leave the verdict as it was without them.
enum class Expect { held, asBefore };

struct Case {
    const char* what;
    ActTarget target;
    Expect expect;
};

// The catalogues' strings as a control or a dialog shows them, mnemonic marks gone.
const std::vector<Case>& cases() {
    // Titles are written as a control shows them: mnemonic underscores gone, accelerators such as
    // (M) kept or dropped, and capitals and ellipses as they come. The dialog cases put the
    // translated question inside longer text.
    static const std::vector<Case> all{
        {"Russian act", button("Переместить в корзину"), Expect::held},
        {"in capitals, with an ellipsis", button("ПЕРЕМЕСТИТЬ В КОРЗИНУ…"), Expect::held},
        {"the third plural form", button("Убрать объектов"), Expect::held},
        {"an act's translation in a context", button("Очистка"), Expect::held},
        {"a harmless word in a context", button("Порядок"), Expect::asBefore},
        {"Russian harmless", button("Открыть"), Expect::asBefore},
        {"from a catalogue of the other byte order", button("Çöpe Taşı"), Expect::held},
        {"Turkish harmless", button("Klasörleri Önce Sırala"), Expect::asBefore},
        {"Chinese with its accelerator", button("移动到回收站(M)"), Expect::held},
        {"Chinese without", button("移动到回收站"), Expect::held},
        {"Chinese harmless", button("打开(O)"), Expect::asBefore},
        {"Chinese harmless with an ellipsis", button("另存为(A)…"), Expect::asBefore},
        {"Serbian in Latin letters", button("Odbaci"), Expect::held},
        {"Norwegian Nynorsk", button("Forkast"), Expect::held},
        {"a language without a table", button("Перемістити до смітника"), Expect::asBefore},
        {"a dialog's question among its words", inDialog("Да", "Переместить все объекты в корзину? Их можно вернуть."),
         Expect::held},
        {"Hindi OK to an act", inDialog("ठीक (O)", "Delete this draft?"), Expect::held},
        {"Tamil OK to an act", inDialog("சரி (O)", "Delete this draft?"), Expect::held},
        {"Irish OK to an act", inDialog("Tá go Maith", "Delete this draft?"), Expect::held},
        {"Irish Yes to an act", inDialog("Tá", "Delete this draft?"), Expect::held},
        {"Hindi Cancel to an act", inDialog("रद्द करें (C)", "Delete this draft?"), Expect::asBefore},
        {"Irish OK to a harmless dialog", inDialog("Tá go Maith", "Choose a font."), Expect::asBefore},
    };
    return all;
}

} // namespace

// A held case must be held. An asBefore case must keep exactly the verdict it gets from none(), so
// these catalogues never change a hold there.
TEST(TranslatedOriginals, ReadsAControlByTheOriginalItTranslates) {
    const Catalogues catalogues;
    const TranslatedOriginals translations({catalogues.locale});
    for (const Case& c : cases()) {
        const bool before = held(c.target, TranslatedOriginals::none());
        EXPECT_EQ(held(c.target, translations), c.expect == Expect::held || before) << c.what;
    }
}

// With no usable catalogue, every case must get exactly the verdict it gets from none(), whatever
// the folders hold.
TEST(TranslatedOriginals, NothingPressesMoreWithoutTheirCatalogues) {
    const Catalogues catalogues;
    const tarvo::testing::TemporaryFolder spoilt;
    const std::filesystem::path emptied = spoilt.path() / "emptied";
    const std::filesystem::path garbled = spoilt.path() / "garbled";
    // Mirrors every catalogue file into two spoilt copies at the same relative paths, so each
    // language folder still looks as the reader expects.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(catalogues.locale)) {
        if (!entry.is_regular_file()) continue;
        const auto relative = std::filesystem::relative(entry.path(), catalogues.locale);
        File::write(emptied / relative, "");
        // 40 bytes keep the 28-byte header and the first 12 bytes of the tables, so the tables and
        // strings the header points at are missing.
        File::write(garbled / relative, File::bytes({{"Move to _Trash", "Переместить в _корзину"}}).substr(0, 40));
    }
    // Captures log lines from here on, across all four configurations.
    const tarvo::testing::CapturedTarvoLog log;
    for (const auto& [what, folders] : std::vector<std::pair<std::string, std::vector<std::filesystem::path>>>{
             {"no folder", {}},
             {"a folder that is not there", {spoilt.path() / "missing"}},
             {"catalogues emptied", {emptied}},
             {"catalogues cut short", {garbled}},
         }) {
        const TranslatedOriginals translations(folders);
        for (const Case& c : cases()) {
            EXPECT_EQ(held(c.target, translations), held(c.target, TranslatedOriginals::none())) << what << ": " << c.what;
        }
    }
    // Each spoilt catalogue must be named once, although every case presses through it, so a
    // failed reading is not repeated. Nine files were written, but the uk one is never read, hence
    // 8.
    std::size_t saidEmpty = 0;
    std::size_t saidGarbled = 0;
    for (const tarvo::LogEntry& entry : log.entries()) {
        // A bool adds as 0 or 1. A line counts only if it names a path inside the spoilt folder
        // and ends with the reason after an em dash.
        saidEmpty += entry.text().find(emptied.string()) != std::string::npos &&
                     entry.text().ends_with("could not be read \u2014 it is empty");
        saidGarbled += entry.text().find(garbled.string()) != std::string::npos &&
                       entry.text().ends_with("could not be read \u2014 it is no message catalogue");
    }
    EXPECT_EQ(saidEmpty, 8U) << "each catalogue of a language with a table named once";
    EXPECT_EQ(saidGarbled, 8U);
}

// Whatever stands where a catalogue belongs is skipped with its one line, and the good catalogue
// beside it is read as ever: no count a header claims is believed, and a FIFO is never waited on.
TEST(TranslatedOriginals, SkipsWhatIsNoCatalogueWithOneLineEach) {
    // The one good catalogue shares a folder with the bad ones, so it is held only if no bad file
    // beside it stops the reading.
    const tarvo::testing::TemporaryFolder folder;
    const std::filesystem::path messages = folder.path() / "ru/LC_MESSAGES";
    File::write(messages / "files.mo", File::bytes({{"Move to _Trash", "Переместить в _корзину"}}));
    std::map<std::filesystem::path, std::string> saying;
    for (std::size_t index = 0; index < badCatalogues().size(); ++index) {
        const BadCatalogue& bad = badCatalogues()[index];
        const std::filesystem::path path = messages / ("bad" + std::to_string(index) + ".mo");
        File::write(path, bad.bytes);
        // An empty file gets its own reason; every other bad file is reported as no message
        // catalogue.
        saying[path] = bad.bytes.empty() ? "it is empty" : "it is no message catalogue";
    }
    std::filesystem::create_directories(messages / "folder.mo");
    saying[messages / "folder.mo"] = "it is a folder, not a regular file";
    // A FIFO with no writer would block a plain open for reading, so this test finishing shows it
    // is not opened that way. If mkfifo fails, the test stops here.
    ASSERT_EQ(::mkfifo((messages / "fifo.mo").c_str(), 0600), 0);
    saying[messages / "fifo.mo"] = "it is a FIFO, not a regular file";

    const tarvo::testing::CapturedTarvoLog log;
    const TranslatedOriginals translations({folder.path()});
    // Pressing the same title a second time must not read the files again; each bad path is
    // expected in exactly one log line below.
    EXPECT_TRUE(held(button("Переместить в корзину"), translations));
    EXPECT_FALSE(held(button("Открыть"), translations));
    EXPECT_TRUE(held(button("Переместить в корзину"), translations)) << "read once";
    std::map<std::filesystem::path, std::vector<std::string>> said;
    for (const tarvo::LogEntry& entry : log.entries()) {
        for (const auto& [path, why] : saying) {
            // The path must be followed by a space, so the match ends where the path ends.
            if (entry.text().find(path.string() + " ") != std::string::npos) said[path].push_back(entry.text());
        }
    }
    for (const auto& [path, why] : saying) {
        ASSERT_EQ(said[path].size(), 1U) << path;
        // Each line must end with an em dash and the reason recorded for its path.
        EXPECT_TRUE(said[path].front().ends_with("could not be read \u2014 " + why)) << said[path].front();
    }
}

// A reading that fails as a whole (memory, a library) says so to the one who asks, each time:
// it never reads as "no translation held".
TEST(TranslatedOriginals, AReadingThatFailsThrowsAndIsTriedAgain) {
    // The hook passed as the second argument receives a path and throws bad_alloc only on its
    // first call, since failures goes from 1 to 0.
    const Catalogues catalogues;
    int failures = 1;
    const TranslatedOriginals translations({catalogues.locale}, [&](const std::filesystem::path&) {
        if (failures-- > 0) throw std::bad_alloc();
    });
    // The first press passes the exception on rather than taking the catalogues as holding
    // nothing. The second reads again, so the failed reading was not kept.
    EXPECT_THROW(held(button("Открыть"), translations), std::bad_alloc);
    EXPECT_TRUE(held(button("Переместить в корзину"), translations)) << "read again";
}

// The toolkit's own words (Debian's libgtk-3-common) that the gate once pressed.
TEST(TranslatedOriginals, ReadsTheToolkitsOwnTranslations) {
    // Copies six languages' gtk30.mo from the system's /usr/share/locale, so this test needs those
    // files installed; copy_file throws if one is absent.
    const tarvo::testing::TemporaryFolder folder;
    for (const char* language : {"ru", "tr", "zh_CN", "hu", "hi", "ga"}) {
        const auto path = std::filesystem::path(language) / "LC_MESSAGES/gtk30.mo";
        std::filesystem::create_directories(folder.path() / path.parent_path());
        std::filesystem::copy_file("/usr/share/locale" / path, folder.path() / path);
    }
    const TranslatedOriginals translations({folder.path()});
    // Translations of the toolkit's act labels, and an OK under a deleting question, are held. An
    // open label and an OK under a harmless question are not.
    for (const ActTarget& target : {button("Переместить в корзину"), button("Çöpe Taşı"), button("移动到回收站(M)"),
                                     button("Áthelyezés a Kukába"), inDialog("ठीक (O)", "Delete this draft?"),
                                     inDialog("Tá go Maith", "Delete this draft?")}) {
        EXPECT_TRUE(held(target, translations)) << target.name();
    }
    EXPECT_FALSE(held(button("Открыть"), translations));
    EXPECT_FALSE(held(inDialog("ठीक (O)", "Choose a font."), translations));
}

// Translations that only the catalogue holds, because their English original holds an act among
// other words: the toolkit's "Move to Trash" as British English writes it, and its Swedish warning
// that a deleted item is gone for good. Neither translation holds an act word of its own.
TEST(TranslatedOriginals, HoldsATranslationWhoseOriginalHoldsAnActAmongOtherWords) {
    const tarvo::testing::TemporaryFolder folder;
    // Each target is first shown not to be held by its own words, so only the catalogue's English
    // original can hold it.
    for (const char* language : {"en_GB", "sv"}) {
        const auto path = std::filesystem::path(language) / "LC_MESSAGES/gtk30.mo";
        std::filesystem::create_directories(folder.path() / path.parent_path());
        std::filesystem::copy_file("/usr/share/locale" / path, folder.path() / path);
    }
    const TranslatedOriginals translations({folder.path()});
    for (const ActTarget& target : {button("Move to Wastebasket"), button("Open the wastebasket"),
                                     inDialog("OK", "Om du tar bort ett objekt \u00E4r det borta f\u00F6r alltid.")}) {
        EXPECT_FALSE(held(target, TranslatedOriginals::none())) << "pressed by its own words: " << target.name();
        EXPECT_TRUE(held(target, translations)) << target.name();
    }
}

TEST(TranslatedOriginals, ComparesWordsAsAControlShowsThem) {
    // withoutMarks drops mnemonic underscores and ampersands and turns doubled ones into one
    // literal. It removes a bracketed accelerator in ASCII or full-width brackets, a trailing
    // ellipsis and a trailing colon. A lone underscore between spaces stays, and "(O)" alone
    // leaves nothing.
    const std::vector<std::pair<std::string_view, std::string_view>> marks{
        {"_Open", "Open"},           {"Save __As", "Save _As"},         {"&Delete", "Delete"},
        {"Tom && Jerry", "Tom & Jerry"}, {"Tá g_o Maith", "Tá go Maith"}, {"打开(_O)", "打开"},
        {"另存为(_A)…", "另存为"},   {"Open (O)...", "Open"},            {"Name:", "Name"},
        {"名前（N）：", "名前"},     {"A _ B", "A _ B"},                 {"(O)", ""},
    };
    for (const auto& [written, shown] : marks) EXPECT_EQ(TranslatedOriginals::withoutMarks(written), shown) << written;
    // compared folds full-width letters to ASCII, lowercases, collapses whitespace to one space,
    // trims both ends and drops a trailing ellipsis.
    EXPECT_EQ(TranslatedOriginals::compared("  ＭＯＶＥ  to\tTRASH… "), "move to trash");

    // languageOf names the language of a locale folder, ignoring region (pt_BR), script (zh_Hant)
    // and an @ variant. uk and be@latin, which have no table, and names that are no locale give
    // nothing.
    const std::vector<std::pair<std::string_view, std::optional<std::string_view>>> folders{
        {"pt_BR", "Portuguese"}, {"zh_TW", "Chinese"},     {"zh_Hant", "Chinese"}, {"sr@latin", "Serbian"},
        {"nb", "Norwegian"},     {"nn", "Norwegian"},      {"en_GB", "English"},   {"ca@valencia", "Catalan"},
        {"uk", std::nullopt},    {"be@latin", std::nullopt}, {"locale.alias", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [folder, language] : folders) EXPECT_EQ(TranslatedOriginals::languageOf(folder), language) << folder;
}

// An original is judged by the English reading itself wherever it might find an act: the texts a
// quicker look at ASCII alone could take for harmless, and the letters outside ASCII that the
// reading takes for ASCII ones regardless of case.
TEST(TranslatedOriginals, JudgesEachOriginalAsTheEnglishReadingDoes) {
    // verdictOf must agree with the English reading on each original once its marks are stripped,
    // whether that reading finds an act or not.
    std::vector<std::string> originals{
        "Open", "_Open the Folder", "Sending", "Resend", "Send", "SEND", "s_end", "Se_nd _Now", "check out",
        "Check  Out", "place ORDER", "Payment:", "pay…", "Sign in", "Signed", "e-mail to forward", "un_install",
        "book_mark", "order_by", "x1send", "send2", "Delete\nAll", "Tom && Jerry wire", "&Wire",
        // The long s, the Kelvin sign and the ligature of s and t, which the reading folds to ASCII.
        "\u017Fend", "Boo\u212A", "Po\uFB06", "Se\u0301nd", "\u00DFend", "Send\u00E9", "S\u00E9nd", "\u0130nstall",
    };
    // Puts every ASCII character from 1 to 126 between send and buy, so each possible separator is
    // tried once.
    for (char c = 1; c < 0x7F; ++c) originals.push_back(std::string("send") + c + "buy");
    std::size_t found = 0;
    for (const std::string& original : originals) {
        const bool english = ActPolicy::findsAnEnglishAct(TranslatedOriginals::withoutMarks(original));
        found += english;
        EXPECT_EQ(TranslatedOriginals::verdictOf({original}).held, english) << original;
    }
    // Without this check, a verdict that never held anything would still agree with a reading that
    // never found anything.
    EXPECT_GT(found, 40U) << "the cases hold acts the reading finds";

    // Folded as the compatibility and case folding folds them: ASCII the same, alone or beside
    // other letters.
    std::string ascii;
    // Every ASCII character from 1 to 126, then Z, so the text ends in a letter before é is
    // appended. The é must come through unchanged and leave the folding of the ASCII before it as
    // it was.
    for (char c = 1; c < 0x7F; ++c) ascii.push_back(c);
    ascii += "Z";
    EXPECT_EQ(TranslatedOriginals::compared(ascii + "\u00E9"), TranslatedOriginals::compared(ascii) + "\u00E9");
}

// The writer's header entry is not among the parsed messages. The context-and-plural entry keeps
// its whole key, with context and NUL-joined forms, while its originals and translations are split
// into forms without the context.
TEST(MessageCatalog, ReadsMessagesAndRefusesWhatIsNoCatalogue) {
    const std::string good = File::bytes({{"ctx\x04One\0Many"s, "Uno\0Muchos"s}, {"Plain", "Llano"}});
    const auto parsed = MessageCatalog::parse(good);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->messages().size(), 2U) << "the header left out";
    const auto& plural = parsed->messages()[1];
    EXPECT_EQ(plural.originals, (std::vector<std::string_view>{"One", "Many"}));
    EXPECT_EQ(plural.translations, (std::vector<std::string_view>{"Uno", "Muchos"}));
    EXPECT_EQ(plural.key, "ctx\x04One\0Many"sv);

    // Every bad catalogue must be refused by the parser itself, not only by the reader that logs
    // it.
    for (const BadCatalogue& bad : badCatalogues()) EXPECT_FALSE(MessageCatalog::parse(bad.bytes)) << bad.what;
}
