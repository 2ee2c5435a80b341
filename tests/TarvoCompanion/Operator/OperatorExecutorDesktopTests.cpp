#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Support/FakeOperatorPorts.h"
#include "TarvoBase/JsonReader.h"
#include "TarvoClient/JSONValue.h"
#include "TarvoCompanion/Operator/OperatedAppTest.h"
#include "TarvoCore/Operator/Acts/ActPolicy.h"
#include "TarvoCore/Operator/Steps/OperatorExecutor.h"
#include "TarvoCore/Operator/Values/OperatorStepRequest.h"

namespace tarvo {
namespace {

using testing::FakeActing;
using testing::FakeOperatorPorts;
using testing::OperatedAppTest;

// Steps as the service sends them, through the executor to the test program and back: the
// accessibility reader and the actor are the desktop's own, the other ports fakes with the test
// program in front.
class OperatorExecutorDesktopTests : public OperatedAppTest {
protected:
    OperatorExecutorDesktopTests() { applications = inFront; }

    void SetUp() override {
        OperatedAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        inFront->frontApp = operated;
        ports.session->begin(runId);
    }

    OperatorStepOutcome run(const std::string& json, std::int64_t generation) {
        const JSONValue::Object raw = JSONValue::objectFromJson(JsonReader::parse(json).value_or(Json::object()));
        const auto step = OperatorStepRequest::parse(raw);
        EXPECT_TRUE(step) << json;
        const OperatorExecutor executor(ports.apps, ports.screen, reader, ports.indicator, ports.session,
                                        ports.conditions, ports.files, ports.refs, actor, ports.translations);
        return runUntilDone(loop, executor.run(runId, "step-" + std::to_string(generation), *step, generation, raw,
                                               std::nullopt, std::nullopt));
    }

    // The screen read after an act, or a failure naming what came instead.
    static ScreenAfter after(const OperatorStepOutcome& outcome) {
        if (const auto* acted = std::get_if<OperatorStepOutcome::Acted>(&outcome.value())) return acted->after;
        ADD_FAILURE() << outcome.wire().dump();
        return {};
    }

    FakeOperatorPorts ports;
    std::shared_ptr<FakeActing> inFront = std::make_shared<FakeActing>(ports.calls);
    std::string runId = "run-1";
};

TEST_F(OperatorExecutorDesktopTests, ATypedStepLandsAndItsReadAfterGivesIdsTheNextStepPresses) {
    const std::string message = idOf(firstRead(1), "AXTextField", "Message");
    const ScreenAfter typed =
        after(run(R"({"kind": "type_text", "app": "Operated", "element": ")" + message + R"(", "text": "héllo"})", 2));
    EXPECT_TRUE(app().waitFor("entry héllo\n")) << app().output();
    EXPECT_EQ(typed.app, "Operated");
    EXPECT_NE(typed.text.find("héllo"), std::string::npos) << typed.text;
    ASSERT_TRUE(typed.elements);

    AXSnapshot read;
    read.elements = *typed.elements;
    const std::string hide = idOf(read, "AXButton", "Hide");
    EXPECT_EQ(hide.rfind("2.", 0), 0u) << hide;
    const ScreenAfter pressed = after(run(R"({"kind": "press_element", "app": "Operated", "element": ")" + hide + R"("})", 3));
    EXPECT_TRUE(app().waitFor("hidden\n")) << app().output();
    // The read after the press shows the entry turned into a password field, without its words.
    EXPECT_EQ(pressed.text.find("héllo"), std::string::npos) << pressed.text;
}

// The service sees a password field's id in the text, though it is never offered: a step that
// names it is refused for what it is.
TEST_F(OperatorExecutorDesktopTests, AStepNamingAPasswordFieldByItsIdIsRefusedAsOne) {
    const AXSnapshot snapshot = firstRead(1);
    const std::size_t line = snapshot.text.find("] AXSecureTextField");
    ASSERT_NE(line, std::string::npos) << snapshot.text;
    const std::size_t open = snapshot.text.rfind('[', line);
    const std::string secret = snapshot.text.substr(open + 1, line - open - 1);
    for (const std::string& json :
         {R"({"kind": "type_text", "app": "Operated", "element": ")" + secret + R"(", "text": "hunter2"})",
          R"({"kind": "press_element", "app": "Operated", "element": ")" + secret + R"("})"}) {
        EXPECT_EQ(run(json, 1), OperatorStepOutcome::refused(ActPolicy::neverTypeSecretSentence)) << json;
    }
    EXPECT_EQ(app().output().find("password "), std::string::npos) << app().output();
}

class OperatorExecutorMaskedControlDesktopTests : public OperatorExecutorDesktopTests {
protected:
    std::vector<std::string> appArguments() const override { return {"--masked"}; }
};

// A control whose accessible name is harmless is held for the words it shows: those its labels
// show, or those it draws itself; the question quotes what the user sees.
TEST_F(OperatorExecutorMaskedControlDesktopTests, AControlIsHeldForTheWordsItShowsUnderAHarmlessName) {
    const AXSnapshot snapshot = firstRead(1);
    const std::string box = idOf(snapshot, "AXButton", "Continue");
    const std::string label = idOf(snapshot, "AXButton", "Next");
    const auto press = [](const std::string& element) {
        return R"({"kind": "press_element", "app": "Operated", "element": ")" + element + R"("})";
    };
    const auto held = [](const std::string& question) {
        return OperatorStepOutcome(OperatorSession::HeldQuestion{question, std::nullopt}).wire().dump();
    };
    EXPECT_EQ(run(press(box), 2).wire().dump(), held("Press “Send $500” in Operated."));
    EXPECT_EQ(run(press(label), 3).wire().dump(), held("Press “Delete all” in Operated."));
    EXPECT_EQ(app().output().find("pressed"), std::string::npos) << app().output();
}

} // namespace
} // namespace tarvo
