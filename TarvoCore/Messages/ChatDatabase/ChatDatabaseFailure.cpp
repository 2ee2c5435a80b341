/*
 * Builds the error raised when the Messages database cannot be read, for four kinds of failure. A
 * failure is made only through the static factories, and the constructor turns the kind and the
 * carried text into the user-facing sentence once, at construction. `changedUnderTheReading` is a
 * `query` failure whose sentence is the same as that of `query`, with an extra flag set.
 */
#include "TarvoCore/Messages/ChatDatabase/ChatDatabaseFailure.h"

namespace tarvo {
namespace {

// Each kind wraps the path or detail into its own sentence.
std::string sentence(ChatDatabaseFailure::Kind kind, const std::string& text) {
    switch (kind) {
    case ChatDatabaseFailure::Kind::permissionDenied:
        return "macOS refused access to " + text + ". Tarvo needs Full Disk Access.";
    case ChatDatabaseFailure::Kind::notFound: return "No Messages database at " + text + ".";
    case ChatDatabaseFailure::Kind::schemaChanged:
        return "The Messages database is not the shape Tarvo knows how to read: " + text;
    case ChatDatabaseFailure::Kind::query: return "Reading the Messages database failed: " + text;
    }
    // Reached only for a `Kind` value outside the four enumerators; the bare text is then the
    // description.
    return text;
}

} // namespace

// `description_` reads `kind_` and `text_`, which works only because they are declared, and so
// initialised, before it; reordering the fields would read moved-from or uninitialised members.
ChatDatabaseFailure::ChatDatabaseFailure(Kind kind, std::string text)
    : kind_(kind), text_(std::move(text)), description_(sentence(kind_, text_)) {}

ChatDatabaseFailure ChatDatabaseFailure::permissionDenied(std::string path) {
    return {Kind::permissionDenied, std::move(path)};
}

ChatDatabaseFailure ChatDatabaseFailure::notFound(std::string path) { return {Kind::notFound, std::move(path)}; }

ChatDatabaseFailure ChatDatabaseFailure::schemaChanged(std::string detail) {
    return {Kind::schemaChanged, std::move(detail)};
}

ChatDatabaseFailure ChatDatabaseFailure::query(std::string detail) { return {Kind::query, std::move(detail)}; }

// `operator==` compares only kind and text, so this failure equals a plain `query` failure with
// the same detail.
ChatDatabaseFailure ChatDatabaseFailure::changedUnderTheReading(std::string detail) {
    ChatDatabaseFailure failure(Kind::query, std::move(detail));
    failure.changedUnderTheReading_ = true;
    return failure;
}

} // namespace tarvo
