/*
 * Exercises ControlCommand, which turns argument lists such as {"menu"}, {"press", id} or
 * {"setup", "press", id} into an Answer made of a status and a text. In these tests, status 0
 * means the request was carried out, 1 means a pressed action failed and the text says why, and 2
 * means the request was refused. A question raised during a press travels through
 * ControlAlertPresenter to the connection that pressed, encoded as lines by ControlAnswer. A later
 * {"answer", token, index} supplies the choice, and a question left without a choice is handed to
 * the wrapped presenter. Each setup page shown counts as one activation.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "TarvoCompanion/MenuTest.h"
#include "Platform/Xdg/XdgLoginItem.h"
#include "TarvoCompanion/ScriptedAlertPresenter.h"
#include "Support/LoopWithFakeClock.h"
#include "TarvoCompanion/Control/ControlCommand.h"

namespace tarvo::testing {
namespace {

class ControlCommandTest : public MenuTest {
protected:
    // Each call builds a new MenuModel and SetupModel but shares the fixture's companion,
    // operating model, presenter and counter, so what one command changes is seen by the next. The
    // null updater keeps update items out of the listings.
    ControlCommand command() {
        auto menu = std::make_shared<MenuModel>(MenuModel::Sources{.companion = companion,
                                                                   .safari = safari,
                                                                   .updater = nullptr,
                                                                   .stopKeysSpoken = "Control-Alt-Super-period",
                                                                   .showOperatingSetup = nullptr});
        // The activate callback only counts, so tests can tell which commands bring the companion
        // forward.
        return ControlCommand({.menu = menu,
                               .operating = operating,
                               .setup = std::make_shared<SetupModel>(companion, safari, nullptr),
                               .companion = companion,
                               .activate = [this] { ++activations; },
                               .alerts = questions});
    }

    // Where the companion's questions go: nowhere unless a test says.
    std::shared_ptr<ControlAlertPresenter> questions;
    // Kept on the fixture rather than made per command, so a test can check its visibility after
    // an {"operate"} command.
    std::shared_ptr<OperatingSetupModel> operating = std::make_shared<OperatingSetupModel>(companion);
    int activations = 0;
};

// A listing pads each id to a column, marks disabled items "(disabled)" and checked toggles "[x]",
// and must not count as an activation.
TEST_F(ControlCommandTest, TheMenuPrintsEachItemWithItsIdAndMarksAndIsNoActivation) {
    signIn();
    linkWhatsApp();
    permissions->setAllowed(true);
    const ControlCommand::Answer answer = command().answer({"menu"});
    EXPECT_EQ(answer.status, 0);
    EXPECT_TRUE(answer.text.starts_with("Tarvo menu — icon: ready (Tarvo reads the channels that are switched on)\n"))
        << answer.text;
    EXPECT_NE(answer.text.find("  whatsapp                   WhatsApp is linked  (disabled)\n"), std::string::npos)
        << answer.text;
    EXPECT_NE(answer.text.find("  operate                    [x] Allow Tarvo to operate this Mac\n"), std::string::npos)
        << answer.text;
    EXPECT_EQ(activations, 0);
}

// Refusals share status 2: a disabled item names its title in the reason, and an unknown id or a
// missing id is refused the same way.
TEST_F(ControlCommandTest, APressOfAnUnknownOrDisabledItemIsRefusedWithItsReason) {
    signIn();
    linkWhatsApp();
    EXPECT_EQ(command().answer({"press", "whatsapp"}),
              (ControlCommand::Answer{2, "\"WhatsApp is linked\" cannot be chosen now.\n"}));
    EXPECT_EQ(command().answer({"press", "nope"}).status, 2);
    EXPECT_EQ(command().answer({"press"}).status, 2);
    // An enabled toggle answers 0 and writes its switch straight through to the permissions.
    const ControlCommand::Answer on = command().answer({"press", "operate"});
    EXPECT_EQ(on.status, 0);
    EXPECT_TRUE(permissions->allowed());
}

// One ControlCommand is reused so the activation count builds up: 1 after the page, 2 after the
// copy press, 3 after the operating page.
TEST_F(ControlCommandTest, ASetupPageIsShownAsAnActivationAndAFailedCopySaysWhy) {
    FakeService service;
    startPairing(service);
    ControlCommand control = command();
    const ControlCommand::Answer page = control.answer({"setup"});
    EXPECT_EQ(page.status, 0);
    EXPECT_NE(page.text.find("     code: WXYZ-1234\n"), std::string::npos) << page.text;
    EXPECT_NE(page.text.find("  copy                       (Copy)\n"), std::string::npos) << page.text;
    EXPECT_EQ(activations, 1);
    ASSERT_NE(companion->setupWindow(), nullptr);
    EXPECT_TRUE(companion->setupWindow()->isVisible());

    // Status 1 rather than 2: the press was accepted, but the copy failed, and the text still
    // gives the code so it can be typed by hand.
    const ControlCommand::Answer copied = control.answer({"setup", "press", "copy"});
    EXPECT_EQ(copied.status, 1);
    EXPECT_TRUE(copied.text.starts_with("This computer has no clipboard to copy to. The code is WXYZ-1234.\n"));

    const ControlCommand::Answer operate = control.answer({"operate"});
    EXPECT_EQ(operate.status, 0);
    EXPECT_NE(operate.text.find("  ellipsis Accessibility: Checking\n"), std::string::npos) << operate.text;
    EXPECT_TRUE(operating->isVisible());
    EXPECT_EQ(activations, 3) << "each setup page shown, pressed or not";
}

// A companion whose setup is finished, so that "Done" asks whether to open Tarvo at login, and
// whose questions go to the command that pressed. `nobody` answers what no command does.
class ControlCommandQuestionTest : public ControlCommandTest {
protected:
    // The companion is replaced before signIn so that the sign-in and device id land on the
    // companion that uses `alerts`. `questions` must be set before command() reads it. The
    // `nobody` presenter answers 1, the second button, for any question that reaches it.
    ControlCommandQuestionTest() {
        nobody->answer = 1;
        Companion::Services services = usualServices();
        services.alerts = alerts;
        services.loginItem = item;
        companion = std::make_shared<StatedCompanion>(std::move(services), script);
        questions = alerts;
        signIn();
        defaults->set(Json("device-1"), Companion::deviceIdKey);
    }

    // What came back on one connection.
    static SingleInstance::Reply into(std::optional<ControlCommand::Answer>& answer) {
        // The reply captures `answer` by reference, so the optional must outlive every call. It
        // ends up holding nullopt when the bytes do not decode.
        return [&answer](std::string bytes) { answer = ControlAnswer::decoded(bytes); };
    }

    // Records each alert handed to it, which shows whether a question fell through to it.
    std::shared_ptr<ScriptedAlertPresenter> nobody = std::make_shared<ScriptedAlertPresenter>();
    std::shared_ptr<ControlAlertPresenter> alerts = std::make_shared<ControlAlertPresenter>(nobody);
    // Writes its autostart file under the temporary folder, so whether it exists shows which
    // button won.
    std::shared_ptr<XdgLoginItem> item = std::make_shared<XdgLoginItem>("/opt/tarvo", folder / "config", folder / "data");
};

TEST_F(ControlCommandQuestionTest, TheLoginQuestionGoesToTheCommandThatPressedAndItsChoiceFinishesThePress) {
    ControlCommand control = command();
    std::optional<ControlCommand::Answer> question;
    std::optional<ControlCommand::Answer> page;
    // The question reaches this reply while the press is still running. The press only finishes
    // after the answer command posted below has run on the loop.
    control.answer({"setup", "press", "done"}, [&](std::string bytes) {
        question = ControlAnswer::decoded(bytes);
        ASSERT_TRUE(question && question->question);
        EXPECT_EQ(companion->panelWindow(), nullptr) << "the panel waits for the answer";
        // The person chose while the question was up; the command's word comes in on the loop.
        loop.post([&] { control.answer({"answer", question->question->token, "0"}, into(page)); });
    });

    // Both replies are filled by the time the press returns, which shows that the press waited on
    // the loop for the choice.
    ASSERT_TRUE(question);
    EXPECT_EQ(question->question->messageText, "Open Tarvo when you log in?");
    EXPECT_EQ(question->question->buttons,
              (std::vector<std::string>{"Yes, open it at login", "No, I will open it myself"}));
    ASSERT_TRUE(page) << "the press's page goes to the command's answer";
    EXPECT_EQ(page->status, 0);
    EXPECT_TRUE(page->text.starts_with("Set up Tarvo — ")) << page->text;
    // Button 0, the first one, was chosen, so the login item was written and nothing fell through
    // to `nobody`.
    EXPECT_TRUE(std::filesystem::exists(item->autostartFile()));
    EXPECT_TRUE(nobody->presented.empty());
    ASSERT_NE(companion->panelWindow(), nullptr);
    EXPECT_TRUE(companion->panelWindow()->visible);

    std::optional<ControlCommand::Answer> again;
    // Reusing the token after it was answered is refused with status 2 rather than being applied
    // twice.
    control.answer({"answer", question->question->token, "0"}, into(again));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 2) << "the question was answered already";
}

// For a two-button question, "2" is out of range, so it is refused while the question stays open.
// An answer with no index then hands the question to `nobody`, whose 1 picks the second button, so
// no autostart file is written.
TEST_F(ControlCommandQuestionTest, WithoutAChoiceTheSecondButtonStands) {
    ControlCommand control = command();
    std::optional<ControlCommand::Answer> question;
    std::optional<ControlCommand::Answer> refused;
    std::optional<ControlCommand::Answer> page;
    control.answer({"setup", "press", "done"}, [&](std::string bytes) {
        question = ControlAnswer::decoded(bytes);
        ASSERT_TRUE(question && question->question);
        loop.post([&] {
            control.answer({"answer", question->question->token, "2"}, into(refused));
            control.answer({"answer", question->question->token}, into(page));
        });
    });

    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, (ControlCommand::Answer{2, "The question has no button \"2\".\n"}));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 0);
    ASSERT_EQ(nobody->presented.size(), 1u);
    EXPECT_EQ(nobody->presented[0].messageText, "Open Tarvo when you log in?");
    EXPECT_FALSE(std::filesystem::exists(item->autostartFile()));
    // Done still runs to the end after the fallback, opening the panel.
    EXPECT_NE(companion->panelWindow(), nullptr) << "the rest of Done ran";
}

// No command ever answers, so the press waits out choosingTime on the fake clock before `nobody`
// is asked. A choice arriving afterwards is refused and changes nothing.
TEST_F(ControlCommandQuestionTest, AQuestionLeftUnansweredIsAnsweredForTheCommandAndALateChoiceIsRefused) {
    ControlCommand control = command();
    std::optional<ControlCommand::Answer> question;
    const Clock::Instant asked = clock->now();
    control.answer({"setup", "press", "done"}, into(question));

    ASSERT_TRUE(question && question->question);
    EXPECT_GE(clock->now() - asked, ControlAlertPresenter::choosingTime);
    EXPECT_EQ(nobody->presented.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(item->autostartFile()));
    std::optional<ControlCommand::Answer> late;
    control.answer({"answer", question->question->token, "0"}, into(late));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 2);
    EXPECT_FALSE(std::filesystem::exists(item->autostartFile()));
}

// The stop is posted while the question is pending, so the wait ends and the question goes to
// `nobody`. The later run() must return straight away, which shows that the stop carried over.
TEST_F(ControlCommandQuestionTest, TheProgramEndingWhileAQuestionWaitsLeavesItToNobodyAndStillEnds) {
    ControlCommand control = command();
    control.answer({"setup", "press", "done"}, [&](std::string) { loop.post([&] { loop.stop(); }); });
    EXPECT_EQ(nobody->presented.size(), 1u);

    bool ranOn = false;
    // If the stop was lost, this timer ends the run after an hour of fake time instead of hanging
    // the test.
    const Timer guard = loop.schedule(std::chrono::hours(1), [&] {
        ranOn = true;
        loop.stop();
    });
    loop.run();
    EXPECT_FALSE(ranOn) << "the stop made while the question waited was lost";
}

// A question is sent as lines: a "?" line, the token, the message with its newline turned into a
// space, the informative text (empty here), then one line per button. An ordinary answer is its
// status line followed by the text.
TEST(ControlCommandAnswer, AQuestionCrossesTheSocketAsLinesAndNothingElseIsTakenForOne) {
    const ControlCommand::Answer question =
        ControlCommand::Answer::asking({"0123abcd", "Open Tarvo\nwhen you log in?", "", {"Yes", "No"}});
    EXPECT_EQ(ControlAnswer::encoded(question), "?\n0123abcd\nOpen Tarvo when you log in?\n\nYes\nNo");
    const auto back = ControlAnswer::decoded(ControlAnswer::encoded(question));
    ASSERT_TRUE(back && back->question);
    EXPECT_EQ(back->question->messageText, "Open Tarvo when you log in?");
    EXPECT_EQ(back->question->buttons, (std::vector<std::string>{"Yes", "No"}));
    // Four lines make marker, token, text and information with no fifth line, so there is no
    // button and the bytes do not decode.
    EXPECT_EQ(ControlAnswer::decoded("?\ntoken\ntext\ninformation"), std::nullopt) << "no button";
    // An empty token line is rejected even though a button follows.
    EXPECT_EQ(ControlAnswer::decoded("?\n\ntext\n\nYes"), std::nullopt) << "no token";
    // A first line that is not "?" is read as the status, and the rest as the text.
    EXPECT_EQ(ControlAnswer::decoded("0\nTarvo menu"), (ControlCommand::Answer{0, "Tarvo menu"}));
}

// Two commands, the second pressing while the first one's question is up, and the first one
// answering while the second one's question waits inside it.
TEST(ControlAlertPresenter, AQuestionAnsweredWhileAnotherWaitsInsideItEndsWhenThatOneDoes) {
    LoopWithFakeClock fake;
    RunLoop& loop = fake.loop;
    const auto nobody = std::make_shared<ScriptedAlertPresenter>();
    nobody->answer = 1;
    ControlAlertPresenter presenter(nobody);
    const AlertPresenter::Alert alert{"Open Tarvo when you log in?", "", {"Yes", "No"}};
    // Should a question never learn of its choice, the loop does not turn for ever.
    const Timer guard = loop.schedule(std::chrono::minutes(10), [&] { loop.stop(); });
    const Clock::Instant start = fake.clock->now();

    std::optional<std::size_t> first;
    std::optional<std::size_t> second;
    std::string firstToken;
    // Posts the first command's choice and then, in a later post, the second's, so the first is
    // settled while the second still waits.
    const auto secondCommand = std::make_shared<SingleInstance::Reply>([&](std::string bytes) {
        const std::string secondToken = ControlAnswer::decoded(bytes)->question->token;
        loop.post([&, secondToken] {
            // The reply to a choose command is thrown away, because nothing here reads it.
            presenter.choose(firstToken, 0, [](std::string) {});
            loop.post([&, secondToken] { presenter.choose(secondToken, 1, [](std::string) {}); });
        });
    });
    const auto firstCommand = std::make_shared<SingleInstance::Reply>([&](std::string bytes) {
        firstToken = ControlAnswer::decoded(bytes)->question->token;
        // Presented from inside the first question's wait, with the second command as the
        // connection that pressed.
        loop.post([&] { presenter.during(secondCommand, [&] { second = presenter.present(alert); }); });
    });
    presenter.during(firstCommand, [&] { first = presenter.present(alert); });

    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 1u);
    EXPECT_TRUE(nobody->presented.empty());
    // The clock never moved, so neither question waited out choosingTime once its choice had
    // arrived.
    EXPECT_EQ(fake.clock->now(), start) << "the first question waited on after its choice";
}

} // namespace
} // namespace tarvo::testing
