#pragma once

#include <memory>

#include "TarvoBase/SettingsStore.h"
#include "TarvoClient/HttpTransport.h"
#include "TarvoCompanion/Updates/Updater.h"

namespace tarvo {

// The feed and key of the bundle, checked over the companion's own HTTP transport, the last
// check kept in its settings.
Updater::MakeController feedUpdates(std::shared_ptr<HttpTransport> transport, std::shared_ptr<SettingsStore> settings);

} // namespace tarvo
