#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ChatDatabaseTest.h"
#include "ReferenceReading.h"

using tarvo::ChatDatabase;
using tarvo::SqliteConnection;
using tarvo::SqliteStatement;
using tarvo::testing::ChatDatabaseTest;
using tarvo::testing::MessagesDatabaseFixture;
using tarvo::testing::referenceBatch;
using tarvo::testing::referenceMessageStatement;

namespace {

// The statements as they were before they were split into date ranges, which made SQLite scan
// every message: the reference the statements sent now must agree with, row for row.
const std::string referenceOutboundStatement = "select m.guid,\n"
                                               "       c.chat_identifier,\n"
                                               "       m.date,\n"
                                               "       m.error,\n"
                                               "       m.is_sent\n"
                                               "from message m\n"
                                               "join chat_message_join cmj on cmj.message_id = m.ROWID\n"
                                               "join chat c on c.ROWID = cmj.chat_id\n"
                                               "where m.is_from_me = 1\n"
                                               "  and (case when m.date > 1000000000000\n"
                                               "            then m.date / 1000000000\n"
                                               "            else m.date end) >= ?1\n"
                                               "order by m.date asc\n"
                                               "limit ?2";

// The condition the readings of reactions and receipts had, and the one they have now.
const std::string referenceDatedFrom = "select m.ROWID from message m\n"
                                       "where (case when m.date > 1000000000000\n"
                                       "            then m.date / 1000000000\n"
                                       "            else m.date end) >= ?1\n"
                                       "order by m.ROWID asc\n"
                                       "limit ?2";
const std::string datedFrom =
    "select m.ROWID from message m where " + ChatDatabase::datedFromCondition() + " order by m.ROWID asc limit ?2";

using Row = std::vector<std::optional<std::string>>;

// The columns `columns` of every row, as SQLite gives them.
std::vector<Row> rowsOf(const SqliteConnection& connection, const std::string& sql, std::int64_t seconds,
                        std::int32_t limit, const std::vector<int>& columns) {
    SqliteStatement statement = connection.prepare(sql);
    statement.bindInt64(1, seconds);
    statement.bindInt32(2, limit);
    std::vector<Row> rows;
    while (statement.step()) {
        Row row;
        for (const int column : columns) row.push_back(statement.text(column));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<int> firstColumns(int count) {
    std::vector<int> columns;
    for (int column = 0; column < count; ++column) columns.push_back(column);
    return columns;
}

constexpr std::int64_t billion = 1000000000;

// Raw dates on both sides of the threshold and on it, several in one whole second, in
// seconds and in nanoseconds alike, and at the ends of what the column holds.
const std::vector<std::int64_t> rawDates{
    std::numeric_limits<std::int64_t>::min(), -86400, -1, 0, 999, 1000, 1001, 700000000, 700000001,
    999999999999, 1000000000000, 1000000000001, 1001 * billion - 1, 1001 * billion, 700000000 * billion,
    700000000 * billion + 1, 700000000 * billion + 999999999, 700000001 * billion, 780000000 * billion + 5,
    std::numeric_limits<std::int64_t>::max(),
};

// Chats of one to five participants and none, of either service or none, with a name, an empty
// name or none, one without an identifier; a handle whose id is no well-formed text; messages
// dated on both sides of the threshold, on it and at the ends of what the column holds, in no
// chat, one or two, of handles missing or not, some of them reactions, some without text.
void fillAwkwardly(MessagesDatabaseFixture& fixture, std::mt19937_64& random) {
    const auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    struct ChatCase {
        std::optional<std::string> identifier;
        std::optional<std::string> service;
        std::optional<std::string> name;
        int participants;
    };
    const ChatCase chatCases[] = {
        {"chat0", "iMessage", std::nullopt, 1}, {"chat1", "SMS", std::nullopt, 2}, {"chat2", "IMESSAGE", "", 3},
        {"chat3", std::nullopt, "Team", 4},     {std::nullopt, "iMessage", "Nobody", 3}, {"chat5", "", std::nullopt, 0},
        {"chat6", "iMessage", "Five", 5},
    };
    std::vector<std::int64_t> chats;
    int handles = 0;
    for (const ChatCase& c : chatCases) {
        const auto text = [](const std::optional<std::string>& value) -> tarvo::testing::Cell {
            if (value) return *value;
            return nullptr;
        };
        chats.push_back(fixture.insert("chat", {{"guid", "chat guid " + std::to_string(chats.size())},
                                                {"chat_identifier", text(c.identifier)},
                                                {"service_name", text(c.service)},
                                                {"display_name", text(c.name)}}));
        for (int h = 0; h < c.participants; ++h) {
            fixture.addChatHandle(chats.back(), fixture.addHandle("+1555000" + std::to_string(handles++)));
        }
    }
    fixture.execute("insert into handle (id) values (x'2b31ff35')");
    const std::int64_t reactionTypes[] = {0, 0, 0, 0, 1000, 2000, 2006, 3003, 3007};
    fixture.execute("begin");
    for (int i = 0; i < 400; ++i) {
        const std::size_t memberships = pick(10) == 0 ? 0 : pick(5) == 0 ? 2 : 1;
        const std::size_t first = pick(chats.size());
        const std::int64_t message =
            fixture.addMessage({.guid = "m" + std::to_string(i),
                                .chat = memberships == 0 ? 0 : chats[first],
                                .date = rawDates[pick(rawDates.size())],
                                .text = pick(8) == 0 ? std::nullopt : std::optional("text " + std::to_string(i)),
                                .isFromMe = pick(2) == 0,
                                .handle = static_cast<std::int64_t>(pick(static_cast<std::size_t>(handles) + 3)),
                                .error = static_cast<std::int64_t>(pick(3)),
                                .associatedMessageType = reactionTypes[pick(9)]});
        if (memberships == 2) {
            const std::int64_t second = chats[(first + 1 + pick(chats.size() - 1)) % chats.size()];
            fixture.insert("chat_message_join", {{"chat_id", second}, {"message_id", message}});
        }
    }
    fixture.execute("update message set date = null where guid = 'm7'");
    fixture.execute("commit");
}

} // namespace

TEST_F(ChatDatabaseTest, TheDateRangeStatementsReadTheRowsOfTheReferenceInItsOrder) {
    MessagesDatabaseFixture fixture(chatDbPath());
    std::mt19937_64 random(20240611);
    const auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    fillAwkwardly(fixture, random);

    auto reader = SqliteConnection::open(chatDbPath().string(), SqliteConnection::Mode::readOnly);
    ASSERT_TRUE(reader);
    const auto compare = [&](std::int64_t seconds, std::int32_t limit) {
        SCOPED_TRACE("seconds " + std::to_string(seconds) + ", limit " + std::to_string(limit));
        // The guid, the date and the ROWID of each row.
        EXPECT_EQ(rowsOf(*reader, ChatDatabase::messageStatement(true), seconds, limit, {0, 5, 7}),
                  rowsOf(*reader, referenceMessageStatement, seconds, limit, {0, 5, 10}));
        EXPECT_EQ(rowsOf(*reader, ChatDatabase::outboundStatement(), seconds, limit, firstColumns(5)),
                  rowsOf(*reader, referenceOutboundStatement, seconds, limit, firstColumns(5)));
        EXPECT_EQ(rowsOf(*reader, datedFrom, seconds, limit, {0}), rowsOf(*reader, referenceDatedFrom, seconds, limit, {0}));
    };
    for (int i = 0; i < 300; ++i) {
        const std::int64_t raw = rawDates[pick(rawDates.size())];
        const std::int64_t seconds = raw > ChatDatabase::nanosecondThreshold ? raw / billion : raw;
        std::int64_t nearby = seconds;
        if (__builtin_add_overflow(seconds, static_cast<std::int64_t>(pick(3)) - 1, &nearby)) nearby = seconds;
        const std::int32_t limit = pick(4) == 0 ? 100000 : static_cast<std::int32_t>(1 + pick(40));
        compare(nearby, limit);
    }
    for (const std::int64_t seconds : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                                       std::numeric_limits<std::int64_t>::max() / billion}) {
        compare(seconds, 100000);
    }
}

// The reading looks up each row's chat and handle in what it keeps of those tables; it must give
// what joining them row by row gave, batch for batch. A handle_id that is no integer finds a
// handle only where the column's type lets SQLite compare it as a number: in a column declared
// without a type, a text of digits does.
TEST_F(ChatDatabaseTest, ReadingsGiveTheBatchesOfTheReferenceStatement) {
    struct Case {
        const char* name;
        MessagesDatabaseFixture::Shape shape;
        const char* schema;
        const char* rows;
    };
    const Case cases[] = {
        {"handle_id an integer column",
         {},
         "",
         "update message set handle_id = 2.5 where ROWID % 17 = 0;"
         "update message set handle_id = 'x' where ROWID % 19 = 0;"
         "update message set handle_id = null where ROWID % 23 = 0;"},
        {"handle_id a column without a type",
         {.withoutColumns = {{"message", {"handle_id"}}}},
         "alter table message add column handle_id;"
         "create index message_idx_date on message (date);",
         "update message set handle_id = case ROWID % 7 when 0 then '2' when 1 then 3 when 2 then 2.0 "
         "when 3 then 'x' when 4 then null when 5 then x'33' else 99 end;"},
    };
    // Dates as far as a reading's cursor reaches.
    constexpr std::int64_t farthest = 8000000000;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / ("batches" + std::to_string(n++) + ".db");
        std::mt19937_64 random(20240612);
        const auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
        {
            MessagesDatabaseFixture fixture(file, c.shape);
            fixture.execute(c.schema);
            fillAwkwardly(fixture, random);
            fixture.execute(c.rows);
        }
        const ChatDatabase database(file.string());
        auto reader = SqliteConnection::open(file.string(), SqliteConnection::Mode::readOnly);
        ASSERT_TRUE(reader);
        for (int i = 0; i < 100; ++i) {
            const std::int64_t raw = rawDates[pick(rawDates.size())];
            const std::int64_t seconds =
                std::clamp<std::int64_t>(raw > ChatDatabase::nanosecondThreshold ? raw / billion : raw, -farthest, farthest) +
                static_cast<std::int64_t>(pick(3)) - 1;
            const std::int32_t limit = pick(4) == 0 ? 100000 : static_cast<std::int32_t>(1 + pick(40));
            SCOPED_TRACE("seconds " + std::to_string(seconds) + ", limit " + std::to_string(limit));
            const auto batch = database.messages(tarvo::testing::appleDate(seconds), limit);
            const auto expected = referenceBatch(*reader, seconds, limit);
            EXPECT_EQ(batch.messages, expected.messages);
            EXPECT_EQ(batch.skippedWithoutText, expected.skippedWithoutText);
            EXPECT_EQ(batch.scannedThrough, expected.scannedThrough);
            EXPECT_EQ(batch.attachmentsUnavailable, std::nullopt);
        }
    }
}
