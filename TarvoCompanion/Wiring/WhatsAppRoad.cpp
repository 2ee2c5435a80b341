/*
 * Decides whether WhatsApp Web is hosted in a browser or simulated, and builds the session.
 * whatsAppProfile names a profile only when the browser is executable and a data folder exists.
 * whatsAppSession then makes a page host and hands it back through its page argument, so the owner
 * can close it. It also gives the hosted session its files and its address. The address is taken
 * from the settings only when it is a loopback address.
 */
#include "TarvoCompanion/Wiring/WhatsAppRoad.h"

#include <string>
#include <utility>

#include <unistd.h>

#include "Platform/Xdg/OutgoingFilesFolder.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoCompanion/Companion.h"
#include "TarvoCompanion/Ports/HeadlessDesktop.h"
#include "TarvoCompanion/Ports/HeadlessScreens.h"
#include "TarvoCompanion/WhatsApp/HostedWhatsAppSession.h"
#include "TarvoCompanion/WhatsApp/SimulatedWhatsAppSession.h"
#include "TarvoCompanion/Wiring/Browsers.h"
#include "TarvoCompanion/Wiring/ProgramFolders.h"

namespace tarvo {
namespace {

// The page's address: WhatsApp Web's own, unless the settings name a stand-in on this computer.
std::string whatsAppAddress(const SettingsStore& defaults) {
    const std::optional<Json> stored = defaults.object(WhatsAppWeb::addressKey);
    // When no address is stored, WhatsApp Web's own address is used.
    if (!stored) return std::string(WhatsAppWeb::url);
    if (stored->is_string()) {
        // A stored value that is not a string, or a string that loopbackAddress rejects, falls
        // through to the log below and the default address.
        if (auto loopback = WhatsAppWeb::loopbackAddress(stored->get<std::string>())) {
            PlainLog::write("tarvo: whatsapp web is the page at " + *loopback + " (" +
                            std::string(WhatsAppWeb::addressKey) + ")");
            return std::move(*loopback);
        }
    }
    PlainLog::write("tarvo: " + std::string(WhatsAppWeb::addressKey) + " " + stored->dump() +
                    " ignored — only an address http://127.0.0.1:<port>/ may stand in for " +
                    std::string(WhatsAppWeb::url));
    return std::string(WhatsAppWeb::url);
}

} // namespace

std::optional<std::filesystem::path> whatsAppProfile(const UserEnvironment& environment, const SettingsStore& defaults) {
    const std::string browser = browserExecutable(environment);
    // The browser file must be executable by this process; if it is not, nothing else is checked.
    if (::access(browser.c_str(), X_OK) != 0) {
        PlainLog::write("tarvo: no browser at " + browser +
                        " — WhatsApp Web is simulated on this computer and nothing is read from it or sent into it");
        return std::nullopt;
    }
    const auto data = programData(environment);
    if (!data) {
        PlainLog::error("tarvo: neither XDG_DATA_HOME nor HOME names an absolute folder — WhatsApp Web has no browser "
                        "profile and is simulated");
        return std::nullopt;
    }
    const std::filesystem::path profile = *data / "whatsapp-web";
    // The profile is still returned when the switch is off, so a hosted session and its page host
    // are built all the same.
    if (!defaults.isTrue(WhatsAppSession::enabledKey)) {
        PlainLog::write("tarvo: whatsapp web is off on this computer, and no browser runs for it (" +
                        std::string(Companion::whatsappSwitchesOn) + ")");
        return profile;
    }
    PlainLog::write("tarvo: whatsapp web is hosted in headless " + browser + ", its profile in " + profile.string());
    return profile;
}

std::shared_ptr<WhatsAppSession> whatsAppSession(std::shared_ptr<SettingsStore> defaults,
                                                 std::shared_ptr<Opener> opener,
                                                 const std::optional<std::filesystem::path>& profile,
                                                 const std::filesystem::path& runtimeFolder,
                                                 std::shared_ptr<ChromiumPageHost>& page,
                                                 const UserEnvironment& environment) {
    // Without a profile, page is left as it was and no browser host exists.
    if (!profile) return std::make_shared<SimulatedWhatsAppSession>();
    page = std::make_shared<ChromiumPageHost>(
        profile->string(), ChromiumPageHost::Launch{.browser = browserExecutable(environment), .name = "WhatsApp Web's browser"});
    // The screens and the desktop are headless, and the desktop is given the same page host.
    return std::make_shared<HostedWhatsAppSession>(HostedWhatsAppSession::Parts{
        .page = page,
        .defaults = defaults,
        .screens = std::make_shared<HeadlessScreens>(),
        .desktop = std::make_shared<HeadlessDesktop>(page),
        .opener = std::move(opener),
        .userFolder = OutgoingFilesFolder::current(environment).value_or(std::filesystem::path()),
        .linkPicture = runtimeFolder / HostedWhatsAppSession::linkPictureName,
        .sentMessagesFile = profile->parent_path() / "whatsapp-sent.json",
        .address = whatsAppAddress(*defaults),
    });
}

} // namespace tarvo
