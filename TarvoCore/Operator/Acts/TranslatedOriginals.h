#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// The desktop's own translations read back to their English originals. The message catalogues the
// toolkit and every application install (each "<locale folder>/<language>/LC_MESSAGES/*.mo") say
// what a control of theirs shows in each language; a control's words that are the translation of
// an original the English reading holds ("Переместить в корзину" of "Move to _Trash") are held
// whatever the tables of that language know, and the translation of an answer ("OK", "_Yes")
// answers a dialog as the answer does. Only the catalogues of the languages the gate has a table
// for are read, the first time a text is judged (on a worker: see `OperatorExecutor`), and only
// what a translation says is kept: a hash of it as compared, for the originals held and for the
// answers. A catalogue that cannot be read (no catalogue, one cut short or whose tables reach past
// its end, a folder or a FIFO in its place) is said in the log and adds nothing; no catalogue ever
// lets a control go that the other readings hold, as these only add holds. A reading that fails
// as a whole throws from `holds` and `confirms`, and is tried again the next time.
class TranslatedOriginals {
public:
    // Called with each catalogue's path before it is read, on the thread that reads it: a test
    // makes the reading slow, or fail, with it.
    using BeforeReading = std::function<void(const std::filesystem::path&)>;

    // The folders that hold each language's catalogues (the XDG data folders' "locale" folders).
    explicit TranslatedOriginals(std::vector<std::filesystem::path> localeFolders, BeforeReading beforeReading = {});

    // One that knows no translation.
    static const TranslatedOriginals& none();

    // The text, or a run of up to `sentencesInARun` of its sentences (a dialog's words are its
    // texts one after another), compared as `compared` makes it, is the translation of an original
    // in which the English reading (`ActPolicy::findsAnEnglishAct`) finds an act, its mnemonic
    // marks and accelerator taken out.
    bool holds(const std::optional<std::string>& text) const;
    // The text, compared as `compared` makes it, is the translation of one of
    // `ActPolicy::confirmingLabels`.
    bool confirms(const std::optional<std::string>& text) const;

    static constexpr std::size_t sentencesInARun = 3;

    // What a message's English originals say: the English reading holds one of them, or one is an
    // answer of `ActPolicy::confirmingLabels`, each compared without its marks.
    struct Verdict {
        bool held = false;
        bool confirming = false;
    };
    static Verdict verdictOf(const std::vector<std::string_view>& originals);

    // The words as a control shows them: the mnemonic marks ("_" and "&", doubled for the sign
    // itself) taken out, and at the end the accelerator ("(_O)", "(O)") and the "…", "..." and ":"
    // a menu entry or a label adds.
    static std::string withoutMarks(std::string_view text);
    // `withoutMarks`, then `folded`.
    static std::string compared(std::string_view text);
    // The language of the gate's tables that a locale folder's name ("pt_BR", "sr@latin", "nb")
    // is written in; none for a language the gate has no table for.
    static std::optional<std::string_view> languageOf(std::string_view folder);

private:
    // Compatibility forms and letter case folded, blanks run together.
    static std::string folded(std::string_view text);

    struct Known {
        // Sorted hashes of translations as compared.
        std::vector<std::uint64_t> held;
        std::vector<std::uint64_t> confirming;
    };

    const Known& known() const;
    void load() const;

    std::vector<std::filesystem::path> folders_;
    BeforeReading beforeReading_;
    mutable std::once_flag loaded_;
    mutable Known known_;
};

} // namespace tarvo
