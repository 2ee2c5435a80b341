/*
 * Lists the services this computer simulates or lacks: two are always listed, and the rest depend
 * on the flags passed.
 */
#include "TarvoCompanion/Wiring/SimulatedHere.h"

namespace tarvo {

std::vector<std::string> simulatedHere(bool hostsWhatsApp, bool tray, bool notices, bool hasWindows,
                                       const SafariSwitch& extension) {
    std::vector<std::string> simulated{
        "Messages sending (no /usr/bin/osascript)",
        "the system's settings panes",
    };
    // This is the only entry appended at the end.
    if (!extension.isEmbedded()) simulated.emplace_back("the browser extension (no browser of the Chromium family here carries it)");
    // Each insert goes to the front, so later inserts lead the list. With every flag false, the
    // list starts with WhatsApp Web, then the notification centre, the badge, the tray and the
    // setup windows.
    if (!hasWindows) simulated.insert(simulated.begin(), "the setup windows (no display: the control command shows them)");
    if (!tray) simulated.insert(simulated.begin(), "the tray (the menu is at `tarvo-companion menu`)");
    if (!tray) simulated.insert(simulated.begin(), "the badge (kept for the menu)");
    if (!notices) simulated.insert(simulated.begin(), "the notification centre (each notice is logged)");
    if (!hostsWhatsApp) simulated.insert(simulated.begin(), "WhatsApp Web");
    return simulated;
}

} // namespace tarvo
