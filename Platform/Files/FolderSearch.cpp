/*
 * Searches the user's folders by walking them, for a query the core wrote as metadata clauses.
 * `FolderSearch::terms` reads the terms back from that exact clause shape. `gather` walks each
 * scope with a `Search`, which skips hidden entries, packages, links and the home Library folder,
 * and stops at a deadline. Each regular file is checked against every term, by name first and by
 * the folded start of its text only when the name misses. The found files are then cut to the
 * newest `limit`.
 */
#include "Platform/Files/FolderSearch.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>

#include <fcntl.h>

#include "Platform/Files/FolderEntry.h"
#include "Platform/Documents/HtmlText.h"
#include "Platform/Documents/PlainText.h"
#include "TarvoBase/FileCalls.h"
#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Files/FileReadPolicy.h"
#include "TarvoCore/Operator/Files/FolderAccess.h"
#include "TarvoCore/Operator/Files/PathParts.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// `terms` accepts only text built from exactly these pieces, with each term written twice.
constexpr std::string_view clauseStart = "(kMDItemDisplayName == \"*";
constexpr std::string_view clauseMiddle = "*\"cd || kMDItemTextContent == \"";
constexpr std::string_view clauseEnd = "*\"cdw)";
constexpr std::string_view joiner = " && ";
// What `FileSearchQuery` drops from a term, and so never stands in one.
constexpr std::string_view neverInATerm = "\"\\*?()=&|<>' \t\n\r\f\v";
// The most read of a file's text, as for reading it.
constexpr std::size_t textBytes = 2'097'152;

enum class TextKind { none, plain, html };

// The choice rests on the lowercased extension alone, so `NOTES.MD` is read as plain text, and a
// name with no extension never has its text read.
TextKind textKindOf(std::string_view name) {
    const auto extension = pathExtension(name);
    if (!extension) return TextKind::none;
    const std::string lowered = Text::lowercased(*extension);
    if (lowered == "html" || lowered == "htm") return TextKind::html;
    constexpr std::array<std::string_view, 5> plain{"txt", "text", "md", "markdown", "csv"};
    return std::ranges::find(plain, lowered) != plain.end() ? TextKind::plain : TextKind::none;
}

// The folded text of the file, read without following a link and without waiting on anything
// that is not a plain file; nothing when it cannot be read.
std::optional<std::string> foldedText(const fs::path& path, TextKind kind) {
    // `O_NOFOLLOW` makes a link fail and `O_NONBLOCK` keeps a FIFO from blocking the open. The
    // type check then refuses anything but a regular file before any read.
    try {
        const FileDescriptor file = FileCalls::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (!S_ISREG(FileCalls::status(file).st_mode)) return std::nullopt;
        // At most 2 MiB from the start is read, so a term further into a large file is not found.
        std::string text = PlainText::start(file.get(), textBytes);
        if (kind == TextKind::html) text = HtmlText::stripTags(text);
        return Text::folded(text);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// Steps back over UTF-8 continuation bytes to the scalar that ends at `at`. For 'é' (C3 A9) it
// steps back two bytes and returns U+00E9. `at` must be above 0, which `beginsAWord` ensures.
char32_t scalarBefore(std::string_view text, std::size_t at) {
    std::size_t start = at;
    do {
        --start;
    } while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
    const std::u32string scalars = Text::scalars(text.substr(start, at - start));
    return scalars.empty() ? U'\0' : scalars.front();
}

class Search {
public:
    Search(const std::vector<std::string>& terms, std::chrono::steady_clock::time_point deadline)
        : deadline_(deadline) {
        for (const std::string& term : terms) terms_.push_back(Text::folded(term));
    }

    // `passOver` applies only at this level, since nested calls pass none. A folder that cannot be
    // opened, or that fails partway, ends its part of the walk quietly.
    void walk(const fs::path& folder, const std::optional<fs::path>& passOver) {
        std::error_code failed;
        fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, failed);
        for (const fs::directory_iterator end; !failed && entries != end; entries.increment(failed)) {
            // The deadline is checked for each entry. Once it has passed, `outOfTime_` unwinds
            // every level of the recursion and keeps what was found.
            if (std::chrono::steady_clock::now() >= deadline_) {
                outOfTime_ = true;
                return;
            }
            const fs::path path = entries->path();
            const std::string name = path.filename().string();
            if (FolderEntry::isHidden(name) || (passOver && path == *passOver)) continue;
            // `lstat` is used, so a link is neither a folder nor a regular file here and is never
            // followed.
            const auto status = FolderEntry::status(path);
            if (!status) continue;
            if (S_ISDIR(status->st_mode)) {
                if (!FolderEntry::isPackage(name)) walk(path, std::nullopt);
                if (outOfTime_) return;
                continue;
            }
            if (!S_ISREG(status->st_mode) || !matches(path, name)) continue;
            found.push_back(FolderEntry::found(path, *status));
        }
    }

    std::vector<FolderAccess::Found> found;

private:
    // Each term must match by name or, failing that, by text. The text is read at most once per
    // file, and only when some term is missing from the name, so a file matched by name alone is
    // never opened.
    bool matches(const fs::path& path, const std::string& name) {
        std::optional<std::string> text;
        bool textRead = false;
        const TextKind kind = textKindOf(name);
        for (const std::string& term : terms_) {
            if (FolderAccess::matches(name, term)) continue;
            if (kind == TextKind::none) return false;
            if (!textRead) {
                text = foldedText(path, kind);
                textRead = true;
            }
            if (!text || !FolderSearch::beginsAWord(*text, term)) return false;
        }
        return true;
    }

    std::vector<std::string> terms_;
    std::chrono::steady_clock::time_point deadline_;
    bool outOfTime_ = false;
};

} // namespace

// Parses `clauseStart`, the term, `clauseMiddle`, the same term and `clauseEnd`, with clauses
// joined by `joiner` and nothing before or after. Any other shape, an empty term, or a term
// holding a character from `neverInATerm` gives nothing rather than a partial list.
std::optional<std::vector<std::string>> FolderSearch::terms(std::string_view text) {
    std::vector<std::string> terms;
    while (true) {
        if (!text.starts_with(clauseStart)) return std::nullopt;
        text.remove_prefix(clauseStart.size());
        const std::size_t middle = text.find(clauseMiddle);
        if (middle == 0 || middle == std::string_view::npos) return std::nullopt;
        const std::string_view term = text.substr(0, middle);
        if (term.find_first_of(neverInATerm) != std::string_view::npos) return std::nullopt;
        text.remove_prefix(middle + clauseMiddle.size());
        if (!text.starts_with(term)) return std::nullopt;
        text.remove_prefix(term.size());
        if (!text.starts_with(clauseEnd)) return std::nullopt;
        text.remove_prefix(clauseEnd.size());
        terms.emplace_back(term);
        if (text.empty()) return terms;
        if (!text.starts_with(joiner)) return std::nullopt;
        text.remove_prefix(joiner.size());
    }
}

// Tries every place the term occurs, and accepts the first one at the start of the text or after a
// scalar that is not a letter or number. In `re-read`, the term `read` follows '-' and matches. In
// `bread` it follows 'b' and does not.
bool FolderSearch::beginsAWord(std::string_view text, std::string_view term) {
    // An empty term would be found at 0 in any text, so it is refused.
    if (term.empty()) return false;
    for (std::size_t at = text.find(term); at != std::string_view::npos; at = text.find(term, at + 1)) {
        if (at == 0 || !Text::isLetterOrNumber(scalarBefore(text, at))) return true;
    }
    return false;
}

FoundFiles FolderSearch::gather(const std::vector<std::string>& terms, const std::vector<std::string>& scopes,
                                const std::string& home, std::int64_t limit, std::chrono::duration<double> seconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(seconds);
    Search search(terms, deadline);
    // The Library folder holds the programs' own files, not the user's; iCloud Drive inside it
    // is a scope of its own.
    const fs::path homeFolder = fs::path(home).lexically_normal() / "";
    for (const std::string& scope : scopes) {
        const bool isHome = (fs::path(scope).lexically_normal() / "") == homeFolder;
        search.walk(scope, isHome ? std::optional(homeFolder / "Library") : std::nullopt);
    }
    // A limit of 0 or below still keeps one file.
    const int kept = static_cast<int>(std::clamp<std::int64_t>(limit, 1, std::numeric_limits<int>::max()));
    return FolderAccess::newest(std::move(search.found), kept);
}

} // namespace tarvo
