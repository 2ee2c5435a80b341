/*
 * Reads delivery and read receipts for iMessages this computer's user sent, page by page, ordered
 * by when each one last changed. `receiptStatement` builds the query, `receipts` binds the cursor
 * and limit and runs it on a fresh clone, and `receiptOf` turns each row into a `Receipt`. The
 * `changedAt` and `rowId` of the last receipt form the cursor for the next call. A table without
 * the needed columns gives an unobservable readout rather than an error, and SQLite errors become
 * `query` failures.
 */
#include "TarvoCore/Messages/ChatDatabase/ChatDatabase.h"

#include <algorithm>

#include <fmt/format.h>

#include "TarvoCore/Messages/ChatDatabase/SqliteError.h"

namespace tarvo {
namespace {

// The reactions this computer's user sent are their own rows too, but no message to receipt.
constexpr std::string_view reactionExclusion =
    "and not (coalesce(m.associated_message_type, 0) between 2000 and 2006 or "
    "coalesce(m.associated_message_type, 0) between 3000 and 3006)";

// A raw time column as nanoseconds since `appleEpoch`, a null as 0.
std::string nanos(std::string_view column) {
    // Values above the threshold are already nanoseconds; any other value counts as seconds, so 5
    // becomes 5000000000, and a null becomes 0.
    return fmt::format("(case when coalesce({0}, 0) > {1} then {0} else coalesce({0}, 0) * 1000000000 end)", column,
                       ChatDatabase::nanosecondThreshold);
}

// The page key is the later of the read and delivered times, then ROWID. `?2` and `?4` are the
// last key seen, and the row-value comparison resumes just past it. `?3` is the limit. `?1`, bound
// to the send date in seconds, is for the dated-from condition.
std::string receiptStatement(std::string_view exclusion) {
    const std::string read = nanos("m.date_read");
    // A message not marked delivered has no delivery time, whatever its column holds.
    const std::string delivered = "(case when m.is_delivered = 1 then " + nanos("m.date_delivered") + " else 0 end)";
    return fmt::format("select m.guid,\n"
                       "       {0} as read_at,\n"
                       "       {1} as delivered_at,\n"
                       "       c.service_name,\n"
                       "       m.ROWID\n"
                       "from message m\n"
                       "join chat_message_join cmj on cmj.message_id = m.ROWID\n"
                       "join chat c on c.ROWID = cmj.chat_id\n"
                       "where {3}\n"
                       "  and m.is_from_me = 1\n"
                       "  and m.service = 'iMessage'\n"
                       "  {2}\n"
                       "  and (max({0}, {1}), m.ROWID) > (?2, ?4)\n"
                       "order by max({0}, {1}) asc, m.ROWID asc\n"
                       "limit ?3",
                       read, delivered, exclusion, ChatDatabase::datedFromCondition());
}

// A read time above 0 makes the receipt "read" at that time; otherwise it is "delivered" at the
// delivered time. For example, read 0 and delivered D gives "delivered" at D with `changedAt` D.
// `changedAt` is the same max the statement orders by, so it can be passed back as `changedAfter`.
ChatDatabase::Receipt receiptOf(const SqliteStatement& row, std::string guid) {
    const std::int64_t read = row.int64(1);
    const std::int64_t delivered = row.int64(2);
    const bool isRead = read > 0;
    return {.guid = std::move(guid),
            .status = isRead ? "read" : "delivered",
            .at = ChatDatabase::appleTimeToDate(isRead ? read : delivered),
            .changedAt = std::max(read, delivered),
            .isSMS = ChatDatabase::isSMSService(row.text(3)),
            .rowId = row.int64(4)};
}

} // namespace

ChatDatabase::ReceiptReadout ChatDatabase::receipts(std::int64_t changedAfter, Date sentSince, int limit,
                                                    std::int64_t pastRowId) const {
    const ChatDatabaseClone clone = openFreshClone();
    // Every argument is in the key, so only an identical request on the clone shares a kept
    // answer.
    std::string key = fmt::format("receipts {} {} {} {}", changedAfter, appleSeconds(sentSince), limit, pastRowId);
    return clone.answer<ReceiptReadout>(std::move(key), [&] {
        const ColumnSet& present = columns(clone, "message");
        const ColumnSet gaps = missing(receiptRequired, present);
        // Missing columns make receipts unobservable, with a reason naming the gaps, instead of
        // failing.
        if (!gaps.empty()) return ReceiptReadout::unobservable(unobservableReason(gaps, receiptUnobservableTail));
        const std::string_view exclusion = present.contains("associated_message_type") ? reactionExclusion : "";
        try {
            SqliteStatement& row = clone.statement(receiptStatement(exclusion));
            row.bindInt64(1, appleSeconds(sentSince));
            row.bindInt64(2, changedAfter);
            row.bindInt32(3, limit);
            row.bindInt64(4, pastRowId);
            std::vector<Receipt> receipts;
            while (row.step()) {
                // A row with no well-formed guid is dropped, but it was still counted by the
                // limit.
                if (auto guid = row.wellFormedText(0)) receipts.push_back(receiptOf(row, std::move(*guid)));
            }
            return ReceiptReadout::observed(std::move(receipts));
        } catch (const SqliteError& error) {
            throw Failure::query("reading receipts: " + error.description());
        }
    });
}

} // namespace tarvo
