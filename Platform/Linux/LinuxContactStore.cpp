/*
 * Answers contact queries from one vCard file. Authorisation is only whether the path is a regular
 * file the process may read. Each lookup reads and parses the whole file anew through cards(),
 * then keeps the names of matching cards. Email addresses compare after trimming and lowercasing;
 * phone numbers compare as their decimal digits, whole or on their last ten. Read failures become
 * Failure exceptions that name the file.
 */
#include "Platform/Linux/LinuxContactStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <unistd.h>

#include "TarvoBase/RegularFile.h"
#include "TarvoBase/Text.h"
#include "TarvoBase/XdgBaseFolder.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Numbers shorter than this must match in full.
constexpr std::size_t nationalDigits = 10;

std::string comparableAddress(std::string_view address) {
    return Text::lowercased(Text::trimmingWhitespaceAndNewlines(address));
}

// For example 441234567890 and 01234567890 both end in 1234567890 and match, while 12345 matches
// only 12345.
bool sameNumber(const std::string& digits, const std::string& other) {
    // An empty side never matches, not even another empty one.
    if (digits.empty() || other.empty()) return false;
    if (digits == other) return true;
    return digits.size() >= nationalDigits && other.size() >= nationalDigits &&
           std::equal(digits.end() - nationalDigits, digits.end(), other.end() - nationalDigits);
}

// Keeps the file's card order and any duplicate names, one entry per matching card.
template <class Matches>
std::vector<ContactStore::FullName> namesOfCardsWhere(const std::vector<VCard>& cards, Matches matches) {
    std::vector<ContactStore::FullName> names;
    for (const VCard& card : cards) {
        if (matches(card)) names.push_back(card.fullName);
    }
    return names;
}

} // namespace

LinuxContactStore::LinuxContactStore(fs::path file) : file_(std::move(file)) {}

std::optional<fs::path> LinuxContactStore::defaultFile(const char* xdgDataHome, const char* home) {
    if (auto data = XdgBaseFolder::resolve(xdgDataHome, home, fs::path(".local") / "share")) {
        return *data / "tarvo" / "contacts.vcf";
    }
    return std::nullopt;
}

ContactStore::AuthorisationStatus LinuxContactStore::authorisationStatus() const {
    std::error_code error;
    // A file that exists but cannot be read is reported denied, the same as a missing one.
    const bool readable = fs::is_regular_file(file_, error) && ::access(file_.c_str(), R_OK) == 0;
    return readable ? authorised : denied;
}

std::optional<std::string> LinuxContactStore::whyNoAccess() const {
    if (authorisationStatus() == authorised) return std::nullopt;
    std::error_code error;
    const auto found = fs::status(file_, error);
    // An empty path and a missing file both read as no file.
    if (file_.empty() || found.type() == fs::file_type::not_found) return "no contacts file at " + file_.string();
    if (found.type() != fs::file_type::regular) return "the contacts file " + file_.string() + " is not a file";
    // errno is read straight after access fails; if access now succeeds, refused stays 0.
    const int refused = ::access(file_.c_str(), R_OK) == 0 ? 0 : errno;
    return "the contacts file " + file_.string() + " cannot be read: " + std::strerror(refused);
}

// Nothing to ask for: the answer is only whether the file is readable now.
Task<bool> LinuxContactStore::requestAccess() { co_return authorisationStatus() == authorised; }

std::vector<VCard> LinuxContactStore::cards() const {
    // Refused and system_error become Failure with the path; any other exception passes out
    // unchanged.
    try {
        return VCard::parse(RegularFile::read(file_, readLimit));
    } catch (const RegularFile::Refused& refused) {
        throw Failure("did not read " + file_.string() + ": " + refused.what());
    } catch (const std::system_error& failure) {
        throw Failure("could not read " + file_.string() + ": " + failure.code().message());
    }
}

std::vector<ContactStore::FullName> LinuxContactStore::fullNamesMatchingEmailAddress(const std::string& address) const {
    const std::string wanted = comparableAddress(address);
    // A blank address would match cards with blank entries, so it finds nothing instead, without
    // reading the file.
    if (wanted.empty()) return {};
    return namesOfCardsWhere(cards(), [&](const VCard& card) {
        return std::any_of(card.emailAddresses.begin(), card.emailAddresses.end(),
                           [&](const std::string& candidate) { return comparableAddress(candidate) == wanted; });
    });
}

std::vector<ContactStore::FullName> LinuxContactStore::fullNamesMatchingPhoneNumber(const std::string& number) const {
    const std::string wanted = Text::decimalDigits(number);
    // A number with no digits finds nothing rather than matching digitless entries.
    if (wanted.empty()) return {};
    return namesOfCardsWhere(cards(), [&](const VCard& card) {
        return std::any_of(card.phoneNumbers.begin(), card.phoneNumbers.end(),
                           [&](const std::string& candidate) { return sameNumber(Text::decimalDigits(candidate), wanted); });
    });
}

} // namespace tarvo
