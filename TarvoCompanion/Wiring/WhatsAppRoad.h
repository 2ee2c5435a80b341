#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "Platform/Chromium/ChromiumPageHost.h"
#include "TarvoBase/SettingsStore.h"
#include "TarvoBase/UserEnvironment.h"
#include "TarvoCompanion/WhatsApp/WhatsAppSession.h"
#include "TarvoCore/Ports/Opener.h"

namespace tarvo {

// WhatsApp Web's browser keeps its profile (the linked session) in the program's data folder;
// nothing when there is no browser or no such folder, and WhatsApp Web is then simulated.
std::optional<std::filesystem::path> whatsAppProfile(const UserEnvironment& environment, const SettingsStore& defaults);

// WhatsApp Web in the browser, headless, on its profile (made private to this user when the
// browser first starts); the browser starts only once the page is needed, so a computer where
// WhatsApp is switched off starts none and has no profile. `page` keeps the host, so that the
// program's end lets the browser end cleanly.
std::shared_ptr<WhatsAppSession> whatsAppSession(std::shared_ptr<SettingsStore> defaults,
                                                 std::shared_ptr<Opener> opener,
                                                 const std::optional<std::filesystem::path>& profile,
                                                 const std::filesystem::path& runtimeFolder,
                                                 std::shared_ptr<ChromiumPageHost>& page,
                                                 const UserEnvironment& environment);

} // namespace tarvo
