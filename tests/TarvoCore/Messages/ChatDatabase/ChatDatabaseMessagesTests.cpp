/*
 * Tests of ChatDatabase::messages against fixture databases built row by row: which rows a reading
 * returns and in what order, how a page resumes from a ScanPosition, and how text, chat fields and
 * attachments are derived and cleaned. MessagesTest shares one chat, one fixture and a set of
 * options across each test; its read helper builds a new ChatDatabase on every call, so options
 * changed in a test body apply to the next read. Other tests build their own fixtures to drop
 * tables or columns, or to damage the file, and check the failure or the counted skips that
 * follow.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ChatDatabaseTest.h"
#include "Support/TypedStream.h"

using namespace std::chrono_literals;
using tarvo::ChatDatabase;
using tarvo::testing::ChatDatabaseTest;
using tarvo::testing::MessagesDatabaseFixture;
using tarvo::testing::typedStreamHolding;

namespace {

// Scales a date in seconds to the nanosecond form, so tests can store one row's date either way;
// both forms fall in the same second, as the cursor test shows.
constexpr std::int64_t second = tarvo::testing::appleNanosecondsPerSecond;
// A base date in seconds; nanosecond dates are built as t * second plus an offset.
constexpr std::int64_t t = 780000000;

// Turns a stored date in seconds into a ChatDatabase::Date cursor; at(0) is early enough that
// every row in these tests comes back.
const auto at = tarvo::testing::appleDate;

// Message guids in batch order, so each test compares order and membership in one check.
std::vector<std::string> guids(const ChatDatabase::MessageBatch& batch) {
    std::vector<std::string> out;
    for (const auto& message : batch.messages) out.push_back(message.guid);
    return out;
}

// A message with text in one chat, for tests about which rows come back.
class MessagesTest : public ChatDatabaseTest {
protected:
    // Returns the new row's id so attachments can be tied to it; an associatedType of 0 is among
    // the types a reading keeps.
    std::int64_t add(const std::string& guid, std::int64_t date, std::int64_t associatedType = 0) {
        return fixture.addMessage(
            {.guid = guid, .chat = chat, .date = date, .text = "text of " + guid, .associatedMessageType = associatedType});
    }

    // A fresh ChatDatabase per call picks up whatever options the test has set by then, such as
    // ownHome or homeFolders.
    ChatDatabase::MessageBatch read(ChatDatabase::Date after, int limit = 500) const {
        return ChatDatabase(chatDbPath(), options).messages(after, limit);
    }

    ChatDatabase::Options options;
    // Declared before chat because chat's initializer calls into the fixture; swapping the two
    // would use it before it is built.
    MessagesDatabaseFixture fixture{chatDbPath()};
    std::int64_t chat = fixture.addChat({.chatIdentifier = "+15550001"});
};

} // namespace

// The cursor at(t) + 700ms still leaves out a row at t plus 999999999 nanoseconds: every row in
// the cursor's whole second t is excluded. nextSecond, stored in seconds as t + 1, sorts before
// nextSecondLate, which is 0.9 s into that second.
TEST_F(MessagesTest, OnlyRowsAfterTheCursorsWholeSecondComeBackOldestFirst) {
    add("sameSecondInNanoseconds", t * second + 999999999);
    add("nextSecondLate", (t + 1) * second + 900000000);
    add("sameSecondInSeconds", t);
    add("nextSecond", t + 1);
    add("later", (t + 60) * second);

    EXPECT_EQ(guids(read(at(t) + 700ms)), (std::vector<std::string>{"nextSecond", "nextSecondLate", "later"}));
    EXPECT_EQ(guids(read(at(t) + 700ms, 2)), (std::vector<std::string>{"nextSecond", "nextSecondLate"}));
    // Each reading must remove whatever working copies it made in the test folder.
    EXPECT_TRUE(leftoverCopies().empty());
}

// Same-date rows are ordered by ROWID. Pages of two go: earlier and b1, ending at rowIds[0]; b2
// and b3, ending at rowIds[2]; b4 and the dropped row, which returns only b4 but ends at
// rowIds[4]; then later, whose row id is rowIds[0] + 1 because it was added right after b1.
TEST_F(MessagesTest, ReadingGoesOnPastARowAmongRowsOfOneDate) {
    // Five rows stored under one date, out of ROWID order among rows of other dates, the last
    // without text; a limit of two must walk them all, each once.
    std::vector<std::int64_t> rowIds;
    rowIds.push_back(add("b1", t * second + 5));
    add("later", (t + 1) * second);
    rowIds.push_back(add("b2", t * second + 5));
    add("earlier", t * second + 4);
    rowIds.push_back(add("b3", t * second + 5));
    rowIds.push_back(add("b4", t * second + 5));
    rowIds.push_back(fixture.addMessage({.guid = "dropped", .chat = chat, .date = t * second + 5}));

    std::vector<std::string> walked;
    std::optional<ChatDatabase::ScanPosition> pastRow;
    std::vector<ChatDatabase::ScanPosition> scanned;
    // At most five pages, so a paging that never reports its end cannot loop for ever; the walk
    // needs four.
    for (int page = 0; page < 5; ++page) {
        // A cursor at t - 1 admits every row here, since the earliest date is within second t.
        const auto batch = ChatDatabase(chatDbPath()).messages(at(t - 1), 2, pastRow);
        // A batch with no scannedThrough means nothing was left to look at, which ends the walk.
        if (!batch.scannedThrough) break;
        for (const auto& guid : guids(batch)) walked.push_back(guid);
        scanned.push_back(*batch.scannedThrough);
        pastRow = batch.scannedThrough;
    }

    EXPECT_EQ(walked, (std::vector<std::string>{"earlier", "b1", "b2", "b3", "b4", "later"}));
    // The page that ends on the row without text still reports it as looked at.
    const std::vector<ChatDatabase::ScanPosition> expected{{t * second + 5, rowIds[0]},
                                                           {t * second + 5, rowIds[2]},
                                                           {t * second + 5, rowIds[4]},
                                                           {(t + 1) * second, rowIds[0] + 1}};
    EXPECT_EQ(scanned, expected);
}

TEST_F(MessagesTest, ReactionsAreLeftOut) {
    // Each row's date is t plus its type, so the output order follows the type. Types 2000, 2003,
    // 2006, 3000 and 3006 are dropped; 1999, 2007, 2999 and 3007 on either side of them are kept.
    const std::int64_t types[] = {0, 1000, 1999, 2000, 2003, 2006, 2007, 2999, 3000, 3006, 3007};
    for (std::int64_t type : types) add("type" + std::to_string(type), t + type, type);
    EXPECT_EQ(guids(read(at(0))),
              (std::vector<std::string>{"type0", "type1000", "type1999", "type2007", "type2999", "type3007"}));
}

// With associated_message_type absent, the reading neither fails nor filters, and the row comes
// back.
TEST_F(ChatDatabaseTest, WithoutTheReactionColumnNoRowIsLeftOut) {
    MessagesDatabaseFixture fixture(chatDbPath(), {.withoutColumns = {{"message", {"associated_message_type"}}}});
    const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
    fixture.addMessage({.guid = "a", .chat = chat, .date = t, .text = "hi"});
    EXPECT_EQ(guids(ChatDatabase(chatDbPath()).messages(at(0), 500)), (std::vector<std::string>{"a"}));
}

// short and long have no text column, so their body is read; long comes back whole at 40000 bytes.
// medium's empty text also falls back to the body. plainWins keeps its plain text, trimmed to
// "plain". onlyObjects and unreadableBody are dropped and make the two skipped rows. cleaned has
// the characters around its words removed, leaving "seethis".
TEST_F(MessagesTest, TextComesFromTheRichTextBodyOnlyWhenThePlainTextIsEmpty) {
    const std::string longText = std::string(39999, 'a') + "z";
    const std::string mediumText = std::string(299, 'b') + "\xC3\xA9"; // 301 bytes
    fixture.addMessage({.guid = "short", .chat = chat, .date = t + 1, .attributedBody = typedStreamHolding("hello")});
    fixture.addMessage({.guid = "medium", .chat = chat, .date = t + 2, .text = "", .attributedBody = typedStreamHolding(mediumText)});
    fixture.addMessage({.guid = "long", .chat = chat, .date = t + 3, .attributedBody = typedStreamHolding(longText)});
    fixture.addMessage({.guid = "plainWins", .chat = chat, .date = t + 4, .text = " plain\n", .attributedBody = typedStreamHolding("rich")});
    // Blanks and object replacement characters are text, so the body is not consulted; cleaned,
    // nothing is left and the row is dropped.
    fixture.addMessage({.guid = "onlyObjects",
                        .chat = chat,
                        .date = t + 5,
                        .text = " \xEF\xBF\xBC\n\xEF\xBF\xBC\t",
                        .attributedBody = typedStreamHolding("rich")});
    fixture.addMessage({.guid = "unreadableBody", .chat = chat, .date = t + 6, .attributedBody = tarvo::testing::Bytes{1, 2, 3}});
    fixture.addMessage({.guid = "cleaned", .chat = chat, .date = t + 7, .text = "\xEF\xBF\xBC\xE2\x80\xA8 see\xEF\xBF\xBCthis\xC2\xA0\n"});

    const auto batch = read(at(0));

    ASSERT_EQ(guids(batch), (std::vector<std::string>{"short", "medium", "long", "plainWins", "cleaned"}));
    EXPECT_EQ(batch.messages[0].text, "hello");
    EXPECT_EQ(batch.messages[1].text, mediumText);
    EXPECT_EQ(batch.messages[2].text, longText);
    EXPECT_EQ(batch.messages[3].text, "plain");
    EXPECT_EQ(batch.messages[4].text, "seethis");
    EXPECT_EQ(batch.skippedWithoutText, 2);
    EXPECT_EQ(batch.attachmentsUnavailable, std::nullopt);
}

// Expected values follow the Message field order. A message from me has no handle. The display
// name " Team " comes back untrimmed, while an empty display name becomes nullopt. Nanoseconds t *
// second + 250000000 read back as at(t) + 250ms.
TEST_F(MessagesTest, MessageFields) {
    const auto alice = fixture.addHandle("alice@example.com");
    const auto bob = fixture.addHandle("+15550002");
    const auto carol = fixture.addHandle("+15550003");
    const auto pair = fixture.addChat({.chatIdentifier = "pair", .serviceName = "SMS"});
    const auto group = fixture.addChat({.chatIdentifier = "chat42", .serviceName = "IMESSAGE", .displayName = " Team "});
    const auto unnamed = fixture.addChat({.chatIdentifier = "chat43", .serviceName = std::nullopt, .displayName = ""});
    for (auto handle : {alice, bob}) fixture.addChatHandle(pair, handle);
    for (auto handle : {alice, bob, carol}) {
        fixture.addChatHandle(group, handle);
        fixture.addChatHandle(unnamed, handle);
    }
    fixture.addMessage({.guid = "p", .chat = pair, .date = t * second + 250000000, .text = "a", .handle = bob});
    fixture.addMessage({.guid = "g", .chat = group, .date = (t + 1) * second, .text = "b", .isFromMe = true});
    fixture.addMessage({.guid = "u", .chat = unnamed, .date = (t + 2) * second, .text = "c", .handle = carol});

    const auto batch = read(at(0));

    using Message = ChatDatabase::Message;
    const std::vector<Message> expected{
        {"p", "pair", false, "+15550002", "a", at(t) + 250ms, true, false, std::nullopt, {}},
        {"g", "chat42", true, std::nullopt, "b", at(t + 1), false, true, " Team ", {}},
        {"u", "chat43", false, "+15550003", "c", at(t + 2), true, true, std::nullopt, {}},
    };
    EXPECT_EQ(batch.messages, expected);
}

// A row with a null guid, or in a chat with a null chat_identifier, is dropped and counted in
// skippedWithoutText alongside rows without text.
TEST_F(MessagesTest, RowsWithoutGuidOrChatIdentifierAreCounted) {
    const auto nameless = fixture.addChat({.chatIdentifier = "x"});
    fixture.execute("update chat set chat_identifier = null where ROWID = " + std::to_string(nameless));
    fixture.addMessage({.guid = std::nullopt, .chat = chat, .date = t + 1, .text = "a"});
    fixture.addMessage({.guid = "n", .chat = nameless, .date = t + 2, .text = "b"});
    add("kept", t + 3);
    const auto batch = read(at(0));
    EXPECT_EQ(guids(batch), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(batch.skippedWithoutText, 2);
}

// a1 takes its name from transferName and its type from the .JPG extension. The attachment with a
// null guid is left out. a3 has no file name, so it gets "attachment"; its uti wins over its
// stored mimeType, and its negative total is read as 0. a4's size of 1234 is read from the file on
// disk once its ~ path expands to ownHome. fileOnly's text cleans to empty, but its attachment
// keeps it and it is not counted as skipped.
TEST_F(MessagesTest, AttachmentsComeWithTheirMessages) {
    const auto home = folder / "home";
    std::filesystem::create_directories(home / "Library/Messages/Attachments");
    write(home / "Library/Messages/Attachments/voice.caf", std::string(1234, 'v'));
    options.ownHome = home.string();

    const auto photoMessage = add("photo", t + 1);
    const auto fileOnly = fixture.addMessage({.guid = "fileOnly", .chat = chat, .date = t + 2, .text = "\xEF\xBF\xBC"});
    add("plain", t + 3);
    fixture.addAttachment(photoMessage, {.guid = "a1", .filename = "/data/IMG_1.heic", .transferName = "photo.JPG", .totalBytes = 2048, .isCommsafetySensitive = true});
    fixture.addAttachment(photoMessage, {.guid = std::nullopt, .filename = "/data/skipped.png"});
    fixture.addAttachment(photoMessage, {.guid = "a3", .uti = "com.apple.coreaudio-format", .mimeType = "audio/mp4", .totalBytes = -5});
    fixture.addAttachment(fileOnly, {.guid = "a4", .filename = "~/Library/Messages/Attachments/voice.caf", .mimeType = " image/png ", .isSticker = true});

    const auto batch = read(at(0));

    using Attachment = ChatDatabase::Attachment;
    ASSERT_EQ(guids(batch), (std::vector<std::string>{"photo", "fileOnly", "plain"}));
    EXPECT_EQ(batch.messages[0].attachments,
              (std::vector<Attachment>{
                  {"a1", "photo.JPG", "image/jpeg", 2048, std::nullopt, true, "/data/IMG_1.heic"},
                  {"a3", "attachment", "audio/x-caf", 0, "voice", false, std::nullopt},
              }));
    EXPECT_EQ(batch.messages[1].text, "");
    EXPECT_EQ(batch.messages[1].attachments,
              (std::vector<Attachment>{{"a4", "voice.caf", "image/png", 1234, "sticker", false,
                                        (home / "Library/Messages/Attachments/voice.caf").string()}}));
    EXPECT_TRUE(batch.messages[2].attachments.empty());
    EXPECT_EQ(batch.skippedWithoutText, 0);
    EXPECT_EQ(batch.attachmentsUnavailable, std::nullopt);
}

// Three hundred older rows between the returned ones test that attachments are matched by message
// row, not by position. The attachments of the reaction and of the row before the cursor go to no
// returned message, and each message's files keep their insertion order.
TEST_F(MessagesTest, EachMessageGetsItsOwnFilesWhereverItsRowLies) {
    const auto attachmentGuids = [](const ChatDatabase::Message& message) {
        std::vector<std::string> out;
        for (const auto& attachment : message.attachments) out.push_back(attachment.guid);
        return out;
    };
    fixture.execute("begin");
    const auto first = add("first", t + 1);
    const auto reaction = add("reaction", t + 2, 2000);
    const auto early = add("early", t - 100);
    const auto second = add("second", t + 3);
    // Rows the reading never returns, enough of them to part the rows around them.
    for (int i = 0; i < 300; ++i) add("old" + std::to_string(i), t - 200);
    const auto far = add("far", t + 4);
    fixture.addAttachment(first, {.guid = "f1"});
    fixture.addAttachment(reaction, {.guid = "ofTheReaction"});
    fixture.addAttachment(early, {.guid = "ofTheEarlyOne"});
    fixture.addAttachment(second, {.guid = "s1"});
    fixture.addAttachment(far, {.guid = "x1"});
    fixture.addAttachment(second, {.guid = "s2"});
    fixture.addAttachment(far, {.guid = "x2"});
    fixture.execute("commit");

    const auto batch = read(at(t));

    ASSERT_EQ(guids(batch), (std::vector<std::string>{"first", "second", "far"}));
    EXPECT_EQ(attachmentGuids(batch.messages[0]), (std::vector<std::string>{"f1"}));
    EXPECT_EQ(attachmentGuids(batch.messages[1]), (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(attachmentGuids(batch.messages[2]), (std::vector<std::string>{"x1", "x2"}));
}

// For each shape, the file-only message is dropped and counted, "words" still comes back, and
// attachmentsUnavailable carries the sentence. Missing columns are named in sorted order,
// is_sticker before uti.
TEST_F(ChatDatabaseTest, WithoutTheAttachmentTableFileOnlyMessagesAreDroppedAndCounted) {
    struct Case {
        MessagesDatabaseFixture::Shape shape;
        std::string sentence;
    };
    const Case cases[] = {
        {{.withoutTables = {"attachment"}},
         "The Messages database is not the shape Tarvo knows how to read: the table `attachment` is missing entirely"},
        {{.withoutColumns = {{"attachment", {"uti", "is_sticker"}}}},
         "The Messages database is not the shape Tarvo knows how to read: `attachment` has no `is_sticker`, `uti`"},
        {{.withoutTables = {"message_attachment_join"}},
         "Reading the Messages database failed: reading attachments: no such table: message_attachment_join"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto file = folder / ("shape" + std::to_string(n++) + ".db");
        MessagesDatabaseFixture fixture(file, c.shape);
        const auto chat = fixture.addChat({.chatIdentifier = "+15550001"});
        fixture.addMessage({.guid = "words", .chat = chat, .date = t + 1, .text = "hi"});
        const auto fileOnly = fixture.addMessage({.guid = "fileOnly", .chat = chat, .date = t + 2});
        fixture.addAttachment(fileOnly, {.guid = "a1", .filename = "/data/a.png"});

        const auto batch = ChatDatabase(file).messages(at(0), 500);

        EXPECT_EQ(guids(batch), (std::vector<std::string>{"words"})) << c.sentence;
        EXPECT_EQ(batch.skippedWithoutText, 1);
        EXPECT_EQ(batch.attachmentsUnavailable, c.sentence);
    }
    EXPECT_TRUE(leftoverCopies().empty());
}

// A malformed file fails with SQLite's own message, and a missing handle.id fails as
// schemaChanged. Neither is reported as an empty reading.
TEST_F(ChatDatabaseTest, MessagesFromADamagedOrMisshapenDatabaseFail) {
    makeDamagedDatabase();
    try {
        ChatDatabase(chatDbPath()).messages(at(0), 500);
        ADD_FAILURE() << "a damaged database read as nothing new";
    } catch (const ChatDatabase::Failure& failure) {
        EXPECT_EQ(failure.description(), "Reading the Messages database failed: database disk image is malformed");
    }

    const auto misshapen = folder / "misshapen.db";
    MessagesDatabaseFixture fixture(misshapen, {.withoutColumns = {{"handle", {"id"}}}});
    try {
        ChatDatabase(misshapen).messages(at(0), 500);
        ADD_FAILURE() << "no failure";
    } catch (const ChatDatabase::Failure& failure) {
        EXPECT_EQ(failure, ChatDatabase::Failure::schemaChanged("`handle` has no `id`"));
    }
    EXPECT_TRUE(leftoverCopies().empty());
}

// The lone 0xFF byte and the truncated 0xC3 each become one U+FFFD replacement character, in every
// field and in outboundSends too. localPath alone keeps the raw bytes, so the file can still be
// found on disk.
TEST_F(MessagesTest, EveryTextReadIsWellFormedUtf8) {
    const std::string odd = "a\xFF" "b\xC3";
    const std::string mended = "a\xEF\xBF\xBD" "b\xEF\xBF\xBD";
    const auto handle = fixture.addHandle("+1555" + odd);
    const auto group = fixture.addChat({.chatIdentifier = "chat" + odd, .displayName = "Team" + odd});
    const auto message = fixture.addMessage(
        {.guid = "g" + odd, .chat = group, .date = t + 1, .text = "hi" + odd, .isFromMe = true, .handle = handle});
    fixture.addAttachment(message, {.guid = "a" + odd, .filename = "/data/x" + odd, .mimeType = "image/png" + odd});
    fixture.addAttachment(message, {.guid = "b", .filename = "/data/y" + odd});

    const auto batch = read(at(0));

    ASSERT_EQ(batch.messages.size(), 1u);
    const auto& m = batch.messages[0];
    EXPECT_EQ(m.guid, "g" + mended);
    EXPECT_EQ(m.chatIdentifier, "chat" + mended);
    EXPECT_EQ(m.handle, "+1555" + mended);
    EXPECT_EQ(m.groupName, "Team" + mended);
    EXPECT_EQ(m.text, "hi" + mended);
    ASSERT_EQ(m.attachments.size(), 2u);
    EXPECT_EQ(m.attachments[0].guid, "a" + mended);
    EXPECT_EQ(m.attachments[0].filename, "x" + mended);
    EXPECT_EQ(m.attachments[0].mimeType, "image/png" + mended);
    // The path names the file on the disk, whatever its bytes.
    EXPECT_EQ(m.attachments[0].localPath, "/data/x" + odd);
    EXPECT_EQ(m.attachments[1].filename, "y" + mended);

    const ChatDatabase database(chatDbPath());
    const auto sends = database.outboundSends(at(0), 10);
    ASSERT_TRUE(sends.isObserved());
    ASSERT_EQ(sends.value().size(), 1u);
    EXPECT_EQ(sends.value()[0].guid, "g" + mended);
    EXPECT_EQ(sends.value()[0].chatIdentifier, "chat" + mended);
}

// Only a leading tilde whose user homeFolder resolves is expanded. An unknown user, or a tilde in
// the middle of a path, is left as stored. The guid is the stored path, so the check at index i
// reads back case i in order of addition.
TEST_F(MessagesTest, TildePathsAreTheirUsersHomeFolders) {
    struct Homes final : tarvo::HomeFolders {
        std::optional<std::string> homeFolder(const std::string& user) const override {
            if (user == "ada") return "/home/ada";
            return std::nullopt;
        }
    };
    options.homeFolders = std::make_shared<Homes>();
    const std::pair<std::string, std::string> cases[] = {
        {"~ada", "/home/ada"},
        {"~ada/Library/b.png", "/home/ada/Library/b.png"},
        {"~nobody/c.png", "~nobody/c.png"},
        {"/data/~ada/d.png", "/data/~ada/d.png"},
    };
    const auto message = add("files", t + 1);
    for (const auto& [stored, expanded] : cases) {
        fixture.addAttachment(message, {.guid = stored, .filename = stored, .totalBytes = 1});
    }

    const auto batch = read(at(0));

    ASSERT_EQ(batch.messages.size(), 1u);
    ASSERT_EQ(batch.messages[0].attachments.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(batch.messages[0].attachments[i].localPath, cases[i].second) << cases[i].first;
    }
}

// One ChatDatabase is read again and again. Equal batches come back while nothing changes, yet a
// file's new size on disk, a text edit of the same length and a new total_bytes are each seen by
// the very next reading.
TEST_F(MessagesTest, ARepeatedReadingSeesEveryChangeOfTheDatabaseAndOfFilesSizedOnDisk) {
    const auto home = folder / "home";
    std::filesystem::create_directories(home);
    write(home / "voice.caf", std::string(10, 'v'));
    options.ownHome = home.string();
    const auto photo = add("photo", t + 1);
    const auto voice = add("voice", t + 2);
    fixture.addAttachment(photo, {.guid = "a1", .filename = "/data/IMG_1.heic", .totalBytes = 2048});
    fixture.addAttachment(voice, {.guid = "a2", .filename = "~/voice.caf", .mimeType = "audio/x-caf"});
    const ChatDatabase database(chatDbPath(), options);
    const auto sizes = [&] {
        const auto batch = database.messages(at(0), 500);
        std::vector<std::int64_t> out;
        for (const auto& message : batch.messages) out.push_back(message.attachments.at(0).sizeBytes);
        return out;
    };

    const auto first = database.messages(at(0), 500);
    EXPECT_EQ(database.messages(at(0), 500), first);
    EXPECT_EQ(sizes(), (std::vector<std::int64_t>{2048, 10}));

    write(home / "voice.caf", std::string(25, 'v'));
    EXPECT_EQ(sizes(), (std::vector<std::int64_t>{2048, 25}));

    // The same length in place, so that only the row's bytes tell.
    fixture.execute("update message set text = 'TEXT OF PHOTO' where guid = 'photo'");
    EXPECT_EQ(database.messages(at(0), 500).messages.at(0).text, "TEXT OF PHOTO");
    fixture.execute("update attachment set total_bytes = 4096 where guid = 'a1'");
    EXPECT_EQ(sizes(), (std::vector<std::int64_t>{4096, 25}));
}
