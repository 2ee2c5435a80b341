#include <gtest/gtest.h>

#include <atspi/atspi.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/AtSpi/AtSpiWorker.h"
#include "Platform/X11/X11Property.h"
#include "TarvoBase/UserEnvironment.h"
#include "Platform/Xdg/XdgLoginItem.h"
#include "Support/DesktopSessionTest.h"
#include "Support/DesktopSessionWait.h"
#include "Support/FakeService.h"
#include "Support/MessagesDatabaseFixture.h"
#include "Support/PendingPairing.h"
#include "Support/RunningProgram.h"
#include "Support/StandInSettingsPortal.h"
#include "Support/TemporaryFolder.h"
#include "Support/XclipsOnDisplay.h"
#include "TarvoCompanion/CompanionHome.h"
#include "TarvoCompanion/Operator/OperatingSetupModel.h"
#include "TarvoCompanion/Setup/SetupWindow.h"
#include "TarvoBase/Json.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// What the accessibility bus shows of one window of the companion, found by its title: each
// control's role and name, and whether it is checked.
struct Control {
    std::string role;
    std::string name;
    bool checked = false;
    bool operator==(const Control&) const = default;
};

// A screen reader's view of the desktop, read and acted on as a person with one would, through
// the one thread that may talk to the accessibility bus.
class ScreenReader {
public:
    // The companion's windows of this title that are on screen.
    int windowsTitled(const std::string& title) {
        return ask<int>([&] {
            int found = 0;
            eachWindow([&](AtspiAccessible* window, const std::string& name) {
                if (name == title && showing(window)) ++found;
            });
            return found;
        });
    }

    // Every window on the bus, with whether it is on screen, for a failure to show.
    std::string windows() {
        return ask<std::string>([&] {
            std::string all;
            eachWindow([&](AtspiAccessible* window, const std::string& name) {
                all += "\"" + name + "\" (" + role(window) + (showing(window) ? ", showing" : "") + ")\n";
            });
            return all;
        });
    }

    std::vector<Control> controls(const std::string& title) {
        return ask<std::vector<Control>>([&] {
            std::vector<Control> found;
            withWindow(title, [&](AtspiAccessible* window) {
                walk(window, [&](AtspiAccessible* element) {
                    found.push_back({role(element), name(element), hasState(element, ATSPI_STATE_CHECKED)});
                    return false;
                });
            });
            return found;
        });
    }

    bool shows(const std::string& title, const std::string& text) {
        for (const Control& control : controls(title)) {
            if (control.name == text) return true;
        }
        return false;
    }

    // The width of the window titled `title` on the screen; nothing when none shows.
    std::optional<int> width(const std::string& title) {
        return ask<std::optional<int>>([&] {
            std::optional<int> found;
            withWindow(title, [&](AtspiAccessible* window) {
                AtspiComponent* component = atspi_accessible_get_component_iface(window);
                if (!component) return;
                if (AtspiPoint* size = atspi_component_get_size(component, nullptr)) {
                    found = size->x;
                    g_free(size);
                }
                g_object_unref(component);
            });
            return found;
        });
    }

    // Does the first action of the control of `role` and `name` in the window; false when none is.
    bool press(const std::string& title, const std::string& controlRole, const std::string& controlName) {
        return ask<bool>([&] {
            bool pressed = false;
            withWindow(title, [&](AtspiAccessible* window) {
                walk(window, [&](AtspiAccessible* element) {
                    if (pressed || role(element) != controlRole || name(element) != controlName) return false;
                    AtspiAction* action = atspi_accessible_get_action_iface(element);
                    if (action) {
                        pressed = atspi_action_do_action(action, 0, nullptr) == TRUE;
                        g_object_unref(action);
                    }
                    return pressed;
                });
            });
            return pressed;
        });
    }

private:
    template <typename R>
    R ask(std::function<R()> work) {
        std::promise<R> answer;
        // Made at the first question, once the test's desktop and its buses are there.
        if (!worker_) worker_.emplace(AtSpiWorker::Buses::of(UserEnvironment::read()));
        worker_->submit([&] {
            AtSpiWorker::connect();
            answer.set_value(work());
        });
        return answer.get_future().get();
    }

    static std::string text(gchar* owned) {
        std::string value = owned ? owned : "";
        g_free(owned);
        return value;
    }
    static std::string name(AtspiAccessible* element) { return text(atspi_accessible_get_name(element, nullptr)); }
    static std::string role(AtspiAccessible* element) { return text(atspi_accessible_get_role_name(element, nullptr)); }
    static bool hasState(AtspiAccessible* element, AtspiStateType state) {
        AtspiStateSet* states = atspi_accessible_get_state_set(element);
        const bool has = states && atspi_state_set_contains(states, state);
        if (states) g_object_unref(states);
        return has;
    }
    static bool showing(AtspiAccessible* window) { return hasState(window, ATSPI_STATE_SHOWING); }

    static void eachWindow(const std::function<void(AtspiAccessible*, const std::string&)>& visit) {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        const gint applications = atspi_accessible_get_child_count(desktop, nullptr);
        for (gint index = 0; index < applications; ++index) {
            AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, index, nullptr);
            if (!application) continue;
            atspi_accessible_clear_cache(application);
            const gint windows = atspi_accessible_get_child_count(application, nullptr);
            for (gint at = 0; at < windows; ++at) {
                AtspiAccessible* window = atspi_accessible_get_child_at_index(application, at, nullptr);
                if (!window) continue;
                visit(window, name(window));
                g_object_unref(window);
            }
            g_object_unref(application);
        }
        g_object_unref(desktop);
    }

    // The windows of that title on screen; every one on screen for an empty title.
    static void withWindow(const std::string& title, const std::function<void(AtspiAccessible*)>& use) {
        eachWindow([&](AtspiAccessible* window, const std::string& name) {
            if ((title.empty() || name == title) && showing(window)) use(window);
        });
    }

    // Depth first; stops once `visit` says so.
    static bool walk(AtspiAccessible* element, const std::function<bool(AtspiAccessible*)>& visit) {
        if (visit(element)) return true;
        const gint children = atspi_accessible_get_child_count(element, nullptr);
        for (gint index = 0; index < children; ++index) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(element, index, nullptr);
            if (!child) continue;
            const bool done = walk(child, visit);
            g_object_unref(child);
            if (done) return true;
        }
        return false;
    }

    std::optional<AtSpiWorker> worker_;
};

// The companion signed out on a desktop of its own, against the service on 127.0.0.1, with a
// Messages database to read and xclip on its path.
class SetupWindowDesktop : public DesktopSessionTest, protected CompanionHome {
protected:
    SetupWindowDesktop() {
        fs::create_symlink("/usr/bin/xclip", home / "bin/xclip");
        useService(service.baseURL(), false);
        answerPendingPairing(service);
        leaveTheDesktopsCachesToTheLeakChecker();
    }

    void SetUp() override {
        DesktopSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!darkPictures()) return;
        portal.emplace(std::getenv("DBUS_SESSION_BUS_ADDRESS"), 1);
    }

    // The README's pictures of the windows are made by these tests: when TARVO_WINDOW_PICTURES
    // names a folder, each window is kept there as it first shows its content, on a desktop that
    // prefers dark (names ending "-dark") when TARVO_WINDOW_PICTURES_DARK is not empty.
    static std::optional<fs::path> picturesFolder() {
        const char* folder = std::getenv("TARVO_WINDOW_PICTURES");
        if (!folder || !*folder) return std::nullopt;
        return fs::path(folder);
    }

    static bool darkPictures() {
        const char* dark = std::getenv("TARVO_WINDOW_PICTURES_DARK");
        return picturesFolder() && dark && *dark;
    }

    void keepPicture(const std::string& windowTitle, const std::string& name) const {
        const auto folder = picturesFolder();
        if (!folder) return;
        const fs::path file = *folder / (name + (darkPictures() ? "-dark" : "") + ".png");
        RunningProgram taking("/usr/bin/import", {"-window", windowTitle, file.string()}, {});
        EXPECT_EQ(taking.exitStatus(), 0) << taking.output();
    }

    void approve() {
        service.answerJson("POST", "/v1/devices/pair/poll", 200,
                           Json{{"status", "approved"},
                                {"accessToken", "access-new"},
                                {"refreshToken", "refresh-new"},
                                {"deviceId", "device-new"},
                                {"userId", "user-1"}});
    }

    std::string clipboard() const {
        RunningProgram reading("/usr/bin/xclip", {"-o", "-selection", "clipboard"}, {});
        reading.exitStatus();
        return reading.output();
    }

    static constexpr const char* title = "Set up Tarvo";

    static fs::path messagesFile(const TemporaryFolder& home) {
        fs::create_directories(home / "Library/Messages");
        return home / "Library/Messages/chat.db";
    }

    MessagesDatabaseFixture messages{messagesFile(home)};
    FakeService service;
    ScreenReader reader;
    std::optional<StandInSettingsPortal> portal;
};

TEST_F(SetupWindowDesktop, SignsInFromTheWindowAndDoneAsksTheLoginQuestionOnTheDesktop) {
    struct Case {
        std::string answer;
        bool startsAtLogin;
        // A long code wraps instead of widening the window off the middle of the screen.
        std::string code;
    };
    std::vector<std::optional<int>> widths;
    for (const Case& each : {Case{"Yes, open it at login", true, "WXYZ-1234"},
                             Case{"No, I will open it myself", false, "WXYZ-1234-ABCD-5678-EFGH-9012-IJKL-MNOP"}}) {
        SCOPED_TRACE(each.answer);
        fs::remove_all(home / "config/autostart");
        useService(service.baseURL(), false);
        fs::remove(home / "data/com.tarvo.companion/secrets.json");
        answerPendingPairing(service, each.code);
        const auto companion = start({});
        ASSERT_TRUE(companion->waitFor("tarvo: the setup window is in front")) << companion->output();
        ASSERT_TRUE(eventually([&] { return reader.shows(title, each.code); })) << companion->output();
        widths.push_back(reader.width(title));
        EXPECT_EQ(reader.windowsTitled(title), 1);
        EXPECT_TRUE(reader.shows(title, "Approve this Mac in your browser"));
        if (each.startsAtLogin) keepPicture(title, "setup-window");

        ASSERT_TRUE(reader.press(title, "push button", "Copy"));
        EXPECT_TRUE(eventually([&] { return clipboard() == each.code; })) << companion->output();
        EXPECT_TRUE(eventually([&] { return reader.shows(title, "Copied"); }));

        // A link the program does not route to anything else fronts the same window.
        EXPECT_EQ(start({"tarvo://settings"})->exitStatus(), 0);
        EXPECT_TRUE(companion->waitFor("tarvo: opening tarvo://settings")) << companion->output();
        EXPECT_EQ(reader.windowsTitled(title), 1);

        approve();
        ASSERT_TRUE(eventually([&] { return reader.shows(title, "Signed in"); })) << companion->output();
        ASSERT_TRUE(eventually([&] { return reader.shows(title, "Done"); })) << companion->output();
        ASSERT_TRUE(reader.press(title, "push button", "Done"));
        // The question is a dialog of its own; the setup window has closed.
        // A screen reader names the dialog by its title.
        ASSERT_TRUE(eventually([&] { return reader.shows("Tarvo", "Open Tarvo when you log in?"); }))
            << reader.windows() << companion->output();
        EXPECT_EQ(reader.windowsTitled(title), 0);
        ASSERT_TRUE(reader.press("", "push button", each.answer)) << reader.windows() << companion->output();
        ASSERT_TRUE(companion->waitFor("\"Open Tarvo when you log in?\" answered \"" + each.answer +
                                       "\" on the desktop"))
            << companion->output();
        // The line comes as the dialog answers, before the answer is acted on.
        if (each.startsAtLogin) {
            EXPECT_TRUE(eventually([&] { return fs::exists(home / "config/autostart" / XdgLoginItem::entryName); }))
                << companion->output();
        }
        companion->signal(SIGTERM);
        EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
        EXPECT_EQ(xclipsOnThisDisplay(), 0) << "the copy's xclip ended with the program";
        EXPECT_EQ(fs::exists(home / "config/autostart" / XdgLoginItem::entryName), each.startsAtLogin);
    }
    ASSERT_EQ(widths.size(), 2u);
    ASSERT_TRUE(widths[0].has_value());
    EXPECT_LE(*widths[0], SetupWindow::width + 2);
    EXPECT_EQ(widths[1], widths[0]) << "the long code's window keeps its width, and so its place in the middle";
}

TEST_F(SetupWindowDesktop, TheOperatingWindowsSwitchFlipsThePermissionAndTheMenuFollows) {
    const std::string operating = "Operate this Mac";
    const std::string allow = "Allow Tarvo to operate this Mac";
    const auto menuSays = [&](const std::string& line) {
        const auto menu = start({"menu"});
        menu->exitStatus();
        return menu->output().find(line) != std::string::npos;
    };
    // Paired, so that the menu holds the switch.
    useService(service.baseURL());
    const auto companion = start({});
    ASSERT_TRUE(companion->waitFor(") started on ")) << companion->output();
    EXPECT_EQ(start({"tarvo://operate"})->exitStatus(), 0);
    ASSERT_TRUE(eventually([&] { return reader.windowsTitled(operating) == 1; }))
        << reader.windows() << companion->output();
    const auto switchOn = [&] {
        for (const Control& control : reader.controls(operating)) {
            if (control.role == "toggle button" && control.name == allow) return std::optional<bool>(control.checked);
        }
        return std::optional<bool>();
    };
    ASSERT_EQ(switchOn(), false);
    keepPicture(operating, "operating-window");
    EXPECT_TRUE(menuSays("[ ] " + allow));

    ASSERT_TRUE(reader.press(operating, "toggle button", allow));
    EXPECT_TRUE(eventually([&] { return menuSays("[x] " + allow); })) << companion->output();
    EXPECT_TRUE(eventually([&] { return switchOn() == true; }));
    // The line says whether this desktop can be operated, and why not in words where it cannot.
    const auto operateLine = [&] {
        for (const Control& control : reader.controls(operating)) {
            if (control.name.starts_with("On")) return control.name;
        }
        return std::string();
    };
    EXPECT_TRUE(eventually([&] { return !operateLine().empty(); }));
    const std::string line = operateLine();
    EXPECT_TRUE(line == "On. Tarvo can work on this Mac when you ask." ||
                line.starts_with("On, but Tarvo cannot work on this Mac yet: "))
        << line;
    for (const char* code : {"switchedOff", "Unknown", "noDisplay"}) {
        EXPECT_EQ(line.find(code), std::string::npos) << line;
    }
    EXPECT_EQ(line.find("On. Tarvo can work") != std::string::npos, menuSays("This Mac can be operated"))
        << "the window and the menu tell the same readiness";

    // Once read, no row is checking, and every button is named for what it does to its row.
    EXPECT_TRUE(eventually([&] { return !reader.shows(operating, "Checking"); })) << companion->output();
    const std::optional<int> width = reader.width(operating);
    ASSERT_TRUE(width.has_value());
    EXPECT_LE(*width, OperatingSetupModel::width + 2) << "the rows' notes wrap rather than widen the window";
    for (const Control& control : reader.controls(operating)) {
        if (control.role != "push button") continue;
        EXPECT_TRUE(control.name.starts_with("Open Settings for ") || control.name.starts_with("Restart Tarvo for "))
            << control.name;
    }

    // Asked for again, the same window comes to the front.
    EXPECT_EQ(start({"tarvo://operate"})->exitStatus(), 0);
    EXPECT_TRUE(companion->waitFor("tarvo: opening tarvo://operate")) << companion->output();
    EXPECT_EQ(reader.windowsTitled(operating), 1);

    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

// The width and height of the client window of that title at any depth below `under` (the
// window manager frames the top ones); nothing when none is there.
std::optional<std::pair<int, int>> clientSize(X11Display& display, Window under, const std::string& title) {
    if (X11Property::read(display, under, "_NET_WM_NAME", display.atom("UTF8_STRING")).text() == title) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display.get(), under, &attributes) == 0) return std::nullopt;
        return std::make_pair(attributes.width, attributes.height);
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display.get(), under, &root, &parent, &children, &count) == 0) return std::nullopt;
    std::optional<std::pair<int, int>> found;
    for (unsigned int index = 0; index < count && !found; ++index) found = clientSize(display, children[index], title);
    if (children) XFree(children);
    return found;
}

TEST_F(SetupWindowDesktop, TheOperatingWindowKeepsItsWidthWhenARowSaysWhatIsMissingHere) {
    // Without a session bus there is no accessibility here, and its row says so in a line. No
    // screen reader reaches the window then, so the display itself says how wide it is.
    moreEnvironment["DBUS_SESSION_BUS_ADDRESS"] = "";
    useService(service.baseURL());
    const auto companion = start({});
    ASSERT_TRUE(companion->waitFor(") started on ")) << companion->output();
    EXPECT_EQ(start({"tarvo://operate"})->exitStatus(), 0);
    X11Display& screen = desktop().connection();
    const auto size = [&] { return clientSize(screen, screen.root(), "Operate this Mac"); };
    ASSERT_TRUE(eventually([&] { return size().has_value(); })) << companion->output();
    // The note wraps in the room its row has, rather than widen the window or wrap at each word.
    const auto grown = [&] {
        const auto now = size().value_or(std::make_pair(0, 0));
        return now.first > OperatingSetupModel::width + 2 || now.second > OperatingSetupModel::height + 2;
    };
    EXPECT_FALSE(eventually(grown, std::chrono::seconds(5)))
        << size().value_or(std::make_pair(0, 0)).first << "x" << size().value_or(std::make_pair(0, 0)).second;
    companion->signal(SIGTERM);
    EXPECT_EQ(companion->exitStatus(), 0) << companion->output();
}

} // namespace
} // namespace tarvo::testing
