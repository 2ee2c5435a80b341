/*
 * Runs the tray end to end in a real desktop session: a top panel configured to hold only a tray
 * is started, the tray item is shown with a badge count, and screenshots are sampled for the
 * icon's accent disc and its danger-coloured badge. A synthetic click at the first accent pixel
 * must then light up the black area below the panel where the menu opens. SetUp skips, or fails
 * when the session must run, if the panel, screenshot or convert program is absent or no desktop
 * starts. The test shows the tray before starting the panel and waits for the tray's log line
 * before taking any picture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "Support/CapturedPlainLog.h"
#include "Support/DesktopSession.h"
#include "Support/DesktopSessionWait.h"
#include "Support/RunningProgram.h"
#include "Support/TemporaryFolder.h"
#include "Support/XTestFingers.h"
#include "TarvoCompanion/Menu/MenuIcons.h"
#include "TarvoCompanion/Menu/MenuTray.h"
#include "TarvoCompanion/MenuTest.h"
#include "TarvoCompanion/Ports/MemoryBadgeIndicator.h"
#include "TarvoDesign/Tokens/TarvoPalette.h"

namespace tarvo::testing {
namespace {

constexpr const char* panelProgram = "/usr/bin/xfce4-panel";
constexpr const char* screenshotProgram = "/usr/bin/import";
constexpr const char* convertProgram = "/usr/bin/convert";
constexpr int width = 640;
constexpr int height = 400;
// The panel's strip along the top, and the screen below it.
const std::string panelStrip = std::to_string(width) + "x40+0+0";
// "640x340+0+60": starts 60 rows down, 20 rows past the strip, and runs to the bottom of the
// 400-row screen.
const std::string belowPanel = std::to_string(width) + "x" + std::to_string(height - 60) + "+0+60";

// A panel along the top with nothing but its tray, which hosts status notifier items.
constexpr const char* panelConfiguration = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

struct Point {
    int x = 0;
    int y = 0;
};

// The first pixel of a picture of the screen, within `area` ("WxH+X+Y"), that `wanted` takes
// (red, green and blue from 0 to 255), read through ImageMagick's text form
// ("x,y: (...)  #RRGGBB  ..."); its place on the screen.
template <typename Wanted>
std::optional<Point> firstPixel(const std::filesystem::path& picture, const std::string& area, Wanted wanted) {
    // +repage drops the crop's offset, so the text form numbers pixels from the crop's corner, and
    // -depth 8 gives two hex digits per channel for the scan below.
    RunningProgram convert(convertProgram, {picture.string(), "-crop", area, "+repage", "-depth", "8", "txt:-"}, {});
    if (convert.exitStatus() != 0) return std::nullopt;
    int left = 0;
    int top = 0;
    // Reads the offsets from the first '+': for "640x340+0+60" left is 0 and top is 60, added back
    // to each pixel's place below.
    std::sscanf(area.c_str() + area.find('+'), "+%d+%d", &left, &top);
    std::istringstream lines(convert.output());
    std::string line;
    while (std::getline(lines, line)) {
        const auto hash = line.find('#');
        Point at;
        unsigned red = 0, green = 0, blue = 0;
        // The text form's header line begins with '#', so its coordinate scan fails and it is
        // skipped like any other line that lacks a pixel.
        if (hash == std::string::npos || std::sscanf(line.c_str(), "%d,%d:", &at.x, &at.y) != 2 ||
            std::sscanf(line.c_str() + hash, "#%2x%2x%2x", &red, &green, &blue) != 3) {
            continue;
        }
        // Pixels come row by row, so this is the topmost, then leftmost, match, turned back into
        // screen coordinates.
        if (wanted(red, green, blue)) return Point{left + at.x, top + at.y};
    }
    return std::nullopt;
}

// Within a few steps of `colour`, as a scaled icon's inside keeps it.
auto near(const TarvoColour& colour) {
    // Colour channels are fractions from 0 to 1, scaled to 0–255; a read within 12 passes, so a
    // wanted 0.2 (51) accepts 39 through 63.
    const auto close = [](unsigned read, double wanted) { return std::abs(static_cast<int>(read) - wanted * 255) <= 12; };
    return [=](unsigned red, unsigned green, unsigned blue) {
        return close(red, colour.red) && close(green, colour.green) && close(blue, colour.blue);
    };
}

bool takePicture(const std::filesystem::path& picture) {
    // Captures the whole root window; a non-zero exit reports no picture.
    RunningProgram import(screenshotProgram, {"-window", "root", picture.string()}, {});
    return import.exitStatus() == 0;
}

class MenuTrayDesktopTest : public MenuTest {
protected:
    void SetUp() override {
        // Checks the three programs in turn; the first missing one ends SetUp with a skip, or a
        // failure when the session must run.
        for (const char* program : {panelProgram, screenshotProgram, convertProgram}) {
            if (std::filesystem::exists(program)) continue;
            const std::string why = std::string(program) + " is missing: install Debian's xfce4-panel and imagemagick";
            if (DesktopSession::mustRun()) FAIL() << why;
            GTEST_SKIP() << why;
        }
        std::string why;
        // On failure `start` returns null and leaves its reason in `why`.
        desktop = DesktopSession::start({.width = width, .height = height}, why);
        if (desktop) return;
        if (DesktopSession::mustRun()) FAIL() << why;
        GTEST_SKIP() << why;
    }

    // The panel's settings are read by xfconfd, which the session bus starts: the bus hands it
    // this test's configuration folder.
    void startPanel() {
        // The per-channel folder under this test's XDG_CONFIG_HOME, where the settings daemon
        // looks for the panel's channel.
        const std::filesystem::path channels = config() / "xfce4" / "xfconf" / "xfce-perchannel-xml";
        std::filesystem::create_directories(channels);
        std::ofstream(channels / "xfce4-panel.xml") << panelConfiguration;
        // Bus-activated services get their environment from the bus, so this call hands them the
        // test's folders; the panel process gets the same two values directly below.
        RunningProgram told("/usr/bin/dbus-send",
                            {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus.UpdateActivationEnvironment",
                             "dict:string:string:XDG_CONFIG_HOME," + config().string() +
                                 ",XDG_DATA_HOME," + data().string()},
                            {});
        // An ASSERT in a void helper only returns from the helper, so the caller wraps it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(told.exitStatus(), 0) << told.output();
        panel.emplace(panelProgram, std::vector<std::string>{},
                      std::map<std::string, std::string>{{"XDG_CONFIG_HOME", config().string()},
                                                         {"XDG_DATA_HOME", data().string()}});
    }

    std::filesystem::path config() const { return folder.path() / "config"; }
    std::filesystem::path data() const { return folder.path() / "data"; }

    // Where the picture of the open menu goes: TARVO_TRAY_SCREENSHOT when set (the README's
    // picture is made so), else the test's folder.
    std::filesystem::path menuPicture() const {
        const char* wanted = std::getenv("TARVO_TRAY_SCREENSHOT");
        // An empty TARVO_TRAY_SCREENSHOT counts as unset.
        return wanted && *wanted ? std::filesystem::path(wanted) : folder.path() / "tray-menu.png";
    }

    std::unique_ptr<DesktopSession> desktop;
    TemporaryFolder folder;
    std::optional<RunningProgram> panel;
    // Shared with the tray, so setting a label here changes the badge the tray draws.
    std::shared_ptr<MemoryBadgeIndicator> badge = std::make_shared<MemoryBadgeIndicator>();
};

TEST_F(MenuTrayDesktopTest, XfcePanelsTrayShowsTheIconWithItsCountAndOpensTheMenu) {
    const CapturedPlainLog log;
    // Installs the icons under XDG_DATA_HOME, where the panel, given data() as that folder, looks
    // up the theme.
    MenuIcons::install(data() / "icons");
    signIn();
    // A count of "3" puts the danger-coloured badge on the icon, which the check after the click
    // target relies on.
    badge->setLabel("3");
    auto model = std::make_shared<MenuModel>(MenuModel::Sources{.companion = companion,
                                                                 .safari = safari,
                                                                 .updater = nullptr,
                                                                 .stopKeysSpoken = "Control-Alt-Super-period",
                                                                 .showOperatingSetup = nullptr});
    const auto tray = MenuTray::make(
        {.badge = badge, .iconThemePath = (data() / "icons").string(), .busAddress = std::nullopt});
    ASSERT_NE(tray, nullptr);
    tray->show(model);
    ASSERT_NO_FATAL_FAILURE(startPanel());
    // The tray logs this line once when a host takes the item; the wait allows up to 30 seconds
    // for the panel to start.
    ASSERT_TRUE(waitOnLoop(
        loop, [&] { return std::ranges::count(log.lines(), "tarvo: the desktop's tray shows the menu") == 1; },
        std::chrono::seconds(30)))
        << panel->output();

    const std::filesystem::path picture = folder.path() / "tray.png";
    std::optional<Point> icon;
    ASSERT_TRUE(waitOnLoop(
        loop,
        [&] {
            // Each poll takes a fresh picture and keeps trying until a pixel near the light
            // palette's accent appears in the panel strip.
            icon = takePicture(picture) ? firstPixel(picture, panelStrip, near(TarvoPalette::light.accent))
                                        : std::nullopt;
            return icon.has_value();
        },
        std::chrono::seconds(20)))
        << "no pixel of the ready icon's disc in the panel\n"
        << panel->output();
    // Reads the same picture that held the accent pixel, so both colours are seen in one frame.
    EXPECT_TRUE(firstPixel(picture, panelStrip, near(TarvoPalette::light.danger)).has_value())
        << "the panel draws the icon with its count's badge";

    // Clicks on the first accent pixel found, which lies inside the icon's disc.
    clickAt(desktop->connection().get(), icon->x, icon->y);
    // The menu is the panel's own window, drawn on the black below the panel.
    const auto lit = [](unsigned red, unsigned green, unsigned blue) { return red + green + blue > 0; };
    EXPECT_TRUE(waitOnLoop(
        loop, [&] { return takePicture(menuPicture()) && firstPixel(menuPicture(), belowPanel, lit).has_value(); },
        std::chrono::seconds(20)))
        << "the menu did not open";
}

} // namespace
} // namespace tarvo::testing
