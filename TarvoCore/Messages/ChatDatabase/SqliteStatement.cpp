/*
 * Owns one prepared sqlite3_stmt. It binds parameters, steps through rows and reads columns, and
 * turns every failed bind, and any step result other than a row or done, into a SqliteError. That
 * error's message comes from the connection that prepared the statement. A caller binds, steps
 * until step returns false, reads columns only after step has returned true, then resets to run
 * again. Text and blob views point into SQLite's own buffers and go stale at the next step.
 */
#include "TarvoCore/Messages/ChatDatabase/SqliteStatement.h"

#include <utility>

#include <sqlite3.h>

#include "TarvoBase/Text.h"
#include "TarvoCore/Messages/ChatDatabase/SqliteError.h"

namespace tarvo {

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

void SqliteStatement::reset() {
    // The step's own failure was thrown already; reset only repeats it.
    sqlite3_reset(statement_);
    // Bindings are cleared too, so a rerun never reuses a value from the previous run; a parameter
    // that is not bound again reads as null.
    sqlite3_clear_bindings(statement_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

// The message is read through the statement's database handle, so fail must run straight after the
// failing call, before another call on that connection replaces the message.
void SqliteStatement::fail() const { throw SqliteError(sqlite3_errmsg(sqlite3_db_handle(statement_))); }

void SqliteStatement::check(int result) const {
    if (result != SQLITE_OK) fail();
}

void SqliteStatement::bindInt32(int index, std::int32_t value) { check(sqlite3_bind_int(statement_, index, value)); }

void SqliteStatement::bindInt64(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, index, value));
}

void SqliteStatement::bindText(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view or span may go away as
    // soon as the bind returns.
    check(sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void SqliteStatement::bindBlob(int index, std::span<const std::uint8_t> value) {
    check(sqlite3_bind_blob64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT));
}

void SqliteStatement::bindNull(int index) { check(sqlite3_bind_null(statement_, index)); }

bool SqliteStatement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    // fail is [[noreturn]], so control never falls off the end of this function.
    fail();
}

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

bool SqliteStatement::isInteger(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_INTEGER; }

std::int32_t SqliteStatement::int32(int column) const { return sqlite3_column_int(statement_, column); }

std::int64_t SqliteStatement::int64(int column) const { return sqlite3_column_int64(statement_, column); }

std::optional<std::string_view> SqliteStatement::textBytes(int column) const {
    // The text is fetched before its length, so column_bytes gives the length of the text as
    // converted; an integer column holding 42 reads as "42", two bytes.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // A NULL column gives a null pointer, which is reported as nothing rather than as empty text.
    if (bytes == nullptr) return std::nullopt;
    return std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::optional<std::string> SqliteStatement::text(int column) const {
    const auto bytes = textBytes(column);
    if (!bytes) return std::nullopt;
    return std::string(*bytes);
}

std::optional<std::string> SqliteStatement::wellFormedText(int column) const {
    const auto bytes = textBytes(column);
    if (!bytes) return std::nullopt;
    // Only this path passes the bytes through Text::wellFormed; text copies them as stored,
    // ill-formed sequences included.
    return Text::wellFormed(*bytes);
}

std::span<const std::uint8_t> SqliteStatement::blob(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    // An empty blob also gives a null pointer, so a null value and a zero-length value both come
    // back as an empty span.
    if (bytes == nullptr) return {};
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

} // namespace tarvo
