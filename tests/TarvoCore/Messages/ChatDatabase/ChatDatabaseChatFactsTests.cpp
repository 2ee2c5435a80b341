#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "ChatDatabaseTest.h"
#include "ReferenceReading.h"

using tarvo::ChatDatabase;
using tarvo::SqliteConnection;
using tarvo::testing::ChatDatabaseTest;
using tarvo::testing::MessagesDatabaseFixture;
using tarvo::testing::referenceBatch;

namespace {

constexpr std::int64_t t = 780000000;

// 300 chats whose identifiers fill a dozen pages, chat 151 with a name longer than a page, each
// chat with two participants, its own handle and the next, chat 146 with a third; two messages
// in each of the chats 145 to 154, from the chat's own handle.
constexpr const char* filling = R"(
begin;
with recursive n(i) as (select 1 union all select i + 1 from n where i < 301)
insert into handle (ROWID, id, service) select i, '+1555' || printf('%07d', i), 'iMessage' from n;
with recursive n(i) as (select 1 union all select i + 1 from n where i < 300)
insert into chat (ROWID, guid, chat_identifier, service_name, display_name)
select i, 'chat' || i, 'chat' || i || '-' || replace(hex(zeroblob(60)), '0', 'c'), 'iMessage',
       case when i = 151 then replace(hex(zeroblob(2500)), '0', 'x') end from n;
insert into chat_handle_join select ROWID, ROWID from chat;
insert into chat_handle_join select ROWID, ROWID + 1 from chat;
insert into chat_handle_join values (146, 1);
with recursive n(i) as (select 0 union all select i + 1 from n where i < 19)
insert into message (ROWID, guid, text, date, handle_id) select i + 1, 'm' || i, 'text ' || i, {t} + i, 145 + i / 2 from n;
insert into chat_message_join select handle_id, ROWID from message;
commit;
)";

} // namespace

// The readings keep what they read of the chats, their participants and the handles for as
// long as the copy is not written where those tables lie; each change to one of them reaches the
// next reading all the same, whether it is still in the writer's log, was copied back with the
// log started over, or the log was emptied.
TEST_F(ChatDatabaseTest, EachChangeOfTheChatsAndHandlesReachesTheNextReading) {
    struct Change {
        const char* name;
        const char* sql;
    };
    const Change changes[] = {
        {"a chat renamed", "update chat set display_name = 'Renamed' where ROWID = 150"},
        {"a name longer than a page changed", "update chat set display_name = replace(hex(zeroblob(2500)), '0', 'y') "
                                              "where ROWID = 151"},
        {"a service changed", "update chat set service_name = 'SMS' where ROWID = 152"},
        {"a participant added, making a group", "insert into chat_handle_join values (153, 1)"},
        {"a participant removed, leaving no group", "delete from chat_handle_join where chat_id = 146 and handle_id = 147"},
        {"a handle's address changed", "update handle set id = '+19990000' where ROWID = 148"},
        {"a chat deleted", "delete from chat where ROWID = 149"},
        {"a chat put in the place of another", "delete from chat where ROWID = 154; insert into chat (ROWID, guid, "
                                               "chat_identifier, service_name) values (154, 'other', 'other', 'SMS')"},
        {"a message in a new chat", "insert into chat (ROWID, guid, chat_identifier) values (1000, 'new', 'new');"
                                    "insert into chat_message_join values (1000, 3)"},
        {"the handles dropped and made again",
         "drop table handle; create table handle (ROWID integer primary key autoincrement, id text not null, service "
         "text); insert into handle (ROWID, id) values (145, 'again 145'), (150, 'again 150')"},
        {"the handles renamed away and made anew",
         "alter table handle rename to old_handle; create table handle (ROWID integer primary key autoincrement, id "
         "text not null, service text); insert into handle (ROWID, id) values (145, 'anew 145'), (150, 'anew 150')"},
        {"the participants dropped and made again",
         "drop table chat_handle_join; create table chat_handle_join (chat_id integer, handle_id integer);"
         "insert into chat_handle_join values (147, 1), (147, 2), (147, 3)"},
    };
    struct Then {
        const char* name;
        const char* sql;
    };
    const std::string afterwards = fmt::format(
        "insert into message (guid, text, date) values ('later', 'later', {});"
        "insert into chat_message_join values (10, last_insert_rowid())",
        t + 100);
    const Then thens[] = {
        {"in the log", ""},
        {"copied back, the log started over", "pragma wal_checkpoint(restart)"},
        {"copied back, the log emptied", "pragma wal_checkpoint(truncate)"},
    };
    int n = 0;
    for (const Change& change : changes) {
        for (const Then& then : thens) {
            SCOPED_TRACE(std::string(change.name) + ", " + then.name);
            const auto file = folder / ("facts" + std::to_string(n++) + ".db");
            MessagesDatabaseFixture fixture(file);
            fixture.execute(fmt::format(filling, fmt::arg("t", t)));
            const ChatDatabase database(file.string());
            const auto reference = [&] {
                auto reader = SqliteConnection::open(file.string(), SqliteConnection::Mode::readOnly);
                return referenceBatch(*reader, 0, 500);
            };
            const auto before = reference();
            ASSERT_EQ(database.messages(ChatDatabase::appleEpoch, 500), before);

            fixture.execute(change.sql);
            fixture.execute(then.sql);
            EXPECT_NE(reference().messages, before.messages);
            fixture.execute(afterwards);
            const auto after = reference();
            EXPECT_EQ(database.messages(ChatDatabase::appleEpoch, 500), after);
        }
    }
}

// The statement leaves in the rows whose chat is gone and the reading finds them gone in the kept
// facts; such a row must still take no place within the limit, read whole or page by page.
TEST_F(ChatDatabaseTest, ARowWhoseChatIsGoneTakesNoPlaceWithinTheLimit) {
    struct Case {
        const char* name;
        const char* sql;
    };
    const Case cases[] = {
        {"the chat of two rows in the middle gone", "delete from chat where ROWID = 149"},
        {"the chat of the first rows gone", "delete from chat where ROWID = 145"},
        {"a row in a chat that is gone and one that is not", "insert into chat_message_join values (999, 5)"},
        {"join rows whose chat_id is no integer", "insert into chat_message_join values (145.5, 3), ('145', 4), "
                                                  "('x', 6), (x'3135', 7), (null, 8)"},
        {"no chat gone", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / ("gone" + std::to_string(n++) + ".db");
        MessagesDatabaseFixture fixture(file);
        fixture.execute(fmt::format(filling, fmt::arg("t", t)));
        fixture.execute(c.sql);
        const ChatDatabase database(file.string());
        auto reader = SqliteConnection::open(file.string(), SqliteConnection::Mode::readOnly);
        ASSERT_TRUE(reader);
        for (int limit = 1; limit <= 21; ++limit) {
            SCOPED_TRACE("limit " + std::to_string(limit));
            EXPECT_EQ(database.messages(ChatDatabase::appleEpoch, limit), referenceBatch(*reader, 0, limit));
        }
        std::vector<ChatDatabase::Message> paged;
        std::optional<ChatDatabase::ScanPosition> pastRow;
        for (int page = 0; page < 25; ++page) {
            const auto batch = database.messages(ChatDatabase::appleEpoch, 3, pastRow);
            if (!batch.scannedThrough) break;
            paged.insert(paged.end(), batch.messages.begin(), batch.messages.end());
            pastRow = batch.scannedThrough;
        }
        EXPECT_EQ(paged, referenceBatch(*reader, 0, 500).messages);
    }
}
