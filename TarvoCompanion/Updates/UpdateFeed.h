#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "TarvoCompanion/Updates/AppcastItem.h"
#include "TarvoCompanion/Updates/UpdaterError.h"

namespace tarvo {

// The update feed as fetched: a small JSON document, {"version": "0.2.0", "build": "120"}, and
// its Ed25519 signature over the feed's exact bytes, in base64.
struct UpdateFeed {
    using Outcome = std::variant<AppcastItem, UpdaterError>;

    // A newer build than `currentBuild` when the signature signs the feed under `publicKey` (the
    // key's 32 bytes) and the feed reads; otherwise why not. Never throws.
    static Outcome read(const std::string& feed, const std::string& signature, const std::string& publicKey,
                        std::int64_t currentBuild);
};

} // namespace tarvo
