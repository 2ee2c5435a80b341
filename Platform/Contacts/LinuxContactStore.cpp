/*
 * Serves contact lookups from one vCard file, rebuilding its ContactIndex only when the file's
 * stamp changes. Each query, under a mutex, opens and stamps the file: a stamp equal to the kept
 * one returns the kept index, or throws the kept failure again, and any other stamp rereads.
 * Access is judged only by the file being a regular file the process can read; the user is never
 * asked.
 */
#include "Platform/Contacts/LinuxContactStore.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <unistd.h>

#include "TarvoBase/FileCalls.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/RegularFile.h"
#include "TarvoBase/XdgBaseFolder.h"

namespace tarvo {

namespace fs = std::filesystem;

LinuxContactStore::LinuxContactStore(fs::path file, std::shared_ptr<const Clock> clock)
    : file_(std::move(file)), clock_(std::move(clock)) {}

std::optional<fs::path> LinuxContactStore::defaultFile(const char* xdgDataHome, const char* home) {
    if (auto data = XdgBaseFolder::resolve(xdgDataHome, home, fs::path(".local") / "share")) {
        return *data / "tarvo" / "contacts.vcf";
    }
    return std::nullopt;
}

ContactStore::AuthorisationStatus LinuxContactStore::authorisationStatus() const {
    std::error_code error;
    // Any error from the status query lands in error and counts as not a regular file, so this
    // answers denied instead of throwing.
    const bool readable = fs::is_regular_file(file_, error) && ::access(file_.c_str(), R_OK) == 0;
    return readable ? authorised : denied;
}

std::optional<std::string> LinuxContactStore::whyNoAccess() const {
    if (authorisationStatus() == authorised) return std::nullopt;
    std::error_code error;
    const auto found = fs::status(file_, error);
    if (file_.empty() || found.type() == fs::file_type::not_found) return "no contacts file at " + file_.string();
    if (found.type() != fs::file_type::regular) return "the contacts file " + file_.string() + " is not a file";
    // errno is taken right after access, before the string building can change it.
    const int refused = ::access(file_.c_str(), R_OK) == 0 ? 0 : errno;
    return "the contacts file " + file_.string() + " cannot be read: " + std::strerror(refused);
}

Task<bool> LinuxContactStore::requestAccess() { co_return authorisationStatus() == authorised; }

std::shared_ptr<const ContactIndex> LinuxContactStore::cards() const {
    // One mutex guards the kept index, stamp, failure and count, so concurrent queries read each
    // version once.
    const std::lock_guard hold(mutex_);
    FileDescriptor file;
    FileStamp stamp;
    try {
        file = RegularFile::open(file_);
        // The stamp comes from the open descriptor, so it describes the very file read goes on to
        // read.
        stamp = FileStamp::of(FileCalls::status(file));
    } catch (const RegularFile::Refused& refused) {
        throw Failure("did not read " + file_.string() + ": " + refused.what());
    } catch (const std::system_error& failure) {
        throw Failure("could not read " + file_.string() + ": " + failure.code().message());
    }
    // An absent kept stamp never equals a real one, so a file never read, or whose stamp was not
    // kept, is read again.
    if (keptStamp_ != stamp) return read(file, stamp);
    if (kept_) return kept_;
    // Same stamp but no index means the last read of this version failed, so its message is thrown
    // again without reading or logging.
    throw Failure(keptFailure_);
}

// Stamped before it is read: a change while it is read shows at the next query.
std::shared_ptr<const ContactIndex> LinuxContactStore::read(const FileDescriptor& file, const FileStamp& stamp) const {
    // Dropped first, so a failed read leaves no index of an older version behind.
    kept_.reset();
    // A stamp that cannot tell changes made after now is not kept, so every query rereads until
    // one can.
    keptStamp_ = stamp.tellsChangesAfter(clock_->date()) ? std::optional(stamp) : std::nullopt;
    try {
        // Counted before the index is built, so failed reads count too.
        ++readings_;
        // Each caller holds its own shared_ptr, so an index already handed out stays usable after
        // a later read replaces kept_.
        kept_ = std::make_shared<const ContactIndex>(RegularFile::read(file, readLimit));
        return kept_;
    } catch (const RegularFile::Refused& refused) {
        failReading(stamp, "did not read " + file_.string() + ": " + refused.what());
    } catch (const std::system_error& failure) {
        failReading(stamp, "could not read " + file_.string() + ": " + failure.code().message());
    }
}

// Said once per version of the file: every sender after the first would otherwise go unnamed
// without a word.
void LinuxContactStore::failReading(const FileStamp& stamp, const std::string& failure) const {
    keptFailure_ = failure;
    // Keyed on the stamp itself rather than keptStamp_, so a failing version is logged once even
    // when its stamp was not kept.
    if (saidFailureOf_ != stamp) {
        saidFailureOf_ = stamp;
        PlainLog::error("tarvo: " + failure + "; sender names will NOT be resolved until the contacts file changes");
    }
    // Always throws, so read never runs past its catch blocks.
    throw Failure(failure);
}

std::uint64_t LinuxContactStore::readings() const {
    const std::lock_guard hold(mutex_);
    return readings_;
}

std::vector<ContactStore::FullName> LinuxContactStore::fullNamesMatchingEmailAddress(const std::string& address) const {
    return cards()->namesWithEmailAddress(address);
}

std::vector<ContactStore::FullName> LinuxContactStore::fullNamesMatchingPhoneNumber(const std::string& number) const {
    return cards()->namesWithPhoneNumber(number);
}

} // namespace tarvo
