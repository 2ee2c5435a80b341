/*
 * Reads what the database records about this computer's user's sends, and what a reply to a chat
 * needs. `outboundSends` returns, oldest first, sends at or after a time together with their chat,
 * error code and sent flag. `replyAddress` combines the chat's guid, from `guid`, with the service
 * of the newest message the other side sent in that chat. Each public call opens its own fresh
 * clone and checks for the needed columns before querying. SQLite errors become `query` failures.
 */
#include "TarvoCore/Messages/ChatDatabase/ChatDatabase.h"

#include <fmt/format.h>

#include "TarvoCore/Messages/ChatDatabase/SqliteError.h"

namespace tarvo {
namespace {

// Run once for each range of raw dates, so that the date index leads each part straight to
// the first row at the time; both parts come oldest first, so merging them costs no sort.
std::string outboundSelect(std::string_view dates) {
    // Only the user's own rows that have a chat; a message without a chat row drops out of the
    // join.
    return fmt::format("select m.guid,\n"
                       "       c.chat_identifier,\n"
                       "       m.date,\n"
                       "       m.error,\n"
                       "       m.is_sent,\n"
                       "       m.ROWID\n"
                       "from message m\n"
                       "join chat_message_join cmj on cmj.message_id = m.ROWID\n"
                       "join chat c on c.ROWID = cmj.chat_id\n"
                       "where m.is_from_me = 1\n"
                       "  and {}\n",
                       dates);
}

// The newest incoming message with a non-empty service names the service. When several messages
// share a date, the higher ROWID counts as newer.
constexpr std::string_view newestServiceStatement = "select m.service\n"
                                                    "from message m\n"
                                                    "join chat_message_join cmj on cmj.message_id = m.ROWID\n"
                                                    "join chat c on c.ROWID = cmj.chat_id\n"
                                                    "where c.chat_identifier = ?1\n"
                                                    "  and m.is_from_me = 0\n"
                                                    "  and m.service is not null\n"
                                                    "  and m.service <> ''\n"
                                                    "order by m.date desc, m.ROWID desc\n"
                                                    "limit 1";

// Empty when there is no row, or when the first column is not well-formed text.
std::optional<std::string> firstText(SqliteStatement& statement) {
    if (!statement.step()) return std::nullopt;
    return statement.wellFormedText(0);
}

} // namespace

// ">=" keeps a send made exactly at the asked time; the limit `?2` applies to the merged result.
// Positions 3 and 6 are `m.date` and `m.ROWID`.
std::string ChatDatabase::outboundStatement() {
    const auto dates = dateRanges(">=");
    // By `m.date`, then `m.ROWID`: SQLite names the columns of a compound select by position.
    return outboundSelect(dates.seconds) + "union all\n" + outboundSelect(dates.nanoseconds) +
           "order by 3 asc, 6 asc\n"
           "limit ?2";
}

ChatDatabase::DeliveryReadout ChatDatabase::outboundSends(Date at, int limit) const {
    const ChatDatabaseClone clone = openFreshClone();
    // The answer is kept under the time in seconds and the limit, so a repeat request on the same
    // clone can reuse it.
    return clone.answer<DeliveryReadout>(fmt::format("outbound sends {} {}", appleSeconds(at), limit), [&] {
        const ColumnSet gaps = missing(deliveryRequired, columns(clone, "message"));
        // Without the delivery columns, sends are unobservable rather than failed.
        if (!gaps.empty()) return DeliveryReadout::unobservable(unobservableReason(gaps, deliveryUnobservableTail));
        try {
            SqliteStatement& statement = clone.statement(outboundStatement());
            statement.bindInt64(1, appleSeconds(at));
            statement.bindInt32(2, limit);
            std::vector<SendRecord> records;
            while (statement.step()) {
                auto guid = statement.wellFormedText(0);
                auto chatIdentifier = statement.wellFormedText(1);
                // Rows whose guid or chat identifier is not well-formed are skipped, though they
                // still used up the limit.
                if (!guid || !chatIdentifier) continue;
                // The record takes the error column as a raw integer, and counts only `is_sent`
                // equal to 1 as sent.
                records.push_back({std::move(*guid), std::move(*chatIdentifier), appleTimeToDate(statement.int64(2)),
                                   statement.int32(3), statement.int32(4) == 1});
            }
            return DeliveryReadout::observed(std::move(records));
        } catch (const SqliteError& error) {
            throw Failure::query(error.description());
        }
    });
}

ChatDatabase::ReplyAddress ChatDatabase::replyAddress(const std::string& chatIdentifier) const {
    const ChatDatabaseClone clone = openFreshClone();
    ReplyAddress address{guid(clone, chatIdentifier), std::nullopt};
    // Without a `service` column, the address keeps the guid and no newest service.
    if (!columns(clone, "message").contains("service")) return address;
    try {
        SqliteStatement& statement = clone.statement(newestServiceStatement);
        statement.bindText(1, chatIdentifier);
        address.theirNewestService = firstText(statement);
        return address;
    } catch (const SqliteError& error) {
        throw Failure::query(error.description());
    }
}

// Empty when the chat table has no `guid` column or no chat has that identifier. The statement is
// prepared locally for this call. With duplicate identifiers, `limit 1` without an order takes
// whichever row SQLite yields first.
std::optional<std::string> ChatDatabase::guid(const ChatDatabaseClone& copy, const std::string& chatIdentifier) {
    if (!columns(copy, "chat").contains("guid")) return std::nullopt;
    try {
        SqliteStatement statement = copy.connection().prepare("select guid from chat where chat_identifier = ?1 limit 1");
        statement.bindText(1, chatIdentifier);
        return firstText(statement);
    } catch (const SqliteError& error) {
        throw Failure::query(error.description());
    }
}

} // namespace tarvo
