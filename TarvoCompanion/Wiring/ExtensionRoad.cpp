/*
 * Brings the browser extension's native messaging host manifest up to date in every folder that
 * `hostsFolders` lists, and logs the outcome for each browser. Nothing is done when the bundle
 * names no handler. A failure is caught per folder and logged, so one folder that cannot be
 * written does not stop the others from being tried.
 */
#include "TarvoCompanion/Wiring/ExtensionRoad.h"

#include <optional>
#include <string>
#include <system_error>

#include "TarvoBase/BundleInfo.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/PrivateFolder.h"
#include "TarvoCompanion/NativeMessaging/NativeMessagingHost.h"

namespace tarvo {

void installExtensionHost(const UserEnvironment& environment) {
    const std::optional<std::string> handler = BundleInfo::main().string(BundleInfo::safariHandlerKey);
    // With no handler in the bundle, no folder is looked at, so no manifest is written or removed.
    if (!handler) return;
    for (const auto& [browser, folder] :
         NativeMessagingHost::hostsFolders(environment.configHome.c_str(), environment.home.c_str())) {
        try {
            switch (NativeMessagingHost::install(*handler, folder)) {
            case NativeMessagingHost::Outcome::written:
                PlainLog::write("tarvo: the browser extension's host manifest for " + browser + " is now in " +
                                folder.string());
                break;
            // Both outcomes get the same line, which reads either one as the build naming no
            // extension origin.
            case NativeMessagingHost::Outcome::noManifest:
            case NativeMessagingHost::Outcome::removed:
                PlainLog::write("tarvo: this build names no browser extension origin, so " + browser +
                                " has no host manifest and the extension cannot reach its handler");
                break;
            // An up-to-date manifest, or no handler for this browser, is not logged.
            case NativeMessagingHost::Outcome::current:
            case NativeMessagingHost::Outcome::noHandler: break;
            }
        } catch (const std::system_error& failure) {
            PlainLog::error("tarvo: could not put the browser extension's host manifest into " + folder.string() +
                            ": " + failure.what());
        } catch (const PrivateFolder::Unsafe& unsafe) {
            PlainLog::error("tarvo: did not put the browser extension's host manifest for " + browser + " anywhere — " +
                            unsafe.what());
        }
    }
}

} // namespace tarvo
