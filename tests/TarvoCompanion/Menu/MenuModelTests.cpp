/*
 * Tests MenuModel, which builds the menu icon and items from the companion state, permissions,
 * operator link, extension status and an optional updater, and handles presses by item id. Each
 * menu() call makes a new model over the fixture's shared objects, so a test changes state and
 * then reads the menu again. Items are compared by title, with dividers shown as "---". A press
 * returns a PressOutcome: done, disabled with the item's title, or unknown for an id not currently
 * shown. IdleController lets an Updater exist without doing anything, so only whether a feed is
 * present decides the updates item.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "TarvoCompanion/MenuTest.h"
#include "Support/CapturedTarvoLog.h"
#include "TarvoCompanion/Menu/MenuModel.h"
#include "TarvoCore/Operator/Readiness/OperatorCaps.h"

namespace tarvo::testing {
namespace {

using Lines = std::vector<std::string>;

// Every call is ignored, so building an Updater starts no checks during a test.
class IdleController final : public UpdaterController {
public:
    void setAutomaticallyChecksForUpdates(bool) override {}
    void setAutomaticallyDownloadsUpdates(bool) override {}
    void setUpdateCheckInterval(std::chrono::seconds) override {}
    void start() override {}
    void checkForUpdates() override {}
};

class MenuModelTest : public MenuTest {
protected:
    // The updater pointer is read on each call, so setting it later in a test changes the next
    // menu. The operating-setup action only counts.
    MenuModel menu() {
        return MenuModel({.companion = companion,
                          .safari = safari,
                          .updater = updater,
                          .stopKeysSpoken = "Control-Alt-Super-period",
                          .showOperatingSetup = [this] { ++operatingSetupShown; }});
    }

    // A reading with every permission there and the switch on.
    static OperatorCaps readyCaps() {
        // Every permission is granted, the session is unlocked, and there is one display, so a
        // test can clear a single field to make one gap.
        OperatorCaps caps;
        caps.enabled = true;
        caps.accessibility = caps.screenRecording = caps.postEvent = caps.onConsole = caps.osSupported = true;
        caps.sessionLocked = false;
        caps.displayCount = 1;
        return caps;
    }

    Updater* updater = nullptr;
    int operatingSetupShown = 0;
};

// The attention icon covers being signed out, Messages being unreadable, and having no channel
// switched on. A live run shows the operating icon whatever the sign-in.
TEST_F(MenuModelTest, TheIconFollowsALiveRunThenTheChannelsOffered) {
    EXPECT_EQ(menu().icon(), MenuModel::Icon::attention) << "signed out";
    signIn(false);
    EXPECT_EQ(menu().icon(), MenuModel::Icon::attention) << "signed in, Messages unreadable";
    signIn(true, {});
    EXPECT_EQ(menu().icon(), MenuModel::Icon::attention) << "signed in, no channel switched on";
    signIn();
    EXPECT_EQ(menu().icon(), MenuModel::Icon::ready);
    companion->mutableState().signIn = CompanionState::SignIn::signedOut();
    link->raise("run-1");
    EXPECT_EQ(menu().icon(), MenuModel::Icon::operating) << "a live run, whatever the sign-in";
}

TEST_F(MenuModelTest, SignedOutTheMenuOffersTheSignInAndNothingOfTheOperator) {
    // Signed out, the menu has only sign-in and quit. A live run puts the stop item and its
    // explanation first, including the spoken stop keys.
    EXPECT_EQ(titles(menu().items()), (Lines{"Not signed in", "---", "Sign in\u2026", "---", "Quit Tarvo"}));
    link->raise("run-1");
    EXPECT_EQ(titles(menu().items()),
              (Lines{"Stop operating this Mac", "Tarvo is operating this Mac. Control-Alt-Super-period also stops it.",
                     "---", "Not signed in", "---", "Sign in\u2026", "---", "Quit Tarvo"}));
}

TEST_F(MenuModelTest, APairingUnderWayShowsItsCodeAndTheWayBackToItsPage) {
    FakeService service;
    startPairing(service);
    // A pairing in progress replaces the sign-in item with its code and a way back to the page.
    EXPECT_EQ(titles(menu().items()), (Lines{"Not signed in", "---", "Enter this code on the web: WXYZ-1234",
                                             "Open the page again", "---", "Quit Tarvo"}));
}

TEST_F(MenuModelTest, SignedInTheMessagesBlockShowsOnlyWhileTheyCannotBeRead) {
    signIn(false);
    companion->mutableState().skippedWithoutText = 3;
    // The count of messages skipped without text, 3 here, gets its own line inside the Messages
    // block.
    EXPECT_EQ(titles(menu().items()),
              (Lines{"No channels switched on", "---", "Open the panel", "---", "Tarvo cannot read Messages",
                     "Open Full Disk Access settings\u2026", "Check again", "Link WhatsApp\u2026",
                     "3 message(s) could not be read", "---", "Allow Tarvo to operate this Mac",
                     "Set up operating this Mac\u2026", "---", "Quit Tarvo"}));
    signIn(true);
    companion->mutableState().skippedWithoutText = 0;
    // Once Messages can be read, the access items and the count line all disappear.
    EXPECT_EQ(titles(menu().items()),
              (Lines{"Signed in \u2014 no messages read yet", "---", "Open the panel", "Link WhatsApp\u2026", "---",
                     "Allow Tarvo to operate this Mac", "Set up operating this Mac\u2026", "---", "Quit Tarvo"}));
}

TEST_F(MenuModelTest, ALinkedWhatsAppCannotBeChosenAgain) {
    signIn();
    linkWhatsApp();
    const std::vector<MenuItem> items = menu().items();
    const MenuItem* item = find(items, "whatsapp");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title, "WhatsApp is linked");
    EXPECT_FALSE(item->enabled);
    const int asks = whatsapp->linkingAsks();
    EXPECT_EQ(menu().press("whatsapp"), PressOutcome::disabled("WhatsApp is linked"));
    // Lets any work the refused press might have started run before the linking requests are
    // counted again.
    settle();
    EXPECT_EQ(whatsapp->linkingAsks(), asks);
}

TEST_F(MenuModelTest, TheOperatorBlockFollowsTheSwitchTheReadingAndTheMode) {
    signIn();
    // Takes the items from "operate" up to, but not including, "set-up-operating".
    const auto operatorBlock = [this] {
        const std::vector<MenuItem> items = menu().items();
        const auto from = std::ranges::find(items, std::string("operate"), &MenuItem::id);
        const auto to = std::ranges::find(items, std::string("set-up-operating"), &MenuItem::id);
        return titles(std::vector<MenuItem>(from, to));
    };
    permissions->setAllowed(true);
    // The switch is on but there is no capability reading yet, so only the toggle shows and
    // keep-awake stays hidden.
    EXPECT_EQ(operatorBlock(), (Lines{"Allow Tarvo to operate this Mac"})) << "no reading yet";

    OperatorCaps lagging = readyCaps();
    lagging.enabled = false;
    permissions->read(lagging);
    EXPECT_EQ(operatorBlock(), (Lines{"Allow Tarvo to operate this Mac", "Keep my Mac awake while Tarvo works"}))
        << "a reading whose only gap is the switch shows no readiness line";

    OperatorCaps refused = readyCaps();
    refused.screenRecording = false;
    permissions->read(refused);
    // One real gap adds that gap's sentence between the toggle and keep-awake.
    EXPECT_EQ(operatorBlock(), (Lines{"Allow Tarvo to operate this Mac",
                                      std::string(sentence(OperatorGap::screenRecordingOff)),
                                      "Keep my Mac awake while Tarvo works"}));

    permissions->read(readyCaps());
    permissions->permissionMode = MacPermissionMode::autoRead;
    permissions->modeNotice = "That did not save. Nothing changed.";
    // With no gaps, the block also shows the mode picker, the sentence for the current mode, and
    // the pending notice, in that order.
    EXPECT_EQ(operatorBlock(),
              (Lines{"Allow Tarvo to operate this Mac", "This Mac can be operated", "Keep my Mac awake while Tarvo works",
                     "How Tarvo asks on this Mac",
                     "Tarvo finds and reads your files without asking. It still asks before it does anything in an app.",
                     "That did not save. Nothing changed."}));
    const std::vector<MenuItem> items = menu().items();
    const MenuItem* picker = find(items, "mode");
    ASSERT_NE(picker, nullptr);
    // Only the choice for the current mode, autoRead, is checked.
    EXPECT_EQ(picker->choices, (std::vector<MenuItem::Choice>{{"mode-ask", "Ask me", false},
                                                              {"mode-auto_read", "Auto for reading", true},
                                                              {"mode-auto", "Auto", false}}));
}

TEST_F(MenuModelTest, TogglesWriteTheSwitchesAndButtonsReachTheirOwners) {
    signIn();
    EXPECT_EQ(menu().press("operate"), PressOutcome::done());
    EXPECT_TRUE(permissions->allowed());
    const std::vector<MenuItem> items = menu().items();
    ASSERT_NE(find(items, "operate"), nullptr);
    EXPECT_TRUE(find(items, "operate")->checked);
    permissions->read(readyCaps());
    // keep-awake can only be pressed once the switch is on and there is a reading.
    EXPECT_EQ(menu().press("keep-awake"), PressOutcome::done());
    EXPECT_TRUE(permissions->keepAwake());
    EXPECT_EQ(menu().press("operate"), PressOutcome::done());
    EXPECT_FALSE(permissions->allowed());
    // Turning the switch off removes keep-awake, so pressing it is unknown rather than disabled.
    EXPECT_EQ(menu().press("keep-awake").kind, PressOutcome::Kind::unknown) << "hidden with the switch off";

    EXPECT_EQ(menu().press("set-up-operating"), PressOutcome::done());
    EXPECT_EQ(operatingSetupShown, 1);
    EXPECT_EQ(menu().press("panel"), PressOutcome::done());
    ASSERT_NE(companion->panelWindow(), nullptr);
    // An unknown outcome carries the id and the place it was looked for.
    EXPECT_EQ(menu().press("no-such-item"), PressOutcome::unknown("no-such-item", "the menu"));

    // sign-in is only offered while signed out, so the state is cleared before pressing it.
    companion->mutableState().signIn = CompanionState::SignIn::signedOut();
    EXPECT_EQ(menu().press("sign-in"), PressOutcome::done());
    EXPECT_EQ(companion->signIns, 1);
}

// Pressing stop and then calling stop() both end run-7. Only one stop is recorded, but the bar is
// lowered, a report is started and a log line is written each time.
TEST_F(MenuModelTest, StoppingTwiceRecordsOneStopAndLowersAndReportsBothTimes) {
    const CapturedTarvoLog log;
    ASSERT_TRUE(link->session().begin("run-7"));
    link->raise("run-7");
    MenuModel model = menu();
    EXPECT_EQ(model.press("stop"), PressOutcome::done());
    model.stop();

    const auto stops = link->stops().entries();
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].runId, "run-7");
    EXPECT_EQ(stops[0].by, "menu");
    EXPECT_EQ(link->barsLowered(), 2);
    EXPECT_EQ(link->reportsStarted(), 2);
    const auto entries = log.entries();
    EXPECT_EQ(std::ranges::count_if(entries, [](const LogEntry& entry) {
                  return entry.category == "operator" && entry.text() == "operator run ended by menu";
              }),
              2);
    // Once the run has stopped, the stop item is gone.
    EXPECT_EQ(model.press("stop").kind, PressOutcome::Kind::unknown) << "no live run, no stop item";
}

TEST_F(MenuModelTest, TheExtensionAndTheUpdatesHaveTheirItemsOnlyWhenThere) {
    TemporaryFolder bundle;
    const std::filesystem::path handler = bundle / "tarvo-safari";
    {
        std::ofstream(handler) << "#!/bin/sh\n";
    }
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    safari = SafariStatus::make(SafariSwitch(handler, nullptr));
    settle();
    // A carried handler with no answering browser adds the offer item between dividers.
    EXPECT_EQ(titles(menu().items()),
              (Lines{"Not signed in", "---", "Sign in\u2026", "---", "Turn on Tarvo in Safari", "---", "Quit Tarvo"}));

    {
        std::ofstream(bundle / "bundle-info.json") << R"({"SUFeedURL":"https://feed.example/a","SUPublicEDKey":"k"})";
    }
    // The factory hands back an IdleController, so the feed makes the item appear without any real
    // update checking.
    Updater withFeed(BundleInfo::read(bundle / "bundle-info.json"),
                     [](const BundleInfo&, UpdaterDelegate&) { return std::make_unique<IdleController>(); });
    // `withFeed` lives on the stack until the test ends, which outlasts every menu built from this
    // pointer.
    updater = &withFeed;
    // Index 6 follows the six items above: four, then the extension item, then a divider at 5, so
    // the updates item comes next.
    EXPECT_EQ(titles(menu().items()).at(6), "Check for Updates\u2026");
}

} // namespace
} // namespace tarvo::testing
