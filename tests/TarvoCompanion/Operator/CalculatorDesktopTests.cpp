// gtest comes before Xlib, whose macros None and Bool would break it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Support/DesktopOperatorRig.h"
#include "Support/DesktopSessionTest.h"
#include "Support/DesktopSessionWait.h"
#include "Support/FakeService.h"
#include "Support/HandedSteps.h"
#include "TarvoBase/RunLoop.h"

namespace tarvo::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* calculator = "/usr/bin/gnome-calculator";
constexpr const char* calculatorEntry = "/usr/share/applications/org.gnome.Calculator.desktop";
// Generous: a GTK 4 program on a busy machine, read over the accessibility bus.
constexpr auto stepLimit = std::chrono::milliseconds(90s);

// The processes running the calculator's program.
std::vector<pid_t> calculators() {
    std::vector<pid_t> found;
    for (const auto& process : fs::directory_iterator("/proc")) {
        std::error_code error;
        const fs::path program = fs::read_symlink(process.path() / "exe", error);
        if (!error && program == calculator) found.push_back(std::stoi(process.path().filename().string()));
    }
    return found;
}

// A real application whose window class ("gnome-calculator") is not its desktop id
// (org.gnome.Calculator), operated through the program's own link over the desktop.
class CalculatorDesktopTest : public DesktopSessionTest {
protected:
    void SetUp() override {
        if (!fs::exists(calculator) || !fs::exists(calculatorEntry)) {
            const std::string why = "gnome-calculator is not installed (tools/setup.sh installs it with the tests' packages)";
            if (DesktopSession::mustRun()) FAIL() << why;
            GTEST_SKIP() << why;
        }
        DesktopSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(calculators(), std::vector<pid_t>{}) << "a calculator from elsewhere is running";
        rig = std::make_unique<DesktopOperatorRig>(loop, service);
        ASSERT_EQ(rig->ready().gaps(), std::vector<OperatorGap>{});
    }
    void TearDown() override {
        rig.reset();
        for (const pid_t pid : calculators()) ::kill(pid, SIGTERM);
    }

    // Hands the step to the next poll and gives the body of the result posted for it.
    Json run(const std::string& stepId, const Json& step) {
        steps.hand(HandedSteps::step("r1", stepId, step));
        const std::string path = "/v1/mac/operator/steps/" + stepId + "/result";
        EXPECT_TRUE(waitOnLoop(loop, [&] { return !service.requests("POST", path).empty(); }, stepLimit)) << path;
        const auto posted = service.requests("POST", path);
        return posted.empty() ? Json() : Json::parse(posted.front().body);
    }

    // The labels of the buttons a read gave.
    static std::vector<std::string> buttons(const Json& screen) {
        std::vector<std::string> labels;
        for (const Json& element : screen["elements"]) {
            if (element["role"] == "AXButton" && element["label"].is_string()) labels.push_back(element["label"]);
        }
        return labels;
    }

    RunLoop loop;
    FakeService service;
    HandedSteps steps{service};
    std::unique_ptr<DesktopOperatorRig> rig;
};

TEST_F(CalculatorDesktopTest, IsOpenedOnceByItsNameListedUnderItsDesktopIdAndRead) {
    const Json opened = run("s1", {{"kind", "open_app"}, {"app", "Calculator"}});
    ASSERT_EQ(opened["outcome"], "done") << opened.dump();
    EXPECT_EQ(opened["result"]["after"]["app"], "Calculator") << opened.dump();
    EXPECT_EQ(calculators().size(), 1u);

    const Json listed = run("s2", {{"kind", "list_apps"}});
    ASSERT_EQ(listed["outcome"], "done") << listed.dump();
    std::vector<Json> calculatorsListed;
    for (const Json& app : listed["result"]["apps"]) {
        if (app["name"] == "Calculator") calculatorsListed.push_back(app);
    }
    ASSERT_EQ(calculatorsListed.size(), 1u) << listed.dump();
    EXPECT_EQ(calculatorsListed.front()["bundleId"], "org.gnome.Calculator");
    EXPECT_EQ(calculatorsListed.front()["frontmost"], true);

    // Asked again, by its name and by its id, the running one answers: no second copy starts.
    for (const std::string name : {"Calculator", "org.gnome.Calculator"}) {
        const Json again = run("s3-" + name, {{"kind", "open_app"}, {"app", name}});
        EXPECT_EQ(again["outcome"], "done") << again.dump();
        EXPECT_EQ(calculators().size(), 1u) << name;
    }

    // Its keys are read over the accessibility bus, by the names a person sees on them.
    const Json read = run("s4", {{"kind", "read_screen_text"}, {"app", "Calculator"}});
    ASSERT_EQ(read["outcome"], "done") << read.dump();
    const std::vector<std::string> labels = buttons(read["result"]);
    for (const std::string key : {"7", "="}) {
        EXPECT_NE(std::find(labels.begin(), labels.end(), key), labels.end()) << key << " in " << read.dump();
    }
}

} // namespace
} // namespace tarvo::testing
