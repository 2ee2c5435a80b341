#include "TarvoCompanion/Menu/MenuIcons.h"

#include <array>

#include <fmt/format.h>

#include "TarvoBase/PrivateFolder.h"
#include "TarvoBase/XdgBaseFolder.h"
#include "TarvoDesign/Tokens/TarvoPalette.h"

namespace tarvo {
namespace {

constexpr std::array<MenuModel::Icon, 3> allIcons{MenuModel::Icon::operating, MenuModel::Icon::ready,
                                                  MenuModel::Icon::attention};

// What each state draws inside the disc, in the mark's colour.
std::string mark(MenuModel::Icon icon, const std::string& colour) {
    switch (icon) {
    case MenuModel::Icon::operating:
        return fmt::format(R"(<path d="M4 11c2-3.6 4.6-5.4 7-5.4s5 1.8 7 5.4c-2 3.6-4.6 5.4-7 5.4S6 14.6 4 11z" )"
                           R"(fill="none" stroke="{0}" stroke-width="1.8"/><circle cx="11" cy="11" r="2.4" fill="{0}"/>)",
                           colour);
    case MenuModel::Icon::ready:
        return fmt::format(R"(<path d="M5.5 6.5h8a1.5 1.5 0 0 1 1.5 1.5v4.5a1.5 1.5 0 0 1-1.5 1.5H9.5l-3 2.5V14h-1)"
                           R"(a1.5 1.5 0 0 1-1.5-1.5V8a1.5 1.5 0 0 1 1.5-1.5z" fill="{0}"/>)"
                           R"(<path d="M16.2 9.5h.8a1.2 1.2 0 0 1 1.2 1.2v3.6a1.2 1.2 0 0 1-1.2 1.2h-.4v2l-2.4-2h-2.6)"
                           R"(a1.2 1.2 0 0 1-.9-.4h3.1a2.4 2.4 0 0 0 2.4-2.4z" fill="{0}"/>)",
                           colour);
    case MenuModel::Icon::attention:
        return fmt::format(R"(<rect x="9.6" y="4.8" width="2.8" height="8.4" rx="1.4" fill="{0}"/>)"
                           R"(<circle cx="11" cy="16.2" r="1.6" fill="{0}"/>)",
                           colour);
    }
    return {};
}

// The count in a pill at the top right, over the disc, outlined so that it stands off it. On the
// attention icon, whose disc is the danger colour already, the pill takes the ink. Two characters
// take a wider pill and a smaller size, so that both stay inside its round ends at a panel's size.
std::string badge(MenuModel::Icon icon, const std::string& text) {
    const TarvoPalette& light = TarvoPalette::light;
    const std::string fill = (icon == MenuModel::Icon::attention ? light.ink : light.danger).hex();
    const bool two = text.size() > 1;
    const double width = two ? 15.0 : 10.0;
    const double size = two ? 7.6 : 8.6;
    const double baseline = two ? 8.3 : 8.6;
    return fmt::format(R"(<rect x="{0:g}" y="0.4" width="{1:g}" height="10" rx="5" fill="{2}" stroke="{3}" )"
                       R"(stroke-width="0.9"/><text x="{4:g}" y="{6:g}" text-anchor="middle" )"
                       R"(font-family="DejaVu Sans, sans-serif" font-size="{7:g}" font-weight="bold" )"
                       R"(fill="{3}">{5}</text>)",
                       21.6 - width, width, fill, light.onAccent.hex(), 21.6 - width / 2, text, baseline, size);
}

} // namespace

std::optional<std::string> MenuIcons::badgeText(long long waiting) {
    if (waiting < 1) return std::nullopt;
    if (waiting > mostCounted) return std::to_string(mostCounted) + "+";
    return std::to_string(waiting);
}

std::string MenuIcons::name(MenuModel::Icon icon, long long waiting) {
    std::string name = std::string(appIconName) + "-" + std::string(MenuModel::word(icon));
    if (waiting > mostCounted) return name + "-" + std::to_string(mostCounted) + "plus";
    if (waiting >= 1) return name + "-" + std::to_string(waiting);
    return name;
}

std::string MenuIcons::svg(MenuModel::Icon icon, long long waiting) {
    const TarvoPalette& light = TarvoPalette::light;
    // Attention takes the light set's danger, dark enough to carry a white mark; the rest the accent.
    const std::string disc = (icon == MenuModel::Icon::attention ? light.danger : light.accent).hex();
    const auto text = badgeText(waiting);
    return fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" width="22" height="22" viewBox="0 0 22 22">)"
                       R"(<circle cx="11" cy="11" r="10.2" fill="{}" stroke="{}" stroke-width="0.8"/>{}{}</svg>)"
                       "\n",
                       disc, TarvoPalette::dark.onAccent.hex(), mark(icon, light.onAccent.hex()),
                       text ? badge(icon, *text) : std::string());
}

std::optional<std::filesystem::path> MenuIcons::userFolder(const char* xdgDataHome, const char* home) {
    const auto data = XdgBaseFolder::resolve(xdgDataHome, home, ".local/share");
    if (!data) return std::nullopt;
    return *data / "icons";
}

// The user's data folder is followed, as the desktop follows it; the folders of the theme in it
// are written in only when each is a real folder of this user's, so that no link among them has
// same-named icons elsewhere replaced.
void MenuIcons::install(const std::filesystem::path& iconsFolder) {
    const FileDescriptor apps = PrivateFolder::sharedFolder(
        iconsFolder.parent_path(), iconsFolder.filename() / "hicolor" / "scalable" / "apps", true);
    for (const MenuModel::Icon icon : allIcons) {
        for (long long waiting = 0; waiting <= mostCounted + 1; ++waiting) {
            PrivateFolder::writeReplacing(apps, name(icon, waiting) + ".svg", svg(icon, waiting));
        }
    }
    PrivateFolder::writeReplacing(apps, std::string(appIconName) + ".svg", svg(MenuModel::Icon::ready));
}

} // namespace tarvo
