/*
 * Checks the tray item against a host that reads it over a private session bus: each menu state
 * the model produces must reach the host as the same lines, clicks must run entries by id even
 * after the layout changes, and each change of icon, status, tooltip and layout must be signalled.
 * expected() turns the model's items into lines and read() turns the host's entries into the same
 * form, so the two compare as vectors of strings. Other tests check that icon installation refuses
 * theme folders replaced by links, and that the rendered badge icons differ per count and keep the
 * count's ink inside its pill. MenuTrayTest's SetUp needs a private bus, and most tests start the
 * host before the tray.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "Support/CapturedPlainLog.h"
#include "Support/DesktopSession.h"
#include "Support/RunningProgram.h"
#include "Support/TemporaryFolder.h"
#include "Support/DesktopSessionWait.h"
#include "Support/PrivateBus.h"
#include "Support/PrivateBusTest.h"
#include "Support/StandInTrayHost.h"
#include "TarvoBase/PrivateFolder.h"
#include "TarvoCompanion/Menu/MenuIcons.h"
#include "TarvoCompanion/Menu/MenuTray.h"
#include "TarvoCompanion/MenuTest.h"
#include "TarvoCompanion/Ports/MemoryBadgeIndicator.h"
#include "TarvoCore/Operator/Readiness/OperatorCaps.h"

namespace tarvo::testing {
namespace {

using Lines = std::vector<std::string>;

// What a person reads in the menu: the title, whether it can be chosen, its check mark or
// radio dot, a submenu's entries in braces.
std::string shown(const std::string& title, bool enabled, const std::string& mark) {
    // The disabled marker comes before any check mark, so a disabled toggle would read "title
    // [disabled] [x]".
    return title + (enabled ? "" : " [disabled]") + mark;
}

Lines expected(const std::vector<MenuItem>& items) {
    Lines lines;
    for (const MenuItem& item : items) {
        switch (item.kind) {
        case MenuItem::Kind::divider: lines.push_back("---"); break;
        // Text items can never be chosen, so they are always expected to read as disabled.
        case MenuItem::Kind::text: lines.push_back(shown(item.title, false, "")); break;
        case MenuItem::Kind::button: lines.push_back(shown(item.title, item.enabled, "")); break;
        // Toggles are always expected enabled; only their checked state varies.
        case MenuItem::Kind::toggle: lines.push_back(shown(item.title, true, item.checked ? " [x]" : " [ ]")); break;
        // A picker becomes a single line: its choices inside braces, the checked one marked "(o)",
        // e.g. "Mode { A ( ); B (o); }".
        case MenuItem::Kind::picker: {
            std::string line = item.title + " {";
            for (const MenuItem::Choice& choice : item.choices) {
                line += " " + choice.title + (choice.checked ? " (o)" : " ( )") + ";";
            }
            lines.push_back(line + " }");
            break;
        }
        }
    }
    return lines;
}

// A label doubles each underscore, so "__" collapses to one: "a__b" reads "a_b", while a lone
// underscore, as in "a_b", stays as it is.
std::string unescaped(const std::string& label) {
    std::string text;
    for (std::size_t at = 0; at < label.size(); ++at) {
        if (label[at] == '_' && at + 1 < label.size() && label[at + 1] == '_') ++at;
        text += label[at];
    }
    return text;
}

std::string joined(const Lines& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// Mirrors expected(): separators become "---", a submenu becomes a picker line, and any other
// entry becomes a button, text or toggle line.
Lines read(const std::vector<StandInTrayHost::Entry>& entries) {
    Lines lines;
    for (const StandInTrayHost::Entry& entry : entries) {
        if (entry.type == "separator") {
            lines.push_back("---");
        } else if (entry.childrenDisplay == "submenu") {
            std::string line = unescaped(entry.label) + " {";
            for (const StandInTrayHost::Entry& child : entry.children) {
                // A submenu stands only for a picker, so every child must be a radio entry;
                // toggleState 1 means chosen.
                EXPECT_EQ(child.toggleType, "radio") << child.label;
                line += " " + unescaped(child.label) + (child.toggleState == 1 ? " (o)" : " ( )") + ";";
            }
            lines.push_back(line + " }");
        } else {
            std::string mark;
            // Only checkmark entries get a mark; other entries show none.
            if (entry.toggleType == "checkmark") mark = entry.toggleState == 1 ? " [x]" : " [ ]";
            lines.push_back(shown(unescaped(entry.label), entry.enabled, mark));
        }
    }
    return lines;
}

// The id the host reads for the entry titled `label`, at the top or in a submenu.
std::int32_t idOf(const std::vector<StandInTrayHost::Entry>& entries, const std::string& label) {
    for (const StandInTrayHost::Entry& entry : entries) {
        if (unescaped(entry.label) == label) return entry.id;
        // Searches depth first, so a submenu's entries are found as well; 0 is the not-found
        // result the tests assert against.
        if (const std::int32_t inside = idOf(entry.children, label); inside != 0) return inside;
    }
    return 0;
}

// A folder of the theme replaced by a link: the same-named icons where it points stay as they are.
TEST(MenuIconsInstall, AThemeFolderThatIsALinkIsNeverWrittenThrough) {
    // Replaces each of three levels of the theme path in turn with a link, each time in a fresh
    // folder.
    for (const std::string linked : {"icons", "icons/hicolor", "icons/hicolor/scalable/apps"}) {
        SCOPED_TRACE(linked);
        const TemporaryFolder data;
        const std::filesystem::path elsewhere = data / "elsewhere";
        std::filesystem::create_directories(elsewhere);
        const std::string icon = std::string(MenuIcons::appIconName) + ".svg";
        // A file with the icon's name already sits where the link points, so any write through the
        // link would alter it.
        std::ofstream(elsewhere / icon) << "someone else's";
        std::filesystem::create_directories((data / linked).parent_path());
        std::filesystem::create_directory_symlink(elsewhere, data / linked);

        // Install must refuse with PrivateFolder::Unsafe rather than follow the link.
        EXPECT_THROW(MenuIcons::install(data / "icons"), PrivateFolder::Unsafe);
        std::ifstream kept(elsewhere / icon);
        // The file keeps its content, and the folder still holds just that one file.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere), {}), 1);
    }
}

// The icons drawn as a tray draws them, by ImageMagick.
class MenuTrayBadge : public ::testing::Test {
protected:
    static constexpr const char* convert = "/usr/bin/convert";

    void SetUp() override {
        // Only convert is needed here; no desktop session is started.
        if (std::filesystem::exists(convert)) return;
        if (DesktopSession::mustRun()) FAIL() << convert << " is missing (Debian's imagemagick)";
        GTEST_SKIP() << convert << " is missing: install Debian's imagemagick";
    }
};

TEST_F(MenuTrayBadge, TheIconShowsTheWaitingCountUpToNinePlusAsTheThemeDrawsIt) {
    const TemporaryFolder icons;
    MenuIcons::install(icons.path());
    // The label the heartbeat puts on the badge, and the icon's pixels as a tray draws the
    // installed file at the panel's size.
    const auto drawn = [&](const std::optional<std::string>& label) {
        // The label picks the icon name through the same lookup the tray uses; the file must exist
        // in the installed theme.
        const std::string name = MenuTray::look(MenuModel::Icon::ready, label).iconName;
        const std::filesystem::path file = icons.path() / "hicolor" / "scalable" / "apps" / (name + ".svg");
        EXPECT_TRUE(std::filesystem::exists(file)) << name;
        // Renders at 22 by 22 as raw 8-bit RGBA on a clear background: 22 × 22 × 4 = 1936 bytes.
        RunningProgram render(convert, {"-background", "none", file.string(), "-resize", "22x22", "-depth", "8",
                                        "rgba:-"},
                              {});
        EXPECT_EQ(render.exitStatus(), 0) << render.output();
        return std::make_pair(name, render.output());
    };
    // No count, 1, 9 and 10: every pair must render differently, so each count is told apart on
    // screen.
    const std::vector<std::optional<std::string>> labels{std::nullopt, "1", "9", "10"};
    std::vector<std::pair<std::string, std::string>> icon;
    for (const auto& label : labels) icon.push_back(drawn(label));
    for (std::size_t one = 0; one < icon.size(); ++one) {
        EXPECT_EQ(icon[one].second.size(), 22u * 22u * 4u) << icon[one].first;
        for (std::size_t other = one + 1; other < icon.size(); ++other) {
            EXPECT_NE(icon[one].second, icon[other].second) << icon[one].first << " and " << icon[other].first;
        }
    }
    EXPECT_EQ(icon[0].first, "com.tarvo.companion-ready");
    // The fourth label, "10", is the first to take the nine-plus icon.
    EXPECT_EQ(icon[3].first, "com.tarvo.companion-ready-9plus");
    // The name and the pixels must both match, and a count too long for any integer still maps to
    // nine-plus.
    EXPECT_EQ(drawn("4096"), icon[3]) << "every count past nine reads 9+";
    EXPECT_EQ(drawn("99999999999999999999999"), icon[3]);
    EXPECT_EQ(MenuIcons::badgeText(12), "9+");
}

TEST_F(MenuTrayBadge, TheCountStaysInsideItsPillWithRoomToSpare) {
    const TemporaryFolder folder;
    // Each pixel's coverage, one byte, of the shapes drawn alone at ten times the icon's size.
    const auto coverage = [&](const std::string& shapes) {
        const std::filesystem::path file = folder.path() / "shapes.svg";
        std::ofstream(file) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="22" height="22" viewBox="0 0 22 22">)"
                            << shapes << "</svg>";
        RunningProgram render(convert, {"-background", "none", "-density", "960", file.string(), "-alpha", "extract",
                                        "-depth", "8", "gray:-"},
                              {});
        EXPECT_EQ(render.exitStatus(), 0) << render.output();
        return render.output();
    };
    // Takes the first rect with these attributes in this order; its five captures are x, y, width,
    // height and rx.
    const std::regex pill(R"re(<rect x="([0-9.]+)" y="([0-9.]+)" width="([0-9.]+)" height="([0-9.]+)" rx="([0-9.]+)")re");
    const std::regex count(R"(<text[^>]*>[^<]*</text>)");
    // One and nine take a single digit and ten takes two, so both widths of count are checked.
    for (const long long waiting : {1, 9, 10}) {
        SCOPED_TRACE(waiting);
        const std::string svg = MenuIcons::svg(MenuModel::Icon::ready, waiting);
        std::smatch rect;
        std::smatch text;
        ASSERT_TRUE(std::regex_search(svg, rect, pill)) << svg;
        ASSERT_TRUE(std::regex_search(svg, text, count)) << svg;
        // The pill less a unit all round: ink outside it touches the pill's edge at a panel's size.
        const auto unit = [&](int group, double by) { return std::to_string(std::stod(rect[group]) + by); };
        // Moves x and y in by one unit, makes width and height two units smaller and rx one unit
        // smaller, drawn solid so its coverage is the allowed room.
        const std::string inside = "<rect x=\"" + unit(1, 1) + "\" y=\"" + unit(2, 1) + "\" width=\"" + unit(3, -2) +
                                   "\" height=\"" + unit(4, -2) + "\" rx=\"" + unit(5, -1) + "\" fill=\"black\"/>";
        const std::string room = coverage(inside);
        const std::string ink = coverage(text.str());
        ASSERT_EQ(room.size(), ink.size());
        std::size_t inked = 0;
        std::size_t outside = 0;
        for (std::size_t at = 0; at < ink.size(); ++at) {
            // A pixel counts as inked at half coverage or more, and as outside when the room's
            // coverage there is under half.
            if (static_cast<unsigned char>(ink[at]) < 128) continue;
            ++inked;
            if (static_cast<unsigned char>(room[at]) < 128) ++outside;
        }
        // Ensures the count drew something, so a zero outside count means more than an empty text.
        EXPECT_GT(inked, 0u);
        EXPECT_EQ(outside, 0u) << svg;
    }
}

class MenuTrayTest : public MenuTest {
protected:
    void SetUp() override {
        // needPrivateBus may fail or skip the test; the bus is made only when it went on.
        needPrivateBus();
        if (HasFatalFailure() || IsSkipped()) return;
        bus.emplace();
    }

    std::shared_ptr<MenuTray> makeTray() {
        // The theme path is passed through as given and read back by the host as IconThemePath.
        auto tray = MenuTray::make({.badge = badge, .iconThemePath = "/icons", .busAddress = bus->address()});
        if (!tray) return nullptr;
        tray->show(model);
        return tray;
    }

    // The host's reading of the item's menu once it equals the model's, else the last reading.
    Lines menuOnceShown(StandInTrayHost& host, const std::string& service) {
        Lines seen;
        // The wait's result is ignored: on timeout the last reading is returned, so the caller's
        // comparison shows what the host saw.
        waitOnLoop(loop, [&] {
            seen = read(host.menu(service));
            return seen == expected(model->items());
        });
        return seen;
    }

    bool iconBecomes(StandInTrayHost& host, const std::string& service, const std::string& icon) {
        return waitOnLoop(loop, [&] { return host.itemText(service, "IconName") == icon; });
    }

    // A reading with every permission there and the switch on.
    static OperatorCaps readyCaps() {
        OperatorCaps caps;
        caps.enabled = true;
        caps.accessibility = caps.screenRecording = caps.postEvent = caps.onConsole = caps.osSupported = true;
        caps.sessionLocked = false;
        caps.displayCount = 1;
        return caps;
    }

    // Signs in, allows operating, reads every permission as present, then sets the mode to
    // auto-for-reading, which the picker then shows as chosen.
    void operating() {
        signIn();
        permissions->setAllowed(true);
        permissions->read(readyCaps());
        permissions->permissionMode = MacPermissionMode::autoRead;
    }

    std::optional<PrivateBus> bus;
    std::shared_ptr<MenuModel> model = std::make_shared<MenuModel>(MenuModel::Sources{
        .companion = companion,
        .safari = safari,
        .updater = nullptr,
        .stopKeysSpoken = "Control-Alt-Super-period",
        .showOperatingSetup = nullptr});
};

TEST_F(MenuTrayTest, TheTrayReadsTheItemAndTheModelsMenuInEveryState) {
    StandInTrayHost host(bus->address());
    const auto tray = makeTray();
    ASSERT_NE(tray, nullptr);
    // The host is already on the bus, so the item is shown from the start and registered with it.
    EXPECT_TRUE(tray->shownAtStart());
    const std::string service = tray->item().busName();
    EXPECT_EQ(host.registered(), Lines{service});
    EXPECT_EQ(host.itemText(service, "Id"), "com.tarvo.companion");
    EXPECT_EQ(host.itemText(service, "Title"), "Tarvo");
    EXPECT_EQ(host.itemText(service, "IconThemePath"), "/icons");
    EXPECT_EQ(host.itemText(service, "Category"), "ApplicationStatus");

    struct Case {
        const char* state;
        std::function<void()> enter;
        const char* icon;
    };
    // The cases run in order on one fixture, each entered from the state the previous one left;
    // the last one leaves a live run for the checks after the loop.
    const std::vector<Case> cases{
        {"signed out", [] {}, "com.tarvo.companion-attention"},
        {"signed in", [this] { signIn(); }, "com.tarvo.companion-ready"},
        {"Messages unreadable", [this] { signIn(false); }, "com.tarvo.companion-attention"},
        {"operating, a run live", [this] {
             operating();
             link->raise("run-1");
         }, "com.tarvo.companion-operating"},
    };
    for (const Case& each : cases) {
        each.enter();
        // The tray only publishes the model's new state on refresh.
        tray->refresh();
        EXPECT_EQ(menuOnceShown(host, service), expected(model->items())) << each.state;
        EXPECT_TRUE(iconBecomes(host, service, each.icon)) << each.state;
    }
    // Read after the last case, so the first entry is the live run's stop and the picker shows
    // auto-for-reading chosen.
    const Lines operatingMenu = read(host.menu(service));
    ASSERT_GE(operatingMenu.size(), 2u);
    EXPECT_EQ(operatingMenu[0], "Stop operating this Mac");
    EXPECT_NE(std::ranges::find(operatingMenu, "How Tarvo asks on this Mac { Ask me ( ); Auto for reading (o); Auto ( ); }"),
              operatingMenu.end());
}

TEST_F(MenuTrayTest, ChoosingAnEntryDoesWhatPressingItsItemDoes) {
    StandInTrayHost host(bus->address());
    operating();
    // A notice is set up front; choosing a mode must clear it, which is how the wait below sees
    // that the choice ran.
    permissions->modeNotice = "That did not save. Nothing changed.";
    const auto tray = makeTray();
    ASSERT_NE(tray, nullptr);
    const std::string service = tray->item().busName();
    ASSERT_EQ(menuOnceShown(host, service), expected(model->items()));

    // Each click looks its id up in the current layout, since earlier clicks may have changed the
    // menu.
    host.click(service, idOf(host.menu(service), "Open the panel"));
    EXPECT_TRUE(waitOnLoop(loop, [&] { return companion->panelWindow() != nullptr; }));

    host.click(service, idOf(host.menu(service), "Keep my Mac awake while Tarvo works"));
    EXPECT_TRUE(waitOnLoop(loop, [&] { return permissions->keepAwake(); }));
    const Lines checked = menuOnceShown(host, service);
    EXPECT_NE(std::ranges::find(checked, "Keep my Mac awake while Tarvo works [x]"), checked.end())
        << "the check mark follows the switch at once";

    host.click(service, idOf(host.menu(service), "Ask me"));
    EXPECT_TRUE(waitOnLoop(loop, [&] { return !permissions->modeNotice; })) << "the mode was chosen";

    // The operating setup left operating allowed, so this click switches it off, and the menu
    // changes to match.
    host.click(service, idOf(host.menu(service), "Allow Tarvo to operate this Mac"));
    EXPECT_TRUE(waitOnLoop(loop, [&] { return !permissions->allowed(); }));
    EXPECT_EQ(menuOnceShown(host, service), expected(model->items()));
}

TEST_F(MenuTrayTest, TheIconFollowsALiveRunAndTheBadgeAsksForAttention) {
    StandInTrayHost host(bus->address());
    signIn();
    const auto tray = makeTray();
    ASSERT_NE(tray, nullptr);
    const std::string service = tray->item().busName();
    EXPECT_TRUE(iconBecomes(host, service, "com.tarvo.companion-ready"));
    EXPECT_EQ(host.itemText(service, "Status"), "Active");

    link->raise("run-1");
    companion->noteChanges();
    EXPECT_TRUE(iconBecomes(host, service, "com.tarvo.companion-operating")) << "told by the companion, not read on a clock";
    EXPECT_EQ(read(host.menu(service)).front(), "Stop operating this Mac");

    host.click(service, idOf(host.menu(service), "Stop operating this Mac"));
    EXPECT_TRUE(iconBecomes(host, service, "com.tarvo.companion-ready")) << "the stop lowers the run at once";

    badge->setLabel("3");
    companion->noteChanges();
    EXPECT_TRUE(waitOnLoop(loop, [&] { return host.itemText(service, "Status") == "NeedsAttention"; }));
    badge->setLabel(std::nullopt);
    companion->noteChanges();
    EXPECT_TRUE(waitOnLoop(loop, [&] { return host.itemText(service, "Status") == "Active"; }));
}

TEST_F(MenuTrayTest, AClickOnALayoutReadBeforeAChangeRunsTheEntryItNamedOrNothing) {
    const CapturedPlainLog log;
    StandInTrayHost host(bus->address());
    operating();
    const auto tray = makeTray();
    ASSERT_NE(tray, nullptr);
    const std::string service = tray->item().busName();
    ASSERT_EQ(menuOnceShown(host, service), expected(model->items()));
    std::uint32_t before = 0;
    // Keeps this layout and its revision, then clicks from it after the menu has changed.
    const std::vector<StandInTrayHost::Entry> read = host.menu(service, &before);
    const std::int32_t keepAwake = idOf(read, "Keep my Mac awake while Tarvo works");
    const std::int32_t operate = idOf(read, "Allow Tarvo to operate this Mac");
    const std::int32_t askMe = idOf(read, "Ask me");
    ASSERT_NE(keepAwake, 0);

    // Switched off elsewhere: keep-awake and the mode picker leave the menu, and every entry
    // after them moves up.
    permissions->setAllowed(false);
    // The refresh publishes the smaller menu; the wait ends once the host's revision moves past
    // the one read.
    tray->refresh();
    std::uint32_t after = 0;
    ASSERT_TRUE(waitOnLoop(loop, [&] {
        host.menu(service, &after);
        return after != before;
    }));
    EXPECT_EQ(idOf(host.menu(service), "Allow Tarvo to operate this Mac"), operate) << "an entry keeps its id";

    // Both ids left the menu with the change; the log line is awaited for the keep-awake click
    // only, and the checks below show that neither click acted.
    host.click(service, keepAwake);
    host.click(service, askMe);
    const std::string gone = "tarvo: tray menu: a click on entry " + std::to_string(keepAwake) + ", which menu " +
                             std::to_string(after) + " does not hold, did nothing";
    ASSERT_TRUE(waitOnLoop(loop, [&] { return std::ranges::count(log.lines(), gone) == 1; }));
    // Nothing moved: keep-awake is off, operating is still not allowed, no panel window opened and
    // the mode is unchanged.
    EXPECT_FALSE(permissions->keepAwake());
    EXPECT_FALSE(permissions->allowed());
    EXPECT_EQ(companion->panelWindow(), nullptr);
    EXPECT_EQ(permissions->permissionMode, MacPermissionMode::autoRead);
    // Any other tray-menu log line would mean an entry ran.
    EXPECT_EQ(std::ranges::count_if(log.lines(),
                                    [](const std::string& line) {
                                        return line.starts_with("tarvo: tray menu: ") &&
                                               line.find("does not hold, did nothing") == std::string::npos;
                                    }),
              0)
        << "no entry was pressed";

    // This entry stayed in the menu, so its old id still reaches it and allowing works again.
    host.click(service, operate);
    EXPECT_TRUE(waitOnLoop(loop, [&] { return permissions->allowed(); })) << "the entry it named still acts";
}

TEST_F(MenuTrayTest, AnEntryComingAboveTheOneAHostReadLeavesItsIdToIt) {
    StandInTrayHost host(bus->address());
    operating();
    const auto tray = makeTray();
    ASSERT_NE(tray, nullptr);
    const std::string service = tray->item().busName();
    ASSERT_EQ(menuOnceShown(host, service), expected(model->items()));
    const std::int32_t panel = idOf(host.menu(service), "Open the panel");
    ASSERT_NE(panel, 0);

    // A run goes live: its stop comes first, above the entry the host read.
    link->raise("run-1");
    tray->refresh();
    ASSERT_EQ(menuOnceShown(host, service).front(), "Stop operating this Mac");
    // The old id still opens the panel, and the stop now in that place is not run, so the run
    // stays live.
    host.click(service, panel);
    EXPECT_TRUE(waitOnLoop(loop, [&] { return companion->panelWindow() != nullptr; }));
    EXPECT_EQ(link->liveRunId(), "run-1") << "the entry now in the read one's place was not pressed";
}

TEST_F(MenuTrayTest, OnlyAClickActsAndAHostHearsEveryChangeOfIconStatusTooltipAndMenu) {
    StandInTrayHost host(bus->address());
    signIn();
    const auto tray = makeTray();
    ASSERT_NE(tray, nullptr);
    const std::string service = tray->item().busName();
    ASSERT_EQ(menuOnceShown(host, service), expected(model->items()));
    const std::int32_t panel = idOf(host.menu(service), "Open the panel");
    std::vector<std::pair<std::int32_t, std::string>> pointing;
    // Hover, open and close events on a real entry, sent one by one and then as a group; the group
    // reports no bad ids.
    for (const char* kind : {"hovered", "opened", "closed"}) {
        host.event(service, panel, kind);
        pointing.emplace_back(panel, kind);
    }
    EXPECT_EQ(host.eventGroup(service, pointing), std::vector<std::int32_t>{});
    // Twenty turns of the loop give any action wrongly queued by those events time to run.
    for (int turn = 0; turn < 20; ++turn) loop.runReady();
    EXPECT_EQ(companion->panelWindow(), nullptr) << "pointing at an entry runs nothing, alone or in a group";
    // An id not in the menu: the group reports it as an error, while the valid click sent with it
    // still opens the panel.
    const std::int32_t none = 1'000'000;
    EXPECT_EQ(host.eventGroup(service, {{none, "clicked"}, {panel, "clicked"}}), std::vector<std::int32_t>{none});
    EXPECT_TRUE(waitOnLoop(loop, [&] { return companion->panelWindow() != nullptr; }));

    // What the host hears after each change, then what it reads when it reads again.
    const auto heard = [&](const std::string& line) {
        return waitOnLoop(loop, [&] { return std::ranges::count(host.signals(), line) > 0; });
    };
    // What the click changed may still be on its way to the host: the count starts once the host
    // has heard nothing new for a while.
    std::size_t start = host.signals().size();
    // Waits until no new signal has arrived for 500 ms; `start` then marks where the count of icon
    // changes begins.
    auto quietSince = std::chrono::steady_clock::now();
    waitOnLoop(loop, [&] {
        if (const std::size_t now = host.signals().size(); now != start) {
            start = now;
            quietSince = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(500);
    });
    link->raise("run-1");
    tray->refresh();
    EXPECT_TRUE(heard("NewIcon"));
    EXPECT_EQ(host.itemText(service, "IconName"), "com.tarvo.companion-operating");
    std::uint32_t revision = 0;
    EXPECT_EQ(read(host.menu(service, &revision)).front(), "Stop operating this Mac");
    // LayoutUpdated carries the new revision and parent 0, the root, so the host hears the same
    // revision it then reads.
    EXPECT_TRUE(heard("LayoutUpdated " + std::to_string(revision) + " 0"));

    badge->setLabel("3");
    tray->refresh();
    EXPECT_TRUE(heard("NewStatus NeedsAttention"));
    EXPECT_TRUE(heard("NewToolTip"));
    EXPECT_TRUE(heard("NewAttentionIcon"));
    // With a count, the icon name carries it, and the attention icon takes the same name.
    EXPECT_EQ(host.itemText(service, "IconName"), "com.tarvo.companion-operating-3");
    EXPECT_EQ(host.itemText(service, "AttentionIconName"), "com.tarvo.companion-operating-3");
    badge->setLabel(std::nullopt);
    tray->refresh();
    EXPECT_TRUE(heard("NewStatus Active"));
    // Since `start`, three icon changes: the run going live, the count appearing and the count
    // going away.
    EXPECT_TRUE(waitOnLoop(loop, [&] {
        const Lines all = host.signals();
        return std::count(all.begin() + static_cast<std::ptrdiff_t>(start), all.end(), "NewIcon") == 3;
    })) << "the run, the count and its end each changed the icon; heard:\n"
        << joined(host.signals());
}

TEST_F(MenuTrayTest, WithoutATrayOneLineSaysWhereTheMenuIsAndATrayThatComesLaterShowsIt) {
    const CapturedPlainLog log;
    signIn();
    const auto tray = makeTray();
    ASSERT_NE(tray, nullptr);
    // No host is on the bus yet, so the item is not shown at start.
    EXPECT_FALSE(tray->shownAtStart());
    // Three refreshes without a tray still log the no-tray line only once.
    for (int change = 0; change < 3; ++change) tray->refresh();
    EXPECT_EQ(std::ranges::count(log.lines(), MenuTray::noTrayLine()), 1) << "said once";
    EXPECT_NE(MenuTray::noTrayLine().find("`tarvo-companion menu`"), std::string::npos);

    // A host arriving later is heard, and the item registers with it without another refresh.
    StandInTrayHost host(bus->address());
    const std::string service = tray->item().busName();
    EXPECT_TRUE(waitOnLoop(loop, [&] { return host.registered() == Lines{service}; }))
        << "the watcher's arrival is heard";
    EXPECT_EQ(menuOnceShown(host, service), expected(model->items()));
    EXPECT_TRUE(waitOnLoop(loop, [&] {
        return std::ranges::count(log.lines(), "tarvo: the desktop's tray shows the menu") == 1;
    }));
    // The tray's arrival adds its own line and does not repeat the no-tray line.
    EXPECT_EQ(std::ranges::count(log.lines(), MenuTray::noTrayLine()), 1);
}

TEST_F(MenuTrayTest, ABusThatDiesAndComesBackAtTheSameAddressGetsTheItemAgain) {
    const CapturedPlainLog log;
    signIn();
    std::optional<StandInTrayHost> host(std::in_place, bus->address());
    const auto tray = makeTray();
    ASSERT_NE(tray, nullptr);
    ASSERT_TRUE(tray->shownAtStart());
    const std::string service = tray->item().busName();

    // The host goes before the bus is killed, so it is not left on a dead connection.
    host.reset();
    bus->kill();
    // Losing the bus counts as losing the tray and logs the no-tray line once.
    EXPECT_TRUE(waitOnLoop(loop, [&] { return std::ranges::count(log.lines(), MenuTray::noTrayLine()) == 1; }))
        << "the tray's going is heard";
    // The bus restarts at the same address; the item must register again with the new host within
    // 20 seconds and show the full menu.
    bus->start();
    host.emplace(bus->address());
    EXPECT_TRUE(waitOnLoop(loop, [&] { return host->registered() == Lines{service}; }, std::chrono::seconds(20)))
        << "the item registers again with the new bus's tray";
    EXPECT_EQ(menuOnceShown(*host, service), expected(model->items()));
}

} // namespace
} // namespace tarvo::testing
