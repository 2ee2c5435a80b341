/*
 * Returns a factory that captures the transport and the settings. For each bundle, the factory
 * builds a feed updater from the bundle's feed URL and public key, and an absent key becomes an
 * empty string.
 */
#include "TarvoCompanion/Wiring/UpdatesRoad.h"

#include "TarvoBase/BundleInfo.h"
#include "TarvoCompanion/Updates/FeedUpdaterController.h"
#include "TarvoCore/Companion/CompanionVersion.h"

namespace tarvo {

Updater::MakeController feedUpdates(std::shared_ptr<HttpTransport> transport, std::shared_ptr<SettingsStore> settings) {
    return [transport, settings](const BundleInfo& bundle, UpdaterDelegate& delegate) {
        return std::make_unique<FeedUpdaterController>(
            bundle.string(BundleInfo::feedURLKey).value_or(""), bundle.string(BundleInfo::publicEDKeyKey).value_or(""),
            CompanionVersion::build, FeedUpdaterController::Services{transport, settings}, delegate);
    };
}

} // namespace tarvo
