/*
 * Checks a store that answers "which contact names go with this email address or phone number"
 * from a vCard file on disk, and the vCard parser that turns each card's name into one line of
 * text. Each test writes a file into a temporary folder and builds a LinuxContactStore on its
 * path. It then queries the store directly or through a ContactDirectory, which adds log lines and
 * a coverage summary. Some tests give the store a FakeClock, which decides whether a parsed
 * reading may be kept. Those tests count readings() to see exactly when the file was parsed again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>

#include "Platform/Contacts/LinuxContactStore.h"
#include "Platform/Contacts/VCard.h"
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
// URI, a card without a name, a line outside any card, and two short numbers that differ only
// by a leading zero.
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
    "END:VCARD\n"
    "BEGIN:VCARD\n"
    "FN:Short Lead\n"
    "TEL:0123\n"
    "END:VCARD\n"
    "BEGIN:VCARD\n"
    "FN:Short\n"
    "TEL:123\n"
    "END:VCARD\n";

} // namespace

// The emails show that a handle is trimmed and compared without regard to case. Both Ann's card
// and Bo's carry that address, and their names come back in file order. An address found only
// outside any card matches nothing, and an empty handle matches nothing.
TEST(LinuxContactStore, FindsNamesByAddressAndNumberInAnExportedFile) {
    tarvo::testing::TemporaryFolder folder;
    const fs::path file = folder / "contacts.vcf";
    // Binary mode keeps the CRLF endings byte for byte, so the parser sees both kinds of line
    // ending.
    std::ofstream(file, std::ios::binary) << addressBook;
    const LinuxContactStore store(file);

    struct Case {
        std::string handle;
        Names names;
    };
    const Case emails[] = {
        {" ANN.LEE@example.com\t", {"Lee, Anne Marie", "Bo Chan"}},
        {"stray@example.com", {}},
        {"", {}},
    };
    for (const auto& c : emails) EXPECT_EQ(store.fullNamesMatchingEmailAddress(c.handle), c.names) << c.handle;
    // The phone cases show what counts as the same number. Ann's number matches in international
    // form, in national form with punctuation, and in the digits shown beside the third case. Bo's
    // tel: URI matches both the trunk-zero form and the 00 international form. "5550199" matches
    // the card without a name, so it yields one absent name, but "415 5550199" does not match it.
    // The tail "0132" alone matches nothing. "0123" and "123" each find only their own card, so a
    // leading zero counts for short numbers; "00123" matches neither.
    const Case phones[] = {
        {"+14155550132", {"Lee, Anne Marie"}},
        {"(415) 555-0132", {"Lee, Anne Marie"}},
        {"\xD9\xA4\xD9\xA1\xD9\xA5 \xD9\xA5\xD9\xA5\xD9\xA5 \xD9\xA0\xD9\xA1\xD9\xA3\xD9\xA2", {"Lee, Anne Marie"}},  // ٤١٥ ٥٥٥ ٠١٣٢
        {"020 7946 0958", {"Bo Chan"}},
        {"0044 20 7946 0958", {"Bo Chan"}},
        {"5550199", {std::nullopt}},
        {"415 5550199", {}},
        {"0132", {}},
        {"0123", {"Short Lead"}},
        {"123", {"Short"}},
        {"00123", {}},
        {"call me", {}},
    };
    for (const auto& c : phones) EXPECT_EQ(store.fullNamesMatchingPhoneNumber(c.handle), c.names) << c.handle;
}

// Access is checked against the file at each call, not fixed when the store is built. With no
// file, the status is denied, requestAccess resolves false, queries throw Failure, and whyNoAccess
// names the missing path. A folder in the file's place is denied with its own reason.
TEST(LinuxContactStore, AuthorisedExactlyWhileTheFileCanBeRead) {
    tarvo::testing::TemporaryFolder folder;
    const fs::path file = folder / "contacts.vcf";
    LinuxContactStore store(file);
    tarvo::RunLoop loop(std::make_shared<tarvo::FakeClock>());

    EXPECT_EQ(store.authorisationStatus(), ContactStore::denied);
    EXPECT_FALSE(tarvo::runUntilDone(loop, store.requestAccess()));
    EXPECT_THROW(store.fullNamesMatchingEmailAddress("ann@example.com"), ContactStore::Failure);
    EXPECT_EQ(LinuxContactStore(folder.path()).authorisationStatus(), ContactStore::denied);
    EXPECT_EQ(store.whyNoAccess(), "no contacts file at " + file.string());
    EXPECT_EQ(LinuxContactStore(folder.path()).whyNoAccess(), "the contacts file " + folder.path().string() + " is not a file");

    // Writing the file after construction is enough: the same store object now reports authorised
    // and gives no reason.
    std::ofstream(file) << addressBook;
    EXPECT_EQ(store.authorisationStatus(), ContactStore::authorised);
    EXPECT_EQ(store.whyNoAccess(), std::nullopt);
    EXPECT_TRUE(tarvo::runUntilDone(loop, store.requestAccess()));
}

// Through a ContactDirectory, a missing file gives one log line saying names will not be resolved.
// A lookup counts as "not looked up", not as "no contact for", and the coverage text carries the
// store's reason.
TEST(LinuxContactStore, AMissingFileIsSaidAsSuchNotAsARefusal) {
    tarvo::testing::TemporaryFolder folder;
    tarvo::RunLoop loop(std::make_shared<tarvo::FakeClock>());
    tarvo::ContactDirectory directory(std::make_shared<LinuxContactStore>(folder / "contacts.vcf"));
    tarvo::testing::CapturedPlainLog log;

    tarvo::runUntilDone(loop, directory.requestAccessIfNeeded());
    EXPECT_EQ(directory.name("+1 415 555 0132"), std::nullopt);

    EXPECT_EQ(log.lines(), std::vector<std::string>{"tarvo: no contacts file at " + (folder / "contacts.vcf").string() +
                                                    "; sender names will NOT be resolved"});
    EXPECT_EQ(directory.drainCoverage(), "named 0, no contact for 0, 1 not looked up (contacts: no contacts file at " +
                                             (folder / "contacts.vcf").string() + ")");
}

// With a readable file, the directory names Ann from a spaced international number. "555 0199"
// finds only the card without a name, and the coverage counts that as "no contact for".
TEST(LinuxContactStore, NamesSendersThroughTheDirectory) {
    tarvo::testing::TemporaryFolder folder;
    std::ofstream(folder / "contacts.vcf") << addressBook;
    tarvo::ContactDirectory directory(std::make_shared<LinuxContactStore>(folder / "contacts.vcf"));
    EXPECT_EQ(directory.name("+1 415 555 0132"), "Lee, Anne Marie");
    EXPECT_EQ(directory.name("555 0199"), std::nullopt);
    EXPECT_EQ(directory.drainCoverage(), "named 1, no contact for 1, 0 not looked up (contacts access: authorised)");
}

// defaultFile takes the XDG_DATA_HOME and HOME values. An absolute data folder gets
// tarvo/contacts.vcf added to it. A relative one is ignored in favour of HOME/.local/share, and
// with neither value there is no path.
TEST(LinuxContactStore, DefaultFileIsInTheUsersDataFolder) {
    struct Case {
        const char* xdgDataHome;
        const char* home;
        std::optional<fs::path> file;
    };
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
    // Each pair is the text written after "FN:" and the name expected back. Escaped line breaks
    // become a space and are trimmed at the ends. A run of control characters between words
    // becomes one space. A byte that is not valid UTF-8 is replaced, not dropped. Only the escape
    // character itself is removed from the terminal sequence, so the text after it stays. Valid
    // non-ASCII text passes through unchanged.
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
        // Each case is wrapped as a single card, so exactly one card must come back.
        const auto cards = tarvo::VCard::parse("BEGIN:VCARD\nFN:" + written + "\nEND:VCARD\n");
        ASSERT_EQ(cards.size(), 1u);
        EXPECT_EQ(cards[0].fullName, read) << written;
    }
}

namespace {

// A clock an hour past real time makes the file's times always look old enough, so the store keeps
// each reading until the file changes.
std::shared_ptr<tarvo::FakeClock> clockAnHourAhead() {
    auto clock = std::make_shared<tarvo::FakeClock>();
    clock->setDate(std::chrono::system_clock::now() + std::chrono::hours(1));
    return clock;
}

// Binary mode writes the text without newline translation, so sizes compare exactly.
void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Sets both the access and the modification time, which lets a test make a changed file carry the
// old times.
void setModified(const fs::path& file, const timespec& time) {
    const timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions that
// return void.
struct stat statusOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    return status;
}

} // namespace

// Each query used to read and parse the whole file; a large address book then cost a parse for
// every sender not seen before.
TEST(LinuxContactStore, ReadsTheFileOnceUntilItChanges) {
    tarvo::testing::TemporaryFolder folder;
    const fs::path file = folder / "contacts.vcf";
    write(file, addressBook);
    // The store gets the clock set an hour ahead.
    const LinuxContactStore store(file, clockAnHourAhead());

    // Sixty queries, including one for a number that is in no card, must cost one reading in all.
    for (int round = 0; round < 20; ++round) {
        EXPECT_EQ(store.fullNamesMatchingPhoneNumber("020 7946 0958"), Names{"Bo Chan"});
        EXPECT_EQ(store.fullNamesMatchingEmailAddress("ann.lee@example.com"), (Names{"Lee, Anne Marie", "Bo Chan"}));
        EXPECT_EQ(store.fullNamesMatchingPhoneNumber("+1 999 555 0000"), Names{});
    }
    EXPECT_EQ(store.readings(), 1u);

    // "Bo Chan" and "Bo Chen" are both 7 bytes, so the renamed text keeps the file's size.
    std::string renamed = addressBook;
    renamed.replace(renamed.find("Bo Chan"), 7, "Bo Chen");
    struct Change {
        const char* name;
        std::function<void()> make;
        const char* boIs;
    };
    // Every change must be noticed. The first is another file with the same size and the same
    // modification time, renamed over the old one. The second rewrites the file in place, longer.
    // The third rewrites it with its old modification time put back; that file holds the original
    // text, so Bo is still "Bo Chan".
    const Change changes[] = {
        {"another file of the same size and times renamed over it",
         [&] {
             const struct stat before = statusOf(file);
             write(folder / "new.vcf", renamed);
             setModified(folder / "new.vcf", before.st_mtim);
             ASSERT_EQ(statusOf(folder / "new.vcf").st_size, before.st_size);
             fs::rename(folder / "new.vcf", file);
         },
         "Bo Chen"},
        {"rewritten in place, longer", [&] { write(file, renamed + "BEGIN:VCARD\nFN:Cy\nEND:VCARD\n"); }, "Bo Chen"},
        {"rewritten in place with its old times set back", [&] {
             const struct stat before = statusOf(file);
             write(file, std::string(addressBook) + "BEGIN:VCARD\nFN:Cy\nEND:VCARD\n");
             setModified(file, before.st_mtim);
         },
         "Bo Chan"},
    };
    std::uint64_t readings = store.readings();
    // Each change must cost exactly one more reading across its two queries: the first query sees
    // the change and reads the file, and the second reuses that reading.
    for (const Change& change : changes) {
        change.make();
        EXPECT_EQ(store.fullNamesMatchingPhoneNumber("020 7946 0958"), Names{change.boIs}) << change.name;
        EXPECT_EQ(store.fullNamesMatchingPhoneNumber("020 7946 0958"), Names{change.boIs}) << change.name;
        EXPECT_EQ(store.readings(), ++readings) << change.name;
    }
}

// The file system's times move in ticks: a file written again within the tick it was read in
// looks unchanged, so a reading whose times are that recent is not kept.
TEST(LinuxContactStore, ReadsAgainWhileTheFilesTimesAreTooRecentToTellAChange) {
    // Here the clock stands one second past the file's change time, which is too recent to tell a
    // later write apart. So no reading is kept, and three queries make three readings.
    tarvo::testing::TemporaryFolder folder;
    const fs::path file = folder / "contacts.vcf";
    write(file, addressBook);
    auto clock = std::make_shared<tarvo::FakeClock>();
    const LinuxContactStore store(file, clock);
    const struct stat written = statusOf(file);
    clock->setDate(std::chrono::system_clock::time_point(std::chrono::seconds(written.st_ctim.tv_sec + 1)));

    for (int round = 0; round < 3; ++round) EXPECT_EQ(store.fullNamesMatchingPhoneNumber("555 0199"), Names{std::nullopt});
    EXPECT_EQ(store.readings(), 3u);

    // At 60 seconds past, the next query reads once more and that reading is kept, so three more
    // queries bring the total to 4, not 6.
    clock->setDate(std::chrono::system_clock::time_point(std::chrono::seconds(written.st_ctim.tv_sec + 60)));
    for (int round = 0; round < 3; ++round) EXPECT_EQ(store.fullNamesMatchingPhoneNumber("555 0199"), Names{std::nullopt});
    EXPECT_EQ(store.readings(), 4u);
}

// A file over the cap used to leave every sender unnamed without a word.
TEST(LinuxContactStore, AFileOverItsCapIsSaidInOneLineUntilItChanges) {
    // The file is grown to one byte past readLimit, which is 67108864 per the expected log text.
    tarvo::testing::TemporaryFolder folder;
    const fs::path file = folder / "contacts.vcf";
    write(file, addressBook);
    fs::resize_file(file, LinuxContactStore::readLimit + 1);
    auto store = std::make_shared<LinuxContactStore>(file, clockAnHourAhead());
    tarvo::ContactDirectory directory(store);
    tarvo::testing::CapturedPlainLog log;

    // Three lookups through the directory and one direct query all fail. Yet the log holds a
    // single line and the store read once, so the refusal is remembered until the file changes.
    for (const char* handle : {"+1 415 555 0132", "ann.lee@example.com", "020 7946 0958"}) {
        EXPECT_EQ(directory.name(handle), std::nullopt) << handle;
    }
    EXPECT_THROW(store->fullNamesMatchingPhoneNumber("555 0199"), ContactStore::Failure);
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "tarvo: did not read " + file.string() + ": it holds more than 67108864 bytes; sender "
                               "names will NOT be resolved until the contacts file changes"});
    EXPECT_EQ(store->readings(), 1u);

    // Renaming a normal-sized file over the large one lifts the refusal without a further log
    // line.
    write(folder / "new.vcf", addressBook);
    fs::rename(folder / "new.vcf", file);
    EXPECT_EQ(store->fullNamesMatchingPhoneNumber("555 0199"), Names{std::nullopt});
    EXPECT_EQ(log.lines().size(), 1u);
}
