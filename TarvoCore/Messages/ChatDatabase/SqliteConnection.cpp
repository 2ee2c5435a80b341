/*
 * Wraps a sqlite3 handle so that it is opened with flags chosen from a Mode, closed once by
 * whichever object owns it last, and used to prepare statements or run SQL that returns no rows. A
 * move hands the handle over and leaves the source holding null, which sqlite3_close accepts, so a
 * moved-from connection is destroyed without effect. Failures from prepare and execute become
 * SqliteError carrying the connection's own message.
 */
#include "TarvoCore/Messages/ChatDatabase/SqliteConnection.h"

#include <utility>

#include <sqlite3.h>

#include "TarvoCore/Messages/ChatDatabase/SqliteError.h"

namespace tarvo {
namespace {

int flagsFor(SqliteConnection::Mode mode) {
    switch (mode) {
    case SqliteConnection::Mode::readOnly: return SQLITE_OPEN_READONLY;
    case SqliteConnection::Mode::readWrite: return SQLITE_OPEN_READWRITE;
    case SqliteConnection::Mode::readWriteCreate: return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    }
    // Reached only for a value outside the three enumerators, which falls back to the least
    // powerful mode.
    return SQLITE_OPEN_READONLY;
}

} // namespace

std::optional<SqliteConnection> SqliteConnection::open(const std::string& path, Mode mode) {
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &handle, flagsFor(mode), nullptr);
    if (result != SQLITE_OK || handle == nullptr) {
        // SQLite can hand back a handle even when opening fails, so it is closed here before
        // nothing is returned.
        sqlite3_close(handle);
        return std::nullopt;
    }
    return SqliteConnection(handle);
}

SqliteConnection::~SqliteConnection() { sqlite3_close(handle_); }

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

// The handle this object already owns is closed before the other's is taken, so assignment leaks
// no handle.
SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
    if (this != &other) {
        sqlite3_close(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

SqliteStatement SqliteConnection::prepare(std::string_view sql) const {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw SqliteError(sqlite3_errmsg(handle_));
    }
    return SqliteStatement(statement);
}

void SqliteConnection::execute(const std::string& sql) const {
    if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw SqliteError(sqlite3_errmsg(handle_));
    }
}

} // namespace tarvo
