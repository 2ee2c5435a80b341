/*
 * Tests of the setup page's model: the fixture builds a companion, wraps it in an
 * OperatingSetupModel, and feeds OperatorCaps through the fixture's `permissions` with read().
 * Each check calls page() again after a read, because the rows, switch lines and button ids it
 * returns follow the latest reading. press() looks up a button by id and works through the same
 * permissions, so pressing changes what the next page() says. A subclass hands the model a Here
 * description, whose own words and open actions replace the settings buttons and notes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TarvoCompanion/CompanionTest.h"
#include "TarvoCompanion/Brand.h"
#include "TarvoCompanion/Operator/OperatingSetupModel.h"

namespace tarvo::testing {
namespace {

class OperatingSetupModelTest : public CompanionTest {
protected:
    // Declared before `window`, so it is set when `window` is built from it; members initialise in
    // declaration order.
    std::shared_ptr<ScriptedCompanion> companion = makeCompanion();
    OperatingSetupModel window{companion};

    // Keeps the buttons' order, so a comparison checks both which buttons a row offers and in what
    // order.
    static std::vector<std::string> ids(const OperatingSetupModel::PermissionRow& row) {
        std::vector<std::string> shown;
        for (const SetupButton& button : row.buttons) shown.push_back(button.id);
        return shown;
    }
};

// No read() has happened yet, so every row is in its unknown state and offers both of its buttons,
// the accent one first.
TEST_F(OperatingSetupModelTest, WithoutAReadingEveryRowIsCheckingAndOffersItsSettingsAndARestart) {
    for (const auto& row : window.page().rows) {
        EXPECT_EQ(row.word, "Checking") << row.title;
        EXPECT_EQ(row.mark, "ellipsis");
        EXPECT_EQ(row.colour, Brand::faint());
        ASSERT_EQ(row.buttons.size(), 2u);
        EXPECT_EQ(row.buttons[0].title, "Open Settings");
        EXPECT_EQ(row.buttons[0].look, Brand::accentLook());
        EXPECT_EQ(row.buttons[1].title, "Restart Tarvo");
        EXPECT_EQ(row.buttons[1].look, Brand::plainLook());
        EXPECT_EQ(row.buttons[0].accessibleName, "Open Settings for " + row.title);
        // The row's title is appended because every row's buttons share the same two titles.
        EXPECT_EQ(row.buttons[1].accessibleName, "Restart Tarvo for " + row.title)
            << "a screen reader tells them apart";
        EXPECT_EQ(row.note, std::nullopt);
    }
}

// The first row follows two readings: with accessibility on but postEvent off it says On, yet
// still asks for a restart.
TEST_F(OperatingSetupModelTest, EachRowFollowsItsOwnReading) {
    OperatorCaps caps;
    caps.accessibility = true;
    caps.postEvent = false;
    caps.screenRecording = false;
    caps.fullDiskAccess = true;
    permissions->read(caps);
    auto rows = window.page().rows;
    // Rows come in the order accessibility, screen recording, full disk access, as the button ids
    // below show.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, "Accessibility");
    EXPECT_EQ(rows[0].word, "On");
    EXPECT_EQ(rows[0].mark, "checkmark");
    EXPECT_EQ(rows[0].note, "Restart Tarvo to finish setting up.");
    EXPECT_EQ(ids(rows[0]), (std::vector<std::string>{"accessibility-restart"}));
    EXPECT_EQ(rows[1].word, "Off");
    EXPECT_EQ(rows[1].mark, "xmark");
    EXPECT_EQ(rows[1].colour, Brand::danger());
    EXPECT_EQ(ids(rows[1]), (std::vector<std::string>{"screen-recording-settings", "screen-recording-restart"}));
    EXPECT_TRUE(rows[2].buttons.empty()) << "granted and no restart needed: no second line";

    // With postEvent on as well, the first row is complete: no buttons, no note, and the success
    // colour.
    caps.postEvent = true;
    permissions->read(caps);
    rows = window.page().rows;
    EXPECT_TRUE(rows[0].buttons.empty());
    EXPECT_EQ(rows[0].note, std::nullopt);
    EXPECT_EQ(rows[0].colour, Brand::success());
}

// Each press goes through permissions: "operate" turns allowed on and the switch's line follows
// it, "keep-awake" turns keepAwake on.
TEST_F(OperatingSetupModelTest, TheSwitchesSayTheirStateAndPressesGoThroughThePermissions) {
    EXPECT_EQ(window.page().operate.line, "Off. Tarvo will not touch this Mac.");
    EXPECT_EQ(window.press("operate"), PressOutcome::done());
    EXPECT_TRUE(permissions->allowed());
    EXPECT_EQ(window.page().operate.line, "On. Tarvo can work on this Mac when you ask.");
    EXPECT_EQ(window.press("keep-awake"), PressOutcome::done());
    EXPECT_TRUE(permissions->keepAwake());

    EXPECT_EQ(window.page().screenRecordingNote, std::nullopt);
    // The note shows only while permissions say a click on the system's question is needed.
    permissions->screenRecordingNeedsClick = true;
    EXPECT_EQ(window.page().screenRecordingNote,
              "macOS is asking on this Mac whether Tarvo may keep seeing the screen. Click Allow.");

    EXPECT_EQ(window.press("screen-recording-settings"), PressOutcome::done());
    EXPECT_EQ(window.press("full-disk-access-settings"), PressOutcome::done());
    EXPECT_EQ(permissions->settingOpenedAt, std::nullopt) << "only the tarvo://settings link marks the return";
    // An id that names no button gives the unknown outcome rather than a failure.
    EXPECT_EQ(window.press("nothing").kind, PressOutcome::Kind::unknown);
}

// Every permission is granted, but displayCount is 0 and the lock and console readings are not
// set, so the line lists three gap sentences after its prefix: lock, console, display.
TEST_F(OperatingSetupModelTest, SwitchedOnWhereItCannotWorkTheSwitchSaysWhyInWords) {
    permissions->setAllowed(true);
    OperatorCaps caps;
    caps.enabled = true;
    caps.osSupported = true;
    caps.accessibility = true;
    caps.postEvent = true;
    caps.screenRecording = true;
    caps.displayCount = 0;
    permissions->read(caps);
    const std::string line = window.page().operate.line;
    EXPECT_EQ(line, "On, but Tarvo cannot work on this Mac yet: Tarvo cannot tell whether the screen is locked. Tarvo "
                    "cannot tell who is using this Mac's screen. No screen is connected to this Mac.");
    // Once all three are known and fine, the line drops to the plain On sentence.
    caps.sessionLocked = false;
    caps.onConsole = true;
    caps.displayCount = 1;
    permissions->read(caps);
    EXPECT_EQ(window.page().operate.line, "On. Tarvo can work on this Mac when you ask.");
}

// A computer whose desktop has accessibility settings of its own and nothing for the rest.
class OperatingSetupModelHereTest : public OperatingSetupModelTest {
protected:
    // Each entry gives an open action, the text for when the permission is off, and the text for
    // when it cannot exist here; a null action means there is no settings button.
    OperatingSetupModel::Here here() {
        OperatingSetupModel::Here here;
        here.intro = "Each row says what to do here.";
        here.accessibility = {[this] { ++accessibilityOpened; }, "Turn it on.", "No bus here."};
        here.screenRecording = {nullptr, "Sign in to X11.", "No display here."};
        here.fullDiskAccess = {nullptr, "Open your home folder.", "No home here."};
        here.sessionUnknown = "No logind here.";
        here.nothingKeepsAwake = "Nothing keeps it awake here.";
        return here;
    }

    // Counts runs of the accessibility open action, so a press can be seen to reach it.
    int accessibilityOpened = 0;
    // Replaces the base fixture's model with one that is given this desktop's Here.
    OperatingSetupModel window{companion, here()};
};

// The switch's line says what is missing in the rows' own words, each thing once.
TEST_F(OperatingSetupModelHereTest, SwitchedOnWhereItCannotWorkTheLineSaysEachMissingThingOnce) {
    // Screen recording and the session are both unreadable, and the line gives each of their Here
    // sentences once, in the same words as the row note.
    permissions->setAllowed(true);
    OperatorCaps caps;
    caps.enabled = true;
    caps.osSupported = true;
    caps.accessibility = true;
    caps.fullDiskAccess = true;
    // The display gone, and no logind: nothing of either can be told.
    permissions->read(caps);
    EXPECT_EQ(window.page().operate.line, "On, but Tarvo cannot work on this Mac yet: No display here. No logind here.");
    EXPECT_EQ(window.page().rows[1].note, "No display here.");

    // With accessibility off, the line uses its off text from Here; a locked session adds the
    // standard lock sentence after it.
    caps.accessibility = false;
    caps.screenRecording = caps.postEvent = true;
    caps.displayCount = 1;
    caps.sessionLocked = true;
    caps.onConsole = true;
    permissions->read(caps);
    EXPECT_EQ(window.page().operate.line,
              "On, but Tarvo cannot work on this Mac yet: Turn it on. " + std::string(sentence(OperatorGap::screenLocked)));
    // The keep-awake line takes the Here wording for a desktop where nothing keeps the computer
    // awake.
    EXPECT_EQ(window.page().keepAwake.line, "Nothing keeps it awake here.");
}

// Before any reading, accessibility has a settings button because its Here entry has an action;
// screen recording has only a restart because its action is null.
TEST_F(OperatingSetupModelHereTest, OnceReadEachRowTellsThisComputersStateAndEveryButtonDoesWhatItSays) {
    EXPECT_EQ(window.page().intro, "Each row says what to do here.");
    auto rows = window.page().rows;
    EXPECT_EQ(rows[0].word, "Checking") << "before the first reading";
    EXPECT_EQ(ids(rows[0]), (std::vector<std::string>{"accessibility-settings", "accessibility-restart"}));
    EXPECT_EQ(ids(rows[1]), (std::vector<std::string>{"screen-recording-restart"})) << "no settings to open here";

    // As a computer without a display or a session bus reads.
    OperatorCaps caps;
    // Only full disk access is set; the rest stay at their defaults, which this model shows as
    // "Not here" with the Here absence text.
    caps.fullDiskAccess = true;
    permissions->read(caps);
    rows = window.page().rows;
    for (const auto& row : rows) EXPECT_NE(row.word, "Checking") << row.title;
    EXPECT_EQ(rows[0].word, "Not here");
    EXPECT_EQ(rows[0].mark, "minus");
    EXPECT_EQ(rows[0].note, "No bus here.");
    EXPECT_TRUE(rows[0].buttons.empty()) << "nothing to turn on, so no button";
    EXPECT_EQ(rows[1].note, "No display here.");
    EXPECT_TRUE(rows[1].buttons.empty());
    EXPECT_EQ(rows[2].word, "On");
    // press() only finds buttons the current page shows, so a settings press on a row without
    // buttons is unknown.
    EXPECT_EQ(window.press("accessibility-settings").kind, PressOutcome::Kind::unknown) << "no such button now";

    // All off: accessibility offers its own settings instead of a note, while the rows without an
    // action show their off text as a note.
    caps.accessibility = caps.screenRecording = caps.fullDiskAccess = false;
    permissions->read(caps);
    rows = window.page().rows;
    EXPECT_EQ(rows[0].word, "Off");
    EXPECT_EQ(rows[0].note, std::nullopt);
    EXPECT_EQ(ids(rows[0]), (std::vector<std::string>{"accessibility-settings", "accessibility-restart"}));
    EXPECT_EQ(rows[1].note, "Sign in to X11.");
    EXPECT_EQ(ids(rows[1]), (std::vector<std::string>{"screen-recording-restart"}));
    EXPECT_EQ(rows[2].note, "Open your home folder.");
    EXPECT_EQ(window.press("accessibility-settings"), PressOutcome::done());
    EXPECT_EQ(accessibilityOpened, 1) << "this desktop's own settings opened";
    EXPECT_EQ(window.press("screen-recording-settings").kind, PressOutcome::Kind::unknown);
}

// show, close, show: the window is built once, brought forward on each show, and each show asks
// permissions for a new reading.
TEST_F(OperatingSetupModelTest, TwoShowsMakeOneWindowAndTwoReadings) {
    EXPECT_FALSE(window.exists());
    window.show();
    window.close();
    window.show();
    settle();
    EXPECT_TRUE(window.exists());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.timesFronted(), 2);
    EXPECT_EQ(permissions->refreshes(), 2);
}

} // namespace
} // namespace tarvo::testing
