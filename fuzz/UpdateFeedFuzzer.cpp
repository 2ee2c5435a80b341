#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "FuzzCheck.h"
#include "Support/FeedSigner.h"
#include "TarvoBase/Base64.h"
#include "TarvoBase/JsonReader.h"
#include "TarvoBase/Text.h"
#include "TarvoCompanion/Updates/UpdateFeed.h"

// The update feed with its signature: the first byte says whether the target signs the feed
// (odd) or the rest also carries a signature of its own after the first NUL (even); the rest is
// the feed.
//
// An update is found only when the signature is the key's over exactly the feed's bytes, and it
// is then the feed's version and a build of the feed newer than this one; a signature the key
// did not make is always refused as such; nothing throws.
namespace {

using namespace tarvo;
using fuzz::require;

constexpr std::int64_t currentBuild = 114;

// A fixed key, so a crash reproduces.
const tarvo::testing::FeedSigner& signer() {
    static const tarvo::testing::FeedSigner made({7, 1, 7, 1});
    return made;
}

// The build the feed says, when it says one this side reads.
std::optional<std::int64_t> feedBuild(const Json& feed) {
    const auto build = feed.find("build");
    if (build == feed.end()) return std::nullopt;
    if (build->is_number_unsigned()) return static_cast<std::int64_t>(std::min<std::uint64_t>(build->get<std::uint64_t>(), INT64_MAX));
    if (build->is_string()) return std::stoll(build->get<std::string>());
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest = fuzz::text(data + 1, size - 1);
    const bool signedHere = data[0] % 2 == 1;
    std::string feed(rest);
    std::string signature;
    if (signedHere) {
        signature = signer().signatureBase64(feed);
    } else {
        const std::size_t nul = rest.find('\0');
        if (nul == std::string_view::npos) return 0;
        signature = std::string(rest.substr(0, nul));
        feed = std::string(rest.substr(nul + 1));
    }
    // The same signature bytes, however the text around them is spaced.
    const bool genuine = Base64::decode(Text::trimmingWhitespaceAndNewlines(signature)) ==
                         Base64::decode(signer().signatureBase64(feed));

    UpdateFeed::Outcome outcome = UpdaterError(0, "");
    try {
        outcome = UpdateFeed::read(feed, signature, signer().publicKey(), currentBuild);
    } catch (...) {
        require(false);
    }
    if (!genuine) {
        const auto* refused = std::get_if<UpdaterError>(&outcome);
        require(refused && refused->code() == UpdaterError::signatureInvalid);
        return 0;
    }
    const auto* item = std::get_if<AppcastItem>(&outcome);
    if (!item) {
        require(std::get<UpdaterError>(outcome).code() != UpdaterError::signatureInvalid);
        return 0;
    }
    const std::optional<Json> read = JsonReader::parse(feed);
    require(read && read->is_object() && read->contains("version"));
    require(read->at("version") == item->displayVersionString);
    const std::optional<std::int64_t> build = feedBuild(*read);
    require(build && *build > currentBuild && std::to_string(*build) == item->versionString);
    return 0;
}
