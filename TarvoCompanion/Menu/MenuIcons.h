#pragma once

#include <filesystem>
#include <string>

#include "TarvoCompanion/Menu/MenuModel.h"

namespace tarvo {

// The tray's icons, one per state of the icon rule and one for the program itself, drawn as SVG
// from the design's palette: a disc of colour with a light mark, which reads on dark and light
// panels alike and stays legible from 16 to 24 pixels.
class MenuIcons {
public:
    // The program's icon, which notices carry: "com.tarvo.companion".
    static constexpr std::string_view appIconName = "com.tarvo.companion";

    // "com.tarvo.companion-operating", "-ready", "-attention".
    static std::string name(MenuModel::Icon icon);
    static std::string svg(MenuModel::Icon icon);

    // The icons' folder in the user's data folder ("icons", whose hicolor theme desktops read),
    // which the tray item names as its icon theme path; nothing without a data folder.
    static std::optional<std::filesystem::path> userFolder(const char* xdgDataHome, const char* home);
    // Writes every icon into the hicolor theme under `iconsFolder`, as scalable application
    // icons. Throws std::system_error.
    static void install(const std::filesystem::path& iconsFolder);
};

} // namespace tarvo
