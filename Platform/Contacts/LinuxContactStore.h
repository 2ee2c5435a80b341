#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Contacts/ContactIndex.h"
#include "Platform/FileWatching/FileStamp.h"
#include "TarvoBase/Clock.h"
#include "TarvoBase/FileDescriptor.h"
#include "TarvoCore/Ports/ContactStore.h"

namespace tarvo {

// The user's contacts as one vCard file that the user exports from their address book. The
// companion may read them exactly when the file is readable; there is no one to ask. The cards
// read are kept while the file stays as it was read (its device, inode, size and times), so an
// export made while the companion runs is seen at the next query and an unchanged file is read
// once. A file that cannot be read is said once in the log, and again only once it has changed.
class LinuxContactStore final : public ContactStore {
public:
    // `clock`'s date tells whether the file's times lie far enough back to show a later change.
    explicit LinuxContactStore(std::filesystem::path file,
                               std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>());

    // "$XDG_DATA_HOME/tarvo/contacts.vcf", or "$HOME/.local/share/tarvo/contacts.vcf" when that
    // variable is unset, empty or not an absolute path; nothing when neither gives a folder.
    // An address book of some thousand cards with their photos; a larger file is not read.
    static constexpr std::size_t readLimit = 64 << 20;

    static std::optional<std::filesystem::path> defaultFile(const char* xdgDataHome, const char* home);

    AuthorisationStatus authorisationStatus() const override;
    std::optional<std::string> whyNoAccess() const override;
    Task<bool> requestAccess() override;
    std::vector<FullName> fullNamesMatchingEmailAddress(const std::string& address) const override;
    // Numbers match when their digits agree, whatever the script of the digits; numbers of ten
    // digits or more match on their last ten, so a country code or trunk prefix may differ.
    std::vector<FullName> fullNamesMatchingPhoneNumber(const std::string& number) const override;

    // How many times the file has been read and its cards parsed.
    std::uint64_t readings() const;

private:
    std::shared_ptr<const ContactIndex> cards() const;
    std::shared_ptr<const ContactIndex> read(const FileDescriptor& file, const FileStamp& stamp) const;
    [[noreturn]] void failReading(const FileStamp& stamp, const std::string& failure) const;

    const std::filesystem::path file_;
    const std::shared_ptr<const Clock> clock_;

    mutable std::mutex mutex_;
    // The stamp the kept cards (or failure) were read under, while its times can tell a change.
    mutable std::optional<FileStamp> keptStamp_;
    mutable std::shared_ptr<const ContactIndex> kept_;
    mutable std::string keptFailure_;
    mutable std::optional<FileStamp> saidFailureOf_;
    mutable std::uint64_t readings_ = 0;
};

} // namespace tarvo
