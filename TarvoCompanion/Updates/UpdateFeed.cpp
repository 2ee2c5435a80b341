/*
 * Turns a fetched feed and its signature into either a newer build or the reason there is none.
 * `read` verifies the Ed25519 signature over the feed's exact bytes before it parses anything.
 * `judged` then reads the version and the build and compares the build with the running one.
 */
#include "TarvoCompanion/Updates/UpdateFeed.h"

#include <algorithm>
#include <optional>

#include "TarvoBase/Base64.h"
#include "TarvoBase/Ed25519.h"
#include "TarvoBase/JsonReader.h"
#include "TarvoBase/Text.h"

namespace tarvo {
namespace {

// A build is a count: digits as text, as bundles write it, or a whole JSON number.
std::optional<std::int64_t> buildNumber(const Json& value) {
    // Negative and fractional JSON numbers fail this test and the string test, so they give no
    // build. An unsigned value above `INT64_MAX` is capped at `INT64_MAX`.
    if (value.is_number_unsigned()) {
        return static_cast<std::int64_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), INT64_MAX));
    }
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    const bool digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Eighteen digits always fit a signed 64-bit count.
    if (text.empty() || text.size() > 18 || !digits) return std::nullopt;
    return std::stoll(text);
}

UpdateFeed::Outcome judged(const std::string& feed, std::int64_t currentBuild) {
    const UpdaterError unreadable(UpdaterError::feedUnreadable,
                                  "The update feed is not the version and build this companion reads.");
    const std::optional<Json> parsed = JsonReader::parse(feed);
    if (!parsed || !parsed->is_object()) return unreadable;
    const auto version = parsed->find("version");
    const auto build = parsed->find("build");
    if (version == parsed->end() || !version->is_string() || build == parsed->end()) return unreadable;
    const std::optional<std::int64_t> number = buildNumber(*build);
    if (!number) return unreadable;
    // An equal build counts as no update: a feed with build 120 against current build 120 gives
    // `noUpdateFound`, and 121 gives an item.
    if (*number <= currentBuild) {
        return UpdaterError(UpdaterError::noUpdateFound, "This companion is the newest build.");
    }
    // The build is written back from the number, so "0120" comes out as "120".
    return AppcastItem{version->get<std::string>(), std::to_string(*number)};
}

bool signs(const std::string& signatureText, const std::string& feed, const std::string& publicKey) {
    // Surrounding whitespace, such as a trailing newline in the `.sig` file, is trimmed before
    // decoding; text that is not base64 fails without reaching the verify step.
    const std::optional<std::string> signature = Base64::decode(Text::trimmingWhitespaceAndNewlines(signatureText));
    return signature && Ed25519::verify(feed, *signature, publicKey);
}

} // namespace

UpdateFeed::Outcome UpdateFeed::read(const std::string& feed, const std::string& signature,
                                     const std::string& publicKey, std::int64_t currentBuild) {
    if (!signs(signature, feed, publicKey)) {
        return UpdaterError(UpdaterError::signatureInvalid, "The update feed's signature does not match its key.");
    }
    return judged(feed, currentBuild);
}

} // namespace tarvo
