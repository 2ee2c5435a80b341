// gtest comes before Xlib, whose macros None and Bool would break it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/X11/EwmhWorkspace.h"
#include "Platform/Apps/MacAppLister.h"
#include "Support/DesktopSessionTest.h"
#include "Support/DesktopSessionWait.h"
#include "Support/TemporaryFolder.h"
#include "Support/X11TestWindow.h"
#include "TarvoBase/AtomicFile.h"
#include "TarvoBase/BundleIdentifier.h"
#include "TarvoBase/Spawn.h"

namespace tarvo {

void PrintTo(const RunningApp& app, std::ostream* stream) {
    std::ostream& out = *stream;
    out << "{" << app.name << ", " << app.bundleId.value_or("(none)") << ", " << app.pid
        << (app.frontmost ? ", front" : "") << (app.hidden ? ", hidden" : "") << ", [";
    for (const auto& title : app.windowTitles) out << "'" << title << "' ";
    out << "], aka [";
    for (const auto& alias : app.aliases) out << "'" << alias << "' ";
    out << "]}";
}

namespace {

using testing::X11TestWindow;

class MacAppListerTest : public testing::DesktopSessionTest {
protected:
    void SetUp() override {
        DesktopSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::filesystem::create_directories(data_ / "applications");
        AtomicFile::write(data_ / "applications" / "org.example.Fixture.desktop",
                          "[Desktop Entry]\nType=Application\nName=Fixture\nStartupWMClass=fixtureapp\nExec=true\n");
        AtomicFile::write(data_ / "applications" / "notes.desktop",
                          "[Desktop Entry]\nType=Application\nName=Notes Pad\nExec=true\n");
        AtomicFile::write(data_ / "applications" / "org.example.Counter.desktop",
                          "[Desktop Entry]\nType=Application\nName=Counter\nExec=counter-tool\n");
        events_ = std::make_shared<X11EventConnection>(desktop().display(), loop_);
    }

    std::unique_ptr<MacAppLister> lister() {
        return std::make_unique<MacAppLister>(
            events_, std::make_shared<EwmhDesktop>(desktop().display(), DesktopApplications({data_.path()})));
    }

    std::unique_ptr<X11TestWindow> window(const X11TestWindow::Options& options) {
        auto made = std::make_unique<X11TestWindow>(desktop().connection(), options);
        EXPECT_TRUE(made->waitUntilManaged()) << options.wmClass;
        return made;
    }

    RunLoop loop_;
    testing::TemporaryFolder data_;
    std::shared_ptr<X11EventConnection> events_;
};

// Process ids above any the kernel hands out, so no program is found for them.
constexpr std::int32_t noProcess = 4'194'304;

TEST_F(MacAppListerTest, ListsEachProcessWithAManagedWindowNamedByItsEntryAndItsShownTitlesFrontToBack) {
    const auto first = window({.pid = noProcess + 1, .wmClass = "FixtureApp", .title = "First"});
    const auto untitled = window({.pid = noProcess + 1, .wmClass = "FixtureApp"});
    const auto dock =
        window({.pid = noProcess + 1, .wmClass = "FixtureApp", .title = "Dock", .type = "_NET_WM_WINDOW_TYPE_DOCK"});
    const auto utility = window(
        {.pid = noProcess + 1, .wmClass = "FixtureApp", .title = "Tools", .type = "_NET_WM_WINDOW_TYPE_UTILITY"});
    const auto anonymous = window({.pid = noProcess + 2, .title = "Nameless"});
    const auto notes = window({.pid = noProcess + 3, .wmClass = "NOTES", .title = "Shopping"});
    const auto minimised = window({.pid = noProcess + 4, .wmClass = "Stranger", .title = "Away", .hidden = true});
    const auto panelOnly =
        window({.pid = noProcess + 5, .wmClass = "Panel", .title = "Panel", .type = "_NET_WM_WINDOW_TYPE_DOCK"});
    // A GTK application's window: its class is its program's name, its id is its entry's.
    const auto counter = window({.pid = noProcess + 6, .wmClass = "counter-tool", .title = "0",
                                 .applicationId = "org.example.Counter"});
    // An application without an entry, known by its id alone.
    const auto loose = window({.pid = noProcess + 7, .wmClass = "loose", .title = "Loose",
                               .applicationId = "org.example.Loose"});
    // Its own process, whose program is this test's.
    const auto own = window({.pid = ::getpid(), .wmClass = "Tests", .title = "Tests"});
    const auto apps = lister();

    const std::string program = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    std::vector<RunningApp> expected{
        {"Fixture", "org.example.Fixture", noProcess + 1, false, false, {"", "First"}, {"FixtureApp", "FixtureApp-instance"}},
        {"An app", std::nullopt, noProcess + 2, false, false, {"Nameless"}, {}},
        {"Notes Pad", "notes", noProcess + 3, false, false, {"Shopping"}, {"NOTES", "NOTES-instance"}},
        {"Stranger", "Stranger", noProcess + 4, false, true, {}, {"Stranger", "Stranger-instance"}},
        {"Counter", "org.example.Counter", noProcess + 6, false, false, {"0"},
         {"org.example.Counter", "counter-tool", "counter-tool-instance"}},
        {"org.example.Loose", "org.example.Loose", noProcess + 7, false, false, {"Loose"},
         {"org.example.Loose", "loose", "loose-instance"}},
        {"Tests", "Tests", ::getpid(), false, false, {"Tests"}, {"Tests", "Tests-instance", program}},
    };
    EXPECT_EQ(runUntilDone(loop_, apps->runningApps()), expected);

    ASSERT_TRUE(notes->activate());
    expected[2].frontmost = true;
    EXPECT_EQ(runUntilDone(loop_, apps->runningApps()), expected);
}

TEST_F(MacAppListerTest, KnowsTheLastOtherApplicationInFrontOnlyWhileTheCompanionIsInFront) {
    const std::string own(bundleIdentifier);
    const auto companion = window({.pid = 600, .wmClass = own, .title = "Tarvo"});
    const auto a = window({.pid = 601, .wmClass = "Alpha", .title = "A"});
    const auto b = window({.pid = 602, .wmClass = "Beta", .title = "B"});
    ASSERT_TRUE(companion->activate());
    // The lister reads the active window when it hears that it changed; it is heard on the loop.
    // Heard here first, as the watch is older, and read by the lister next before the test goes
    // on: a change read here as A is read so by the lister too, not once the companion is in front
    // again. (Another of the root's properties may change first, when A is already active but the
    // change to it is not yet heard.)
    std::optional<Window> heard;
    const auto events = events_->current();
    X11Display& connection = events->display();
    const Atom active = connection.atom("_NET_ACTIVE_WINDOW");
    auto watch = events->watch(connection.root(), [&](const XEvent& event) {
        if (event.type == PropertyNotify && event.xproperty.atom == active) {
            heard = EwmhWorkspace::activeWindow(connection);
        }
    });
    const auto apps = lister();
    // In front before any other application was.
    EXPECT_EQ(runUntilDone(loop_, apps->frontmostBeforeTarvo()), std::nullopt);

    ASSERT_TRUE(a->activate());
    ASSERT_TRUE(testing::waitOnLoop(loop_, [&] { return heard == a->id(); }));
    ASSERT_TRUE(companion->activate());
    std::optional<std::int32_t> before;
    const auto heardOfA = [&] {
        before = runUntilDone(loop_, apps->frontmostBeforeTarvo());
        return before == 601;
    };
    EXPECT_TRUE(testing::waitOnLoop(loop_, heardOfA)) 
        << "answered " << before.value_or(-1) << " with window " << EwmhWorkspace::activeWindow(connection).value_or(0)
        << " active, the companion's " << companion->id();

    ASSERT_TRUE(b->activate());
    EXPECT_EQ(runUntilDone(loop_, apps->frontmostBeforeTarvo()), std::nullopt);
}

TEST(MacAppListerWithoutDisplay, ListsNothingAndKnowsNoEarlierApplication) {
    RunLoop loop;
    MacAppLister apps(nullptr, std::make_shared<EwmhDesktop>("", DesktopApplications({})));
    EXPECT_TRUE(runUntilDone(loop, apps.runningApps()).empty());
    EXPECT_EQ(runUntilDone(loop, apps.frontmostBeforeTarvo()), std::nullopt);
}

} // namespace
} // namespace tarvo
