// gtest comes before Xlib, whose macros None and Bool would break it.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Support/DesktopOperatorRig.h"
#include "Support/DesktopSessionTest.h"
#include "Support/DesktopSessionWait.h"
#include "Support/FakeService.h"
#include "Support/HandedSteps.h"
#include "Support/X11TestWindow.h"
#include "TarvoBase/RunLoop.h"

namespace tarvo::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* calculator = "/usr/bin/gnome-calculator";
constexpr const char* calculatorEntry = "/usr/share/applications/org.gnome.Calculator.desktop";
// A process id above any the kernel hands out: the window in front of the calculator is no
// program's.
constexpr std::int32_t noProcess = 4'194'304;
// Generous: a GTK 4 program on a busy machine, read over the accessibility bus.
constexpr auto stepLimit = std::chrono::milliseconds(90s);

// Whether the process runs on `display`: its DISPLAY, as it was started.
bool onDisplay(const fs::path& process, const std::string& display) {
    std::ifstream file(process / "environ", std::ios::binary);
    std::string variable;
    while (std::getline(file, variable, '\0')) {
        if (variable == "DISPLAY=" + display) return true;
    }
    return false;
}

// The processes running the calculator's program on `display`; one on another display of the
// computer is someone else's.
std::vector<pid_t> calculators(const std::string& display) {
    std::vector<pid_t> found;
    for (const auto& process : fs::directory_iterator("/proc")) {
        std::error_code error;
        const fs::path program = fs::read_symlink(process.path() / "exe", error);
        if (!error && program == calculator && onDisplay(process.path(), display)) {
            found.push_back(std::stoi(process.path().filename().string()));
        }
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
        ASSERT_EQ(calculators(), std::vector<pid_t>{}) << "a calculator is running on this test's own display";
        rig = std::make_unique<DesktopOperatorRig>(loop, service);
        ASSERT_EQ(rig->ready().gaps(), std::vector<OperatorGap>{});
    }
    void TearDown() override {
        rig.reset();
        if (hasDesktop()) {
            for (const pid_t pid : calculators()) ::kill(pid, SIGTERM);
        }
    }

    std::vector<pid_t> calculators() const { return testing::calculators(desktop().display()); }

    // Hands the step to the next poll and gives the body of the result posted for it.
    Json run(const std::string& stepId, const Json& step) {
        steps.hand(HandedSteps::step("r1", stepId, step));
        const std::string path = "/v1/mac/operator/steps/" + stepId + "/result";
        EXPECT_TRUE(waitOnLoop(loop, [&] { return !service.requests("POST", path).empty(); }, stepLimit)) << path;
        const auto posted = service.requests("POST", path);
        return posted.empty() ? Json() : Json::parse(posted.front().body);
    }

    // Whether a read gave a button, not said to be disabled, whose label starts with the word
    // `key` (the label goes on with the words inside the button).
    static bool hasButton(const Json& screen, const std::string& key) {
        for (const Json& element : screen["elements"]) {
            const std::string label = element["label"].is_string() ? element["label"].get<std::string>() : "";
            const bool button = element["role"] == "AXButton" && element.value("enabled", true);
            if (button && (label == key || label.rfind(key + " ", 0) == 0)) return true;
        }
        return false;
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

    // Asked again with another window in front, by its name and by its id, the running one comes
    // forward and answers: no second copy starts.
    const X11TestWindow other(desktop().connection(), {.pid = noProcess, .wmClass = "Other", .title = "Other"});
    ASSERT_TRUE(other.waitUntilManaged());
    for (const std::string name : {"Calculator", "org.gnome.Calculator"}) {
        ASSERT_TRUE(other.activate());
        const Json again = run("s3-" + name, {{"kind", "open_app"}, {"app", name}});
        EXPECT_EQ(again["outcome"], "done") << again.dump();
        EXPECT_EQ(again["result"]["after"]["app"], "Calculator") << again.dump();
        EXPECT_EQ(calculators().size(), 1u) << name;
    }

    // Its keys are read over the accessibility bus, by the names a person sees on them.
    const Json read = run("s4", {{"kind", "read_screen_text"}, {"app", "Calculator"}});
    ASSERT_EQ(read["outcome"], "done") << read.dump();
    for (const std::string key : {"7", "="}) EXPECT_TRUE(hasButton(read["result"], key)) << key << " in " << read.dump();
}

} // namespace
} // namespace tarvo::testing
