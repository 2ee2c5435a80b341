/*
 * Tests drive AppDelegate with a FirstInstance and a ScriptedCompanion built from the usual test
 * services, and check how tarvo links are routed, how a later copy's message and an activation are
 * handled, how a paired start opens the panel, and when coming back from a settings pane refreshes
 * permissions. SetUp launches the delegate and settles before every test, so the companion and its
 * setup window already exist. outcome() reads each effect's counter, opens the links, settles, and
 * turns whatever changed into a list of words.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "CompanionTest.h"
#include "Support/CapturedPlainLog.h"
#include "ScriptedAlertPresenter.h"
#include "TarvoCompanion/AppDelegate.h"

namespace tarvo::testing {
namespace {

using namespace std::chrono_literals;

// Claims being the first copy and keeps the listener, so that a test can speak as a later copy.
class FirstInstance final : public SingleInstance {
public:
    // Always claims to be first and reports no copy running; listen stores both callbacks so a
    // test can call listener as if a later copy had passed its arguments.
    Claim claim(const std::vector<std::string>&, bool) override { return Claim::first; }
    Asked ask(const std::vector<std::string>&) override { return {Asked::Outcome::notRunning, {}}; }
    void listen(Listener heard, Answerer answering) override {
        listener = std::move(heard);
        answerer = std::move(answering);
    }

    Listener listener;
    Answerer answerer;
};

class AppDelegateTest : public CompanionTest {
protected:
    void SetUp() override {
        // The delegate calls this factory to build its companion; the test's alert presenter is
        // swapped in so alerts raised by a link can be counted.
        AppDelegate::MakeCompanion make = [this] {
            auto services = usualServices();
            services.alerts = alerts;
            return std::static_pointer_cast<Companion>(
                std::make_shared<ScriptedCompanion>(std::move(services), script));
        };
        // The two hand-offs record themselves in acted; control and didBecomeActive are left null.
        delegate.emplace(instance, make,
                         AppDelegate::Neighbours{
                             .showSafariExtensionSettings = [this] { acted.push_back("safari"); },
                             .showOperatingSetup = [this] { acted.push_back("operate"); },
                             .control = nullptr,
                             .didBecomeActive = nullptr,
                         });
        delegate->applicationDidFinishLaunching();
        settle();
    }

    // What the links led to: the neighbours called, "setup" for the setup window brought to the
    // front, "pane <anchor>" for a settings pane, "extension" for the hand-off's alert,
    // "whatsapp" for the page shown for linking.
    std::vector<std::string> outcome(const std::vector<std::string>& links) {
        // Every counter is read before open and compared after settle, so effects left from launch
        // or from an earlier case are not counted; settingOpenedAt is cleared so only a pane this
        // link opens shows.
        acted.clear();
        permissions->settingOpenedAt.reset();
        const int fronted = delegate->companion()->setupWindow()->timesFronted();
        const std::size_t alertsBefore = alerts->presented.size();
        const int linkingAsks = whatsapp->linkingAsks();
        delegate->open(links);
        settle();
        // The checks run after the neighbours' entries and in this order, so an expected list
        // names its effects in the same order.
        if (delegate->companion()->setupWindow()->timesFronted() > fronted) acted.push_back("setup");
        if (permissions->settingOpenedAt) acted.push_back("pane");
        if (alerts->presented.size() > alertsBefore) acted.push_back("extension");
        if (whatsapp->linkingAsks() > linkingAsks) acted.push_back("whatsapp");
        return acted;
    }

    std::shared_ptr<FirstInstance> instance = std::make_shared<FirstInstance>();
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    std::optional<AppDelegate> delegate;
    std::vector<std::string> acted;
};

TEST_F(AppDelegateTest, TheFirstTarvoLinkIsRoutedByItsHostOrFirstPathPiece) {
    struct Case {
        std::vector<std::string> links;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"tarvo://whatsapp"}, {"whatsapp"}},
        {{"tarvo:///whatsapp/now"}, {"whatsapp"}},
        {{"tarvo://extension"}, {"extension"}},
        {{"tarvo://safari"}, {"safari"}},
        {{"tarvo://settings/accessibility"}, {"pane"}},
        {{"tarvo://settings"}, {"setup"}},
        {{"tarvo://settings/bluetooth"}, {"setup"}},
        {{"tarvo://operate"}, {"operate"}},
        {{"tarvo://operate/on"}, {"operate"}},
        {{"tarvo://operate/off"}, {"setup"}},
        {{"tarvo://WhatsApp"}, {"setup"}},
        {{"tarvo://"}, {"setup"}},
        {{"tarvo:"}, {"setup"}},
        {{"https://tarvo.app/whatsapp", "tarvo://safari", "tarvo://whatsapp"}, {"safari"}},
        {{"TARVO://whatsapp", "--relaunched"}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's links, since one test walks every case.
        SCOPED_TRACE(::testing::PrintToString(c.links));
        EXPECT_EQ(outcome(c.links), c.expected);
    }
}

// A link with a line break inside is logged escaped on the one "opening" line, so its second half
// cannot appear as a log line of its own.
TEST_F(AppDelegateTest, ALinkWithALineBreakWritesNoLogLineOfItsOwn) {
    CapturedPlainLog log;
    delegate->open({"tarvo://settings\ntarvo: signed out"});
    settle();
    const std::vector<std::string> lines = log.lines();
    for (const std::string& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& line) { return line == "tarvo: signed out"; }), 0);
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& line) {
                  return line.starts_with("tarvo: opening tarvo://settings\\ntarvo: signed out (route ");
              }),
              1);
}

TEST_F(AppDelegateTest, ALaterCopysLinkIsActedOnBeforeTheActivationLooksForAWindow) {
    SetupWindow& window = *delegate->companion()->setupWindow();
    // Closing first means only a link handled before the activation can make the window visible
    // again.
    window.close();

    // Calls the stored listener as a later copy would, with the activate word followed by its
    // link.
    instance->listener({"activate", "tarvo://settings"});
    settle();

    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.timesFronted(), 2) << "the link brought the window back; the activation found it up";
}

// A computer already paired opens its panel at "/app" as it starts, and not the setup window. The
// window is made shown: its web view is shown before the page could reach it. The user's close
// only hides it, and the next opening shows the same window.
class PairedStartTest : public AppDelegateTest {
protected:
    // Storing a device id under Companion::deviceIdKey before the base SetUp launches makes the
    // start treat this computer as paired.
    void SetUp() override {
        defaults->set(Json("device-9"), Companion::deviceIdKey);
        AppDelegateTest::SetUp();
    }
};

TEST_F(PairedStartTest, ThePanelOpensAtTheAppAndItsCloseOnlyHidesIt) {
    Companion& companion = *delegate->companion();
    // Without credentials the page is loaded once they had their time to arrive.
    runFor(std::chrono::seconds(5));
    PanelWindow* window = companion.panelWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(panelWebView->shown);
    // Exactly one load, of a URL rather than HTML, and it ends at the "/app" path.
    ASSERT_EQ(panelWebView->loads.size(), 1u);
    EXPECT_FALSE(panelWebView->loads.front().isHTML);
    EXPECT_TRUE(panelWebView->loads.front().text.ends_with("/app")) << panelWebView->loads.front().text;
    EXPECT_FALSE(companion.setupWindow() && companion.setupWindow()->isVisible());

    // The web view's closed callback must be set, so the test can play the user's close through
    // it.
    ASSERT_TRUE(panelWebView->closed);
    panelWebView->closed();
    EXPECT_FALSE(panelWebView->shown);
    EXPECT_FALSE(window->visible);
    companion.openPanelWindow("/app");
    // Reopening gives back the same PanelWindow pointer, which shows the close kept the window and
    // only hid it.
    EXPECT_EQ(companion.panelWindow(), window);
    EXPECT_TRUE(panelWebView->shown);
}

// When the panel is the key window, becoming active must not front the setup window, even though
// that window is closed.
TEST_F(AppDelegateTest, AnActivationWhileThePanelIsUpOpensNoWindow) {
    Companion& companion = *delegate->companion();
    companion.openPanelWindow("/app");
    settle();
    companion.setupWindow()->close();
    companion.panelWindow()->makeKeyAndOrderFront();
    // Read after the setup steps, so only a fronting caused by the activation would change it.
    const int fronted = companion.setupWindow()->timesFronted();

    delegate->applicationDidBecomeActive();
    settle();

    EXPECT_EQ(companion.setupWindow()->timesFronted(), fronted);
    EXPECT_FALSE(companion.setupWindow()->isVisible());
}

// 30s and 600s count as soon, so the bound is inclusive; 601s does not, nor does a stamp 5s in the
// future. A reporting activation refreshes permissions once, sends one heartbeat and clears the
// stamp; otherwise the stamp stays.
TEST_F(AppDelegateTest, ComingBackSoonAfterASettingsPaneWasOpenedReportsTheNewPermissions) {
    struct Case {
        std::chrono::seconds since;
        bool reports;
    };
    for (const Case c : {Case{30s, true}, Case{600s, true}, Case{601s, false}, Case{-5s, false}}) {
        SCOPED_TRACE(c.since.count());
        const auto openedAt = clock->date() - c.since;
        permissions->settingOpenedAt = openedAt;
        const int refreshes = permissions->refreshes();
        // Cleared so that only this activation's heartbeat is counted in the steps.
        script->steps.clear();

        delegate->applicationDidBecomeActive();
        settle();

        EXPECT_EQ(permissions->refreshes() - refreshes, c.reports ? 1 : 0);
        EXPECT_EQ(std::ranges::count(script->steps, "0 heartbeat"), c.reports ? 1 : 0)
            << ::testing::PrintToString(script->steps);
        EXPECT_EQ(permissions->settingOpenedAt, c.reports ? std::nullopt : std::optional(openedAt));
    }
}

} // namespace
} // namespace tarvo::testing
