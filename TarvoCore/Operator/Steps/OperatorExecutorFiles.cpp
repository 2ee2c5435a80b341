/*
 * Runs the operator's three file steps: listing files, reading one as text, and uploading one.
 * listFiles asks the file port for matches in the home folder or in a named folder. listing then
 * filters them by real path, listability and link status, and mints a per-run reference holding
 * each file's path and identity. readFile and sendFile both start from entry, which resolves the
 * reference, checks it again and opens the file against the recorded identity. The step may then
 * wait for the user's press and must pass admission for the files class before the open file goes
 * to the port; a port exception becomes a failed outcome with a sentence for the user.
 */
#include <algorithm>
#include <exception>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "TarvoBase/FileCalls.h"
#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Files/FileReadPolicy.h"
#include "TarvoCore/Operator/Files/FolderAccess.h"
#include "TarvoCore/Operator/Permissions/MacPermissionPolicy.h"
#include "TarvoCore/Operator/Steps/OperatorExecutor.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"
#include "TarvoCore/Operator/Files/PathParts.h"

namespace tarvo {
namespace {

using Outcome = OperatorStepOutcome;
using HeldQuestion = OperatorSession::HeldQuestion;

// The port's content type wins; otherwise the lower-cased extension is used, so "Report.PDF" gives
// "pdf". A name with no extension gives an empty string, which MacFileListing::wire leaves out.
std::string typeOf(const FoundFile& file, std::string_view name) {
    if (file.contentType) return *file.contentType;
    const auto extension = pathExtension(name);
    return extension ? Text::lowercased(*extension) : std::string();
}

// What a file step's press binds: the file and its size as the step weighs them now.
std::vector<std::optional<std::string>> fileFacts(const std::string& path, std::int64_t bytes) {
    // Two facts, path then size as decimal text, so 2048 bytes becomes "2048".
    return {path, std::to_string(bytes)};
}

// A refusal the opener marks as refusing the step stays a refusal with its own sentence. Any other
// becomes a failure, and uses failedSentence when the refusal carries no sentence.
Outcome openRefusal(const CheckedFile::Refusal& refusal, std::string_view failedSentence) {
    if (refusal.refusesStep()) return Outcome::refused(refusal.sentence);
    return Outcome::failed(refusal.sentence.empty() ? std::string(failedSentence) : refusal.sentence);
}

} // namespace

// Moves the hold's sentence and its ask into the question the press gate shows.
HeldQuestion OperatorExecutor::questionOf(MacPermissionPolicy::Hold hold) {
    return {std::move(hold.sentence), hold.ask};
}

// The port is asked for three times limit, so limit 10 asks for 30. std::max keeps a negative
// limit from being tripled to something smaller still.
Task<OperatorStepOutcome> OperatorExecutor::listFiles(std::string runId, std::string query, std::int64_t limit,
                                                      std::optional<std::string> folder) const {
    // Files the rules leave out are dropped after the port's answer, so it is asked for more.
    const std::int64_t asked = std::max(limit * 3, limit);
    std::optional<std::string> path;
    if (folder) {
        // FolderAccess resolves the named folder against the home folder. When it yields no path,
        // the step is refused before the port is asked.
        path = FolderAccess::path(*folder, files_->home());
        if (!path) co_return Outcome::refused(notThatFolderSentence);
    }
    // A thrown port error is kept here and turned into a failure sentence after the try, with
    // searchFailedSentence as the fallback.
    std::exception_ptr error;
    try {
        FoundFiles found;
        if (path) {
            found = co_await files_->listFolder(*path, std::move(query), asked);
        } else {
            found = co_await files_->search(std::move(query), asked);
        }
        // listing gets the caller's limit, not the larger count asked of the port.
        co_return listing(runId, found, limit);
    } catch (...) {
        error = std::current_exception();
    }
    co_return Outcome::failed(OperatorPortFailure::sentenceOf(error, searchFailedSentence));
}

// The home folder and each found path are both resolved to real paths, so the listability check
// and the folder kind compare like with like. taken drops a file reached twice under different
// paths. The port's truncated flag carries over.
OperatorStepOutcome OperatorExecutor::listing(const std::string& runId, const FoundFiles& found,
                                              std::int64_t limit) const {
    const std::string home = FileReadPolicy::realPath(files_->home());
    std::set<std::string> taken;
    Outcome::ListFiles listed;
    listed.truncated = found.truncated;
    for (const FoundFile& file : found.files) {
        std::string path = FileReadPolicy::realPath(file.path);
        // A file the policy won't list, or a real path already taken, is skipped without counting
        // toward limit.
        if (!FileReadPolicy::isListable(path, home) || taken.contains(path)) continue;
        // The identity is taken now, so the file later opened for the reference must be this one.
        const auto status = FileCalls::lstat(path);
        // A path lstat cannot read, or one that is a symbolic link, is left out.
        if (!status || S_ISLNK(status->st_mode)) continue;
        // The limit is checked only once another listable file turns up. So truncated is set only
        // when at least one more would have been listed: with limit 2 and exactly 2 listable
        // files, the port's flag stands.
        if (static_cast<std::int64_t>(listed.files.size()) >= limit) {
            listed.truncated = true;
            break;
        }
        taken.insert(path);
        const std::string name(lastPathComponent(path));
        const MacFileFolder folder = FileReadPolicy::folder(path, home);
        const FileRefTable::Entry entry{path, name, folder, file.bytes, file.cloudOnly, FileIdentity::of(*status)};
        // The entry, with its path and identity, stays in refs_ under runId; only the ref string
        // goes out in the listing.
        std::string ref = refs_->mint(runId, entry);
        listed.files.push_back(MacFileListing{std::move(ref), name, folder, file.bytes, file.modifiedAt,
                                              file.cloudOnly, typeOf(file, name),
                                              MacPermissionPolicy::displayDir(path, home)});
    }
    return Outcome(std::move(listed));
}

// Each check refuses with its own sentence, in this order: the ref must belong to this run, the
// stored path must still be its own real path, the policy must not deny it, and it must not be
// cloud-only. Only then is the file opened, checked against the home folder and the identity taken
// at listing.
OperatorExecutor::Finding OperatorExecutor::entry(const std::string& runId, const std::string& ref,
                                                  std::string_view failedSentence) const {
    std::optional<FileRefTable::Entry> entry = refs_->resolve(runId, ref);
    if (!entry) return Outcome::refused(FileReadPolicy::notThisRunSentence);
    // A path that now resolves somewhere else is refused rather than followed.
    if (FileReadPolicy::realPath(entry->path) != entry->path) return Outcome::refused(FileReadPolicy::movedSentence);
    if (const auto denial = FileReadPolicy::denial(entry->path)) return Outcome::refused(*denial);
    if (entry->cloudOnly) return Outcome::refused(FileReadPolicy::cloudOnlySentence);
    // Everything after this reads the open file, so what the holds weigh is what is sent.
    CheckedFile::Opened opened =
        CheckedFile::open(entry->path, FileReadPolicy::realPath(files_->home()), entry->identity);
    // An open that fails, for example because the identity no longer matches, ends the step
    // through openRefusal.
    if (const auto* refusal = std::get_if<CheckedFile::Refusal>(&opened)) return openRefusal(*refusal, failedSentence);
    return Found{std::move(*entry), std::get<CheckedFile>(std::move(opened))};
}

// The order is: entry, the document check, an optional press hold, admission, then the port read.
// A hold or refusal at any stage ends the step before the file's content is read.
Task<OperatorStepOutcome> OperatorExecutor::readFile(std::string runId, std::string ref,
                                                     std::shared_ptr<OperatorPressGate> press,
                                                     std::optional<MacPermit> permit) const {
    Finding finding = entry(runId, ref, readFailedSentence);
    if (auto* ending = std::get_if<Outcome>(&finding)) co_return std::move(*ending);
    Found found = std::get<Found>(std::move(finding));
    // The document check comes before any hold, so a non-document never prompts the user.
    if (!FileReadPolicy::isDocument(found.entry.path)) co_return Outcome::refused(FileReadPolicy::notADocumentSentence);
    // Without a permit a read is never held. With one, fileHold decides, and the gate ends the
    // step with whatever it returns unless it has already been pressed.
    if (permit) {
        auto hold = MacPermissionPolicy::fileHold(found.entry.path, FileReadPolicy::realPath(files_->home()), *permit);
        if (hold) {
            auto ending = press->holdUnlessPressed(questionOf(std::move(*hold)),
                                                   fileFacts(found.entry.path, found.file.bytes()));
            if (ending) co_return std::move(*ending);
        }
    }
    // Admission is asked only after the press, just before the port is used.
    const std::optional<std::string> refusal = co_await admission(runId, MacCapabilityClass::files);
    if (refusal) co_return Outcome::refused(*refusal);
    std::exception_ptr error;
    try {
        // The open file is moved into the port and is not touched again here.
        FileText text = co_await files_->readText(std::move(found.file));
        Outcome::ReadFile read{std::move(ref), std::move(text.text), text.truncated, std::nullopt, std::nullopt};
        // Page counts are set only when the port reports them; otherwise they stay nullopt.
        if (text.pages) read.pages = *text.pages;
        if (text.pagesRead) read.pagesRead = *text.pagesRead;
        co_return Outcome(std::move(read));
    } catch (...) {
        error = std::current_exception();
    }
    co_return Outcome::failed(OperatorPortFailure::sentenceOf(error, readFailedSentence));
}

// Without a permit, only the folder and size decide whether a press is needed. With one,
// sendAlwaysAsks comes first and its sentence wins; otherwise fileHold decides. It returns nothing
// when no press is needed.
std::optional<HeldQuestion> OperatorExecutor::sendQuestion(const Found& found,
                                                           const std::optional<MacPermit>& permit) const {
    const FileRefTable::Entry& entry = found.entry;
    // The size of the open file, which is what the upload sends: a file that grew since its
    // listing is weighed as it is now.
    const std::int64_t bytes = found.file.bytes();
    if (!permit) {
        if (!FileReadPolicy::needsPressToSend(entry.folder, bytes)) return std::nullopt;
        return HeldQuestion{FileReadPolicy::sendPressSentence(entry.name, entry.folder, bytes), std::nullopt};
    }
    if (auto sentence = MacPermissionPolicy::sendAlwaysAsks(entry.name, bytes)) {
        return HeldQuestion{std::move(*sentence), std::nullopt};
    }
    auto hold = MacPermissionPolicy::fileHold(entry.path, FileReadPolicy::realPath(files_->home()), *permit);
    if (!hold) return std::nullopt;
    return questionOf(std::move(*hold));
}

// Follows readFile's order but has no document check, and asks sendQuestion whether to hold.
// stepId goes to the upload, and the outcome reports the port's byte count and sha256.
Task<OperatorStepOutcome> OperatorExecutor::sendFile(std::string runId, std::string stepId, std::string ref,
                                                     std::shared_ptr<OperatorPressGate> press,
                                                     std::optional<MacPermit> permit) const {
    Finding finding = entry(runId, ref, sendFailedSentence);
    if (auto* ending = std::get_if<Outcome>(&finding)) co_return std::move(*ending);
    Found found = std::get<Found>(std::move(finding));
    if (auto question = sendQuestion(found, permit)) {
        // The facts use the open file's current size, the same size the question weighed.
        auto ending = press->holdUnlessPressed(std::move(*question), fileFacts(found.entry.path, found.file.bytes()));
        if (ending) co_return std::move(*ending);
    }
    const std::optional<std::string> refusal = co_await admission(runId, MacCapabilityClass::files);
    if (refusal) co_return Outcome::refused(*refusal);
    std::exception_ptr error;
    try {
        FileOperating::Uploaded uploaded = co_await files_->upload(std::move(found.file), std::move(stepId));
        co_return Outcome(Outcome::SendFile{std::move(ref), uploaded.bytes, std::move(uploaded.sha256)});
    } catch (...) {
        error = std::current_exception();
    }
    co_return Outcome::failed(OperatorPortFailure::sentenceOf(error, sendFailedSentence));
}

} // namespace tarvo
