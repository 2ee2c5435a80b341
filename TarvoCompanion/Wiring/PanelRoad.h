#pragma once

#include <memory>

#include "Platform/Chromium/ChromiumPanelHost.h"
#include "TarvoBase/UserEnvironment.h"
#include "TarvoCore/Panel/CookieJar.h"
#include "TarvoCore/Ports/Opener.h"

namespace tarvo {

// The panel's cookies live in the program's data folder, beside its tokens.
std::shared_ptr<CookieJar> panelCookies(const UserEnvironment& environment);

// The panel's browser keeps its profile in the program's data folder, and shows in a window on
// the display. Without a display nobody could see it, so none starts.
std::shared_ptr<ChromiumPanelHost> panelWebView(std::shared_ptr<CookieJar> cookies, std::shared_ptr<Opener> opener,
                                                const UserEnvironment& environment);

} // namespace tarvo
