#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "TarvoCompanion/Menu/MenuModel.h"

namespace tarvo {

// The tray's icons, one per state of the icon rule and one for the program itself, drawn as SVG
// from the design's palette: a disc of colour with a light mark, which reads on dark and light
// panels alike and stays legible from 16 to 24 pixels. The waiting count is the badge in the
// corner of the icon, where the user looks: an icon per state and count, since a tray shows an
// icon by name and draws nothing over it.
class MenuIcons {
public:
    // The program's icon, which notices carry: "com.tarvo.companion".
    static constexpr std::string_view appIconName = "com.tarvo.companion";
    // Counts past this one all read "9+".
    static constexpr int mostCounted = 9;

    // "com.tarvo.companion-operating", "-ready", "-attention"; with things waiting, the count
    // after it ("-ready-3"), or "9plus" past nine.
    static std::string name(MenuModel::Icon icon, long long waiting = 0);
    static std::string svg(MenuModel::Icon icon, long long waiting = 0);
    // What the badge reads: nothing below 1, else the count, or "9+" past nine.
    static std::optional<std::string> badgeText(long long waiting);

    // The icons' folder in the user's data folder ("icons", whose hicolor theme desktops read),
    // which the tray item names as its icon theme path; nothing without a data folder.
    static std::optional<std::filesystem::path> userFolder(const char* xdgDataHome, const char* home);
    // Writes every icon into the hicolor theme under `iconsFolder`, as scalable application
    // icons. Throws std::system_error, or `PrivateFolder::Unsafe` when a folder of the theme is
    // a link or not this user's.
    static void install(const std::filesystem::path& iconsFolder);
};

} // namespace tarvo
