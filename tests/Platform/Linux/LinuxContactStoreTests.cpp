#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "Platform/Linux/LinuxContactStore.h"
#include "Support/CapturedPlainLog.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"
#include "TarvoCore/Messages/ContactDirectory.h"

namespace fs = std::filesystem;
using tarvo::ContactStore;
using tarvo::LinuxContactStore;
using Names = std::vector<ContactStore::FullName>;

namespace {

// Folded lines, escapes, groups, quoted parameters, CRLF and LF endings, a vCard 4 telephone
// URI, a card without a name and a line outside any card.
const char* const addressBook =
    "\xEF\xBB\xBF"
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "FN:Lee\\, Ann\r\n"
    " e Marie\r\n"
    "item1.EMAIL;TYPE=INTERNET:Ann.Lee@Example.com\r\n"
    "TEL;TYPE=\"voice,cell:x\":+1 (415) 555-0132\r\n"
    "END:VCARD\r\n"
    "EMAIL:stray@example.com\n"
    "begin:vcard\n"
    "VERSION:4.0\n"
    "fn:Bo Chan\n"
    "FN:Bo Alternative\n"
    "TEL;VALUE=uri:tel:+44-20-7946-0958\n"
    "EMAIL:ann.lee@example.com\n"
    "end:vcard\n"
    "BEGIN:VCARD\n"
    "TEL:555 0199\n"
    "END:VCARD\n";

} // namespace

// The exported file gets a byte order mark, a folded name and a card with two names. The folded
// line drops its leading space and joins on, so "Ann" and " e Marie" read as "Anne Marie", and the
// escaped comma stays a comma.
TEST(LinuxContactStore, FindsNamesByAddressAndNumberInAnExportedFile) {
    tarvo::testing::TemporaryFolder folder;
    const fs::path file = folder / "contacts.vcf";
    std::ofstream(file, std::ios::binary) << addressBook;
    const LinuxContactStore store(file);

    struct Case {
        std::string handle;
        Names names;
    };
    // Addresses match ignoring case and surrounding blanks. Both cards hold Ann's address, so both
    // names come back, in file order. Bo's card gives its first FN. An address outside any card is
    // not found, and an empty one finds nothing.
    const Case emails[] = {
        {" ANN.LEE@example.com\t", {"Lee, Anne Marie", "Bo Chan"}},
        {"stray@example.com", {}},
        {"", {}},
    };
    for (const auto& c : emails) EXPECT_EQ(store.fullNamesMatchingEmailAddress(c.handle), c.names) << c.handle;
    // Numbers match by their digits across notations: with or without +1, in Arabic-Indic digits,
    // and with a UK trunk 0 or a 0044 prefix against the tel: URI. The nameless card matches and
    // gives one absent name rather than none. Extra digits, the last four alone, or no digits find
    // nothing.
    const Case phones[] = {
        {"+14155550132", {"Lee, Anne Marie"}},
        {"(415) 555-0132", {"Lee, Anne Marie"}},
        {"\xD9\xA4\xD9\xA1\xD9\xA5 \xD9\xA5\xD9\xA5\xD9\xA5 \xD9\xA0\xD9\xA1\xD9\xA3\xD9\xA2", {"Lee, Anne Marie"}},  // ٤١٥ ٥٥٥ ٠١٣٢
        {"020 7946 0958", {"Bo Chan"}},
        {"0044 20 7946 0958", {"Bo Chan"}},
        {"5550199", {std::nullopt}},
        {"415 5550199", {}},
        {"0132", {}},
        {"call me", {}},
    };
    for (const auto& c : phones) EXPECT_EQ(store.fullNamesMatchingPhoneNumber(c.handle), c.names) << c.handle;
}

TEST(LinuxContactStore, AuthorisedExactlyWhileTheFileCanBeRead) {
    tarvo::testing::TemporaryFolder folder;
    const fs::path file = folder / "contacts.vcf";
    LinuxContactStore store(file);
    tarvo::RunLoop loop(std::make_shared<tarvo::FakeClock>());

    // The status is worked out each time it is asked, not once: the same store turns authorised
    // when the file is written below.
    EXPECT_EQ(store.authorisationStatus(), ContactStore::denied);
    EXPECT_FALSE(tarvo::runUntilDone(loop, store.requestAccess()));
    // Looking up without access throws rather than returning no names.
    EXPECT_THROW(store.fullNamesMatchingEmailAddress("ann@example.com"), ContactStore::Failure);
    // A folder at the file's place is denied too, with its own reason given below.
    EXPECT_EQ(LinuxContactStore(folder.path()).authorisationStatus(), ContactStore::denied);
    EXPECT_EQ(store.whyNoAccess(), "no contacts file at " + file.string());
    EXPECT_EQ(LinuxContactStore(folder.path()).whyNoAccess(), "the contacts file " + folder.path().string() + " is not a file");

    std::ofstream(file) << addressBook;
    EXPECT_EQ(store.authorisationStatus(), ContactStore::authorised);
    EXPECT_EQ(store.whyNoAccess(), std::nullopt);
    EXPECT_TRUE(tarvo::runUntilDone(loop, store.requestAccess()));
}

TEST(LinuxContactStore, AMissingFileIsSaidAsSuchNotAsARefusal) {
    tarvo::testing::TemporaryFolder folder;
    tarvo::RunLoop loop(std::make_shared<tarvo::FakeClock>());
    // The directory asks the store for access before naming anyone.
    tarvo::ContactDirectory directory(std::make_shared<LinuxContactStore>(folder / "contacts.vcf"));
    tarvo::testing::CapturedPlainLog log;

    tarvo::runUntilDone(loop, directory.requestAccessIfNeeded());
    EXPECT_EQ(directory.name("+1 415 555 0132"), std::nullopt);

    // The missing file is logged once, by its reason, as names going unresolved.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"tarvo: no contacts file at " + (folder / "contacts.vcf").string() +
                                                    "; sender names will NOT be resolved"});
    // A lookup made without access counts as not looked up, and the coverage line carries the
    // store's reason.
    EXPECT_EQ(directory.drainCoverage(), "named 0, no contact for 0, 1 not looked up (contacts: no contacts file at " +
                                             (folder / "contacts.vcf").string() + ")");
}

TEST(LinuxContactStore, NamesSendersThroughTheDirectory) {
    tarvo::testing::TemporaryFolder folder;
    std::ofstream(folder / "contacts.vcf") << addressBook;
    tarvo::ContactDirectory directory(std::make_shared<LinuxContactStore>(folder / "contacts.vcf"));
    EXPECT_EQ(directory.name("+1 415 555 0132"), "Lee, Anne Marie");
    // The number matches the card without a name, and it is counted as no contact for rather than
    // as named.
    EXPECT_EQ(directory.name("555 0199"), std::nullopt);
    EXPECT_EQ(directory.drainCoverage(), "named 1, no contact for 1, 0 not looked up (contacts access: authorised)");
}

TEST(LinuxContactStore, DefaultFileIsInTheUsersDataFolder) {
    struct Case {
        const char* xdgDataHome;
        const char* home;
        std::optional<fs::path> file;
    };
    // XDG_DATA_HOME is used only when it is an absolute path. Otherwise HOME's .local/share is
    // used, and with neither set there is no default file.
    for (const auto& c : std::initializer_list<Case>{
             {"/x/data", "/home/me", fs::path("/x/data/tarvo/contacts.vcf")},
             {"relative", "/home/me", fs::path("/home/me/.local/share/tarvo/contacts.vcf")},
             {nullptr, nullptr, std::nullopt},
         }) {
        EXPECT_EQ(LinuxContactStore::defaultFile(c.xdgDataHome, c.home), c.file);
    }
}

// A name is shown and sent as one line of text, whatever bytes the file holds.
TEST(VCard, ANameIsOneLineOfTextWithoutControlCharacters) {
    // Escaped newlines and runs of control bytes, C1 ones included, give one space, and the name
    // is trimmed at both ends. A byte that is not UTF-8 becomes U+FFFD, and an escape byte does
    // not survive. Accented letters and a no-break space are kept as they are.
    const std::pair<std::string, std::string> cases[] = {
        {"Ann\\nLee", "Ann Lee"},
        {"Ann\\N\\nLee", "Ann Lee"},
        {"\\nAnn Lee\\n", "Ann Lee"},
        {"Ann\x01\x7F\xC2\x85Lee", "Ann Lee"},
        {"Ann \xFFLee", "Ann \xEF\xBF\xBDLee"},
        {"\x1B[31mAnn", "[31mAnn"},
        {"Zo\xC3\xAB \xC2\xA0Lee", "Zo\xC3\xAB \xC2\xA0Lee"},
    };
    for (const auto& [written, read] : cases) {
        const auto cards = tarvo::VCard::parse("BEGIN:VCARD\nFN:" + written + "\nEND:VCARD\n");
        ASSERT_EQ(cards.size(), 1u);
        EXPECT_EQ(cards[0].fullName, read) << written;
    }
}
