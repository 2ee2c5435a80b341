/*
 * Tests refreshPermissionsNow. It looks at the Messages database at the path the companion was
 * made with, then sets canReadMessages and blockedReason and reports the result in status(). The
 * first test checks a readable database, one missing a column, a text file, a missing path and a
 * folder. The others show that a readable look clears a reason left by a tick, and that
 * readability is taken away only after two looks in a row fail.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "CompanionTest.h"
#include "TarvoBase/Spawn.h"

using tarvo::runUntilDone;
using tarvo::spawn;
using tarvo::testing::CompanionTest;
using tarvo::testing::MessagesDatabaseFixture;

namespace {

// The reason the service is given for a file that is missing, not SQLite, or not a file.
const std::string fullDiskAccess =
    "Tarvo needs Full Disk Access to read Messages. System Settings → Privacy & Security → Full Disk Access.";

} // namespace

TEST_F(CompanionTest, ThePermissionRefreshReadsTheRealDatabase) {
    MessagesDatabaseFixture whole(folder / "whole.db");
    // Built without the `text` column of `message`, so the file opens but its shape is refused
    // with a reason of its own.
    MessagesDatabaseFixture withoutText(folder / "without-text.db", {.withoutColumns = {{"message", {"text"}}}});
    std::ofstream(folder / "notes.db") << "these are notes, not a database\n";

    // A folder with a database name, so only the file-type check can refuse it.
    std::filesystem::create_directories(folder / "a-folder.db");
    const std::string shape = "The Messages database is not the shape Tarvo knows how to read: `message` has no `text`";
    struct Case {
        std::filesystem::path path;
        bool canRead;
        std::optional<std::string> blockedReason;
        // `status` says what is wrong with the file here; the service hears the sentence above.
        std::string line;
    };
    const Case cases[] = {
        {whole.path(), true, std::nullopt, "tarvo: Messages can be read at " + whole.path().string()},
        {withoutText.path(), false, shape,
         "tarvo: Messages cannot be read — " + withoutText.path().string() + ": " + shape},
        {folder / "notes.db", false, fullDiskAccess,
         "tarvo: Messages cannot be read — " + (folder / "notes.db").string() + ": not a database SQLite can read"},
        {folder / "nowhere.db", false, fullDiskAccess,
         "tarvo: Messages cannot be read — " + (folder / "nowhere.db").string() + ": no file there"},
        {folder / "a-folder.db", false, fullDiskAccess,
         "tarvo: Messages cannot be read — " + (folder / "a-folder.db").string() + ": not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        auto companion = makeCompanion(c.path);
        runUntilDone(loop, companion->refreshPermissionsNow());
        EXPECT_EQ(companion->state().canReadMessages, c.canRead);
        EXPECT_EQ(companion->state().blockedReason, c.blockedReason);
        const std::string status = companion->status();
        // For an unreadable file, the log line is cut just after "— ", an em dash of three bytes
        // plus a space, hence + 4. So "tarvo: Messages cannot be read — /t/notes.db: not a
        // database SQLite can read" leaves "/t/notes.db: not a database SQLite can read" to look
        // for in the status.
        EXPECT_NE(status.find(c.canRead ? "messages: readable at " + c.path.string()
                                        : "messages: not readable — " + c.line.substr(c.line.find("— ") + 4)),
                  std::string::npos)
            << status;
    }
    // Looking at a missing path must not create it.
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere.db"));
}

TEST_F(CompanionTest, AReadableDatabaseClearsTheReasonAnEarlierTickGave) {
    auto companion = makeCompanion(readableDatabase());
    // A tick alone leaves a blocked reason, which the assertion requires before the refresh.
    spawn(companion->requestTick());
    settle();
    ASSERT_TRUE(companion->state().blockedReason.has_value());

    runUntilDone(loop, companion->refreshPermissionsNow());

    EXPECT_TRUE(companion->state().canReadMessages);
    EXPECT_EQ(companion->state().blockedReason, std::nullopt);
}

// A file read before that one look cannot read (replaced, or a disk that answered late) is still
// taken as readable; the next look that cannot read it either says so, and one that can clears it.
TEST_F(CompanionTest, OnlyLooksInARowThatCannotReadTheDatabaseTakeMessagesAway) {
    const std::filesystem::path database = readableDatabase();
    const std::filesystem::path away = folder / "away.db";
    auto companion = makeCompanion(database);
    runUntilDone(loop, companion->refreshPermissionsNow());
    ASSERT_TRUE(companion->state().canReadMessages);

    // First failed look after a readable one: still readable, with no reason.
    std::filesystem::rename(database, away);
    runUntilDone(loop, companion->refreshPermissionsNow());
    EXPECT_TRUE(companion->state().canReadMessages);
    EXPECT_EQ(companion->state().blockedReason, std::nullopt);

    // Second failed look in a row: unreadable, with the Full Disk Access reason.
    runUntilDone(loop, companion->refreshPermissionsNow());
    EXPECT_FALSE(companion->state().canReadMessages);
    EXPECT_EQ(companion->state().blockedReason, fullDiskAccess);

    std::filesystem::rename(away, database);
    runUntilDone(loop, companion->refreshPermissionsNow());
    EXPECT_TRUE(companion->state().canReadMessages);
    // The readable look just before this one reset the count, so this single failure leaves it
    // readable.
    std::filesystem::rename(database, away);
    runUntilDone(loop, companion->refreshPermissionsNow());
    EXPECT_TRUE(companion->state().canReadMessages) << "a readable look starts the count again";
}
