/*
 * Turns the extension's setup state into menu items: none when hidden, else a divider and a
 * "safari" button titled with the browser's "on" line or the offer's button title.
 */
#include "TarvoCompanion/Extension/SafariMenuItem.h"

#include <string>

namespace tarvo {

std::vector<MenuItem> SafariMenuItem::items(SafariSetup setup, std::string_view browser) {
    switch (setup.kind()) {
    case SafariSetup::hidden: return {};
    case SafariSetup::on: return {MenuItem::divider(), MenuItem::button("safari", SafariSetup::onLineIn(browser))};
    case SafariSetup::offer: return {MenuItem::divider(), MenuItem::button("safari", SafariSetup::buttonTitleIn(browser))};
    }
    return {};
}

} // namespace tarvo
