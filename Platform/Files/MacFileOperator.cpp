/*
 * Serves the core's file operations on this platform: reading a checked file's text, uploading it,
 * searching and listing folders. `readFile` picks a reader by extension. HTML and plain text are
 * read here from the checked descriptor, PDF and rich documents through `DocumentReader`, and a
 * document package through its inner TXT.rtf. Blocking work runs through `onWorker` in lambdas
 * that capture their values by copy. Failures reach the caller as `OperatorPortFailure` carrying a
 * fixed sentence.
 */
#include "Platform/Files/MacFileOperator.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "Platform/Files/FolderSearch.h"
#include "Platform/Documents/HtmlText.h"
#include "Platform/Documents/PlainText.h"
#include "TarvoBase/FileCalls.h"
#include "TarvoBase/OnWorker.h"
#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Files/BrainUploadTransport.h"
#include "TarvoCore/Operator/Files/FileReadPolicy.h"
#include "TarvoCore/Operator/Files/FileSearchQuery.h"
#include "TarvoCore/Operator/Files/FileUploader.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"
#include "TarvoCore/Operator/Files/PathParts.h"

namespace tarvo {
namespace {

enum class Reader { plain, html, pdf, rich, richFolder };

// The reader and, for a document, the kind its reader process is asked for.
std::pair<Reader, std::string> readerFor(const std::string& path) {
    // A missing or unlisted extension is read as plain text. The kind is the lowercased extension,
    // except for `.rtfd`, whose inner file is read as `rtf`.
    const auto extension = pathExtension(lastPathComponent(path));
    if (!extension) return {Reader::plain, {}};
    const std::string lowered = Text::lowercased(*extension);
    if (lowered == "html" || lowered == "htm") return {Reader::html, {}};
    if (lowered == "pdf") return {Reader::pdf, lowered};
    if (lowered == "rtfd") return {Reader::richFolder, "rtf"};
    if (lowered == "rtf" || lowered == "doc" || lowered == "docx" || lowered == "odt" || lowered == "webarchive")
        return {Reader::rich, lowered};
    return {Reader::plain, {}};
}

FileText pdfText(const CheckedFile& file, const DocumentReader& documents) {
    const auto pages = documents.read("pdf", file.descriptor()->get());
    if (!pages) throw OperatorPortFailure(std::string(MacFileOperator::pdfNotOpenedSentence));
    // A PDF whose pages all trim to nothing fails with `pdfScanSentence` rather than giving empty
    // text.
    const bool anyText = std::ranges::any_of(
        *pages, [](const std::string& page) { return !Text::trimmingWhitespaceAndNewlines(page).empty(); });
    if (!anyText) throw OperatorPortFailure(std::string(MacFileOperator::pdfScanSentence));
    return FileText::paged(*pages, FileText::budget);
}

// A document package's text is its TXT.rtf, opened inside the package the core checked, and
// held to the rule of every other checked file: a second name may be a secret's.
FileDescriptor packagedText(const CheckedFile& package) {
    try {
        // The inner name is looked up relative to the checked package's descriptor, and
        // `O_NOFOLLOW` makes a link there fail.
        FileDescriptor text = FileCalls::openAt(*package.descriptor(), "TXT.rtf", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        const FileCalls::Status status = FileCalls::status(text);
        // A regular file with more than one hard link is refused with the core's denied sentence.
        if (S_ISREG(status.st_mode) && status.st_nlink > 1) {
            throw OperatorPortFailure(std::string(FileReadPolicy::deniedSentence));
        }
        if (S_ISREG(status.st_mode)) return text;
    } catch (const std::system_error&) {
    }
    // Any other file type, and any failure to open or stat the file, ends here.
    throw OperatorPortFailure(std::string(MacFileOperator::documentNotReadSentence));
}

FileText richText(int document, const std::string& kind, const DocumentReader& documents) {
    const auto pages = documents.read(kind, document);
    if (!pages) throw OperatorPortFailure(std::string(MacFileOperator::documentNotReadSentence));
    // Only the first page the reader returns is kept.
    return FileText::plain(pages->front(), FileText::budget);
}

// The first bytes of the file, never more than it held when it was checked.
std::string plainText(const CheckedFile& file) {
    // Reads the lesser of `plainTextBytes` and the checked size, a negative size counting as 0.
    // Because `plainTextBytes` is the cap, the text is marked cut only when that limit stopped the
    // read. For example, a 300-byte file under the limit reads 300 bytes and is not cut.
    const std::size_t most =
        std::min<std::size_t>(MacFileOperator::plainTextBytes, static_cast<std::size_t>(std::max<std::int64_t>(file.bytes(), 0)));
    return PlainText::start(file.descriptor()->get(), most, MacFileOperator::plainTextBytes);
}

} // namespace

MacFileOperator::MacFileOperator(ClientSource client, std::string home, DocumentReader documents)
    : client_(std::move(client)), home_(std::move(home)), documents_(std::move(documents)) {}

FileText MacFileOperator::readFile(const CheckedFile& file, const DocumentReader& documents) {
    const auto [reader, kind] = readerFor(file.path());
    switch (reader) {
    // HTML is read as plain bytes and stripped of its tags, without the document reader.
    case Reader::html: return FileText::plain(HtmlText::stripTags(plainText(file)), FileText::budget);
    case Reader::pdf: return pdfText(file, documents);
    case Reader::rich: return richText(file.descriptor()->get(), kind, documents);
    // The inner descriptor is a temporary that is held until `richText` returns.
    case Reader::richFolder: return richText(packagedText(file).get(), kind, documents);
    case Reader::plain: break;
    }
    return FileText::plain(plainText(file), FileText::budget);
}

Task<FileText> MacFileOperator::readText(CheckedFile file) {
    // The work captures copies of the file and the reader, and no `this`.
    auto work = [file, documents = documents_] { return readFile(file, documents); };
    co_return co_await onWorker(work);
}

Task<FileOperating::Uploaded> MacFileOperator::upload(CheckedFile file, std::string stepId) {
    const std::shared_ptr<BrainClient> client = co_await client_();
    // A null client means no one is signed in.
    if (!client) throw OperatorPortFailure(std::string(signedOutSentence));
    auto transport = std::make_shared<BrainUploadTransport>(client);
    const FileUploader::Result sent =
        co_await FileUploader::upload(std::move(file), std::move(stepId), transport, uploadChunk, uploadStalls);
    // An incomplete upload fails with the uploader's own sentence when it has one, and with
    // `notArrivedSentence` otherwise.
    if (!sent.state.complete) throw OperatorPortFailure(sent.state.sentence.value_or(std::string(notArrivedSentence)));
    Uploaded uploaded;
    uploaded.bytes = sent.bytes;
    uploaded.sha256 = sent.sha256;
    co_return uploaded;
}

Task<FoundFiles> MacFileOperator::search(std::string query, std::int64_t limit) {
    // The query is written in the core's metadata form and parsed back by `FolderSearch::terms`. A
    // query that form cannot hold, or one that yields no clauses, fails with
    // `noSearchWordsSentence`.
    const std::optional<std::string> text = FileSearchQuery::metadataQuery(query);
    const auto terms = text ? FolderSearch::terms(*text) : std::nullopt;
    if (!terms) throw OperatorPortFailure(std::string(noSearchWordsSentence));
    const std::vector<std::string> scopes{home_, home_ + "/" + std::string(FileReadPolicy::iCloudDrive)};
    auto work = [terms = *terms, scopes, home = home_, limit] {
        // `searchLimit` is the time the walk may take, not a count of files.
        return FolderSearch::gather(terms, scopes, home, limit, searchLimit);
    };
    co_return co_await onWorker(work);
}

Task<FoundFiles> MacFileOperator::listFolder(std::string path, std::string query, std::int64_t limit) {
    auto work = [path, query, limit, home = home_] { return listedFolder(path, query, limit, home); };
    co_return co_await onWorker(work);
}

} // namespace tarvo
