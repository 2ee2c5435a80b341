// gtest comes before Xlib, whose macros None and Bool would break it.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Apps/ApplicationFinder.h"
#include "Platform/Xdg/DesktopEntry.h"
#include "Platform/Process/LinuxProcessRunner.h"
#include "Support/DesktopSessionTest.h"
#include "Support/DesktopSessionWait.h"
#include "Support/LoopWithFakeClock.h"
#include "Support/TemporaryFolder.h"
#include "Support/X11TestWindow.h"
#include "TarvoBase/AtomicFile.h"
#include "TarvoBase/Spawn.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using testing::waitOnLoop;
using testing::X11TestWindow;

// Creates the applications folder and any subfolder the file name carries (for
// "kde/editor.desktop", applications/kde), then writes the entry with its "[Desktop Entry]" header
// already in front of the given lines.
void writeEntry(const fs::path& folder, const std::string& file, const std::string& lines) {
    fs::create_directories(folder / "applications" / fs::path(file).parent_path());
    AtomicFile::write(folder / "applications" / file, "[Desktop Entry]\n" + lines);
}

// Process ids above any the kernel hands out, so no program is found for them.
constexpr std::int32_t noProcess = 4'194'304;

// The runner of the system that counts what it starts.
class CountingRunner final : public ProcessRunner {
public:
    // Passed straight through and not counted, so `started` counts only launches.
    Task<Result> run(std::string executable, std::vector<std::string> arguments,
                     std::chrono::nanoseconds timeout) override {
        return runner_.run(std::move(executable), std::move(arguments), timeout);
    }
    // Each detached launch counts once before it is handed on.
    void launchDetached(std::string executable, std::vector<std::string> arguments) override {
        ++started;
        runner_.launchDetached(std::move(executable), std::move(arguments));
    }
    void launchQuietly(std::string executable, std::vector<std::string> arguments, Ended ended) override {
        ++started;
        runner_.launchQuietly(std::move(executable), std::move(arguments), std::move(ended));
    }

    // Counts launchDetached and launchQuietly calls together; the last test expects exactly 1
    // after opening one app six times.
    std::atomic<int> started = 0;

private:
    LinuxProcessRunner runner_;
};

// What an `open` spawned on the loop came to.
struct Opening {
    // Set when `open` answers with an app; `failure` holds the description of an
    // OperatorPortFailure instead, and `done` turns true after either.
    std::optional<RunningApp> app;
    std::optional<std::string> failure;
    bool done = false;
};

class ApplicationFinderTest : public testing::DesktopSessionTest {
protected:
    // When the base class skips (no desktop session) or fails, nothing is set up and the test body
    // is skipped or already failed.
    void SetUp() override {
        DesktopSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The test window program where an entry's path needs quoting.
        const fs::path quoted = folder_ / "it's \"here\"";
        fs::create_directories(quoted);
        program_ = quoted / "test window";
        // The test window program is copied under a folder whose name has an apostrophe, double
        // quotes and a space. This makes every Exec line depend on DesktopEntry::quotedArgument.
        // Owner permissions make it runnable.
        fs::copy_file(TARVO_TEST_WINDOW, program_);
        fs::permissions(program_, fs::perms::owner_all);
        const std::string exec = DesktopEntry::quotedArgument(program_.string());
        exec_ = exec;

        // The test window takes its class and its title as its first two arguments; shy's
        // "--no-focus" keeps it from ever becoming active, which the last-pause test relies on.
        writeEntry(home(), "fixture.desktop", "Type=Application\nName=Fixture Tool\nExec=" + exec + " fixture Fixture %U\n");
        writeEntry(home(), "shy.desktop", "Type=Application\nName=Shy\nExec=" + exec + " shy Shy --no-focus\n");
        // Cases that must not resolve or must resolve oddly: no Name, Hidden, hidden in home but
        // shown in system, a Link rather than an Application, and a program that does not exist.
        writeEntry(home(), "nameless.desktop", "Type=Application\nExec=true\n");
        writeEntry(home(), "gone.desktop", "Type=Application\nName=Gone\nHidden=true\nExec=true\n");
        writeEntry(home(), "masked.desktop", "Type=Application\nName=Masked\nHidden=true\n");
        writeEntry(system(), "masked.desktop", "Type=Application\nName=Masked\nExec=true\n");
        writeEntry(system(), "site.desktop", "Type=Link\nName=Site\nURL=https://x.test/\n");
        writeEntry(system(), "broken.desktop", "Type=Application\nName=Broken\nExec=/nowhere/at/all\n");
        writeEntry(system(), "org.example.Viewer.desktop", "Type=Application\nName=Viewer\nExec=true\n");
        // Listed first, by a Name that is the other's id.
        writeEntry(home(), "aaa.desktop", "Type=Application\nName=org.example.Viewer\nExec=true\n");
        writeEntry(system(), "kde/editor.desktop", "Type=Application\nName=Editor\nExec=true\n");

        // The home folder comes before the system one, which is why home's Hidden "masked" entry
        // hides the system entry of the same name.
        desktop_ = std::make_shared<EwmhDesktop>(desktop().display(), DesktopApplications({home(), system()}));
        finder_ = std::make_unique<ApplicationFinder>(desktop_, runner_, "");
    }

    fs::path home() const { return folder_ / "home"; }
    fs::path system() const { return folder_ / "system"; }

    // Fails the test, without stopping it, if the window manager never manages the window; the
    // window is still returned.
    std::unique_ptr<X11TestWindow> window(const X11TestWindow::Options& options) {
        auto made = std::make_unique<X11TestWindow>(desktop().connection(), options);
        EXPECT_TRUE(made->waitUntilManaged());
        return made;
    }

    // The coroutine keeps raw pointers to the finder and to `opening_`, so the fixture must
    // outlive it. Only OperatorPortFailure is caught; `spawn` does not wait for an answer.
    void startOpening(const std::string& app) {
        auto body = [](ApplicationFinder* finder, std::string app, Opening* into) -> Task<void> {
            try {
                into->app = co_await finder->open(std::move(app));
            } catch (const OperatorPortFailure& failure) {
                into->failure = failure.description();
            }
            into->done = true;
        };
        spawn(body(finder_.get(), app, &opening_));
    }

    // The window of the class, once the window manager manages it (and makes it active, if so).
    std::optional<EwmhWorkspace::Client> managedWindow(const std::string& wmClass, bool active) {
        // Polls the window manager's client list on the loop for up to 20 seconds; when several
        // clients match, the last one listed is kept. With `active`, the client must also be the
        // active window.
        std::optional<EwmhWorkspace::Client> found;
        waitOnLoop(
            fake_.loop,
            [&] {
                const auto now = EwmhWorkspace::read(desktop().connection());
                for (const auto& client : now.clients) {
                    if (client.wmClass == wmClass && client.viewable && (!active || now.active == client.window)) {
                        found = client;
                    }
                }
                return found.has_value();
            },
            std::chrono::seconds(20));
        return found;
    }

    std::optional<Acting::ResolvedApp> resolve(const std::string& app) {
        return runUntilDoneOnWorkers(finder_->resolve(app));
    }

    // Runs any finder task to its end and returns its result. On a timeout the EXPECT records a
    // failure and T{} is returned, so an optional result reads as nullopt.
    template <class T>
    T runUntilDoneOnWorkers(Task<T> task) {
        std::optional<T> result;
        auto body = [](Task<T> inner, std::optional<T>* into) -> Task<void> { into->emplace(co_await std::move(inner)); };
        spawn(body(std::move(task), &result));
        EXPECT_TRUE(waitOnLoop(fake_.loop, [&] { return result.has_value(); }));
        return result.value_or(T{});
    }

    // Spawns `open` and lets the pauses pass until it has answered.
    void open(const std::string& app) {
        // Each round waits up to 200 ms for an answer, then moves the fake clock on by one pause
        // so the finder's next check can run. It stops after pausesBeforeGivingUp rounds.
        opening_ = {};
        startOpening(app);
        for (int pauses = 0; !opening_.done && pauses < ApplicationFinder::pausesBeforeGivingUp; ++pauses) {
            waitOnLoop(fake_.loop, [&] { return opening_.done; }, std::chrono::milliseconds(200));
            if (!opening_.done) fake_.loop.advance(ApplicationFinder::pauseBetweenChecks);
        }
    }

    // Members are destroyed in reverse order, so the loop outlives the finder, the desktop and the
    // opening that spawned coroutines point at.
    testing::LoopWithFakeClock fake_;
    testing::TemporaryFolder folder_;
    fs::path program_;
    std::string exec_;
    std::shared_ptr<CountingRunner> runner_ = std::make_shared<CountingRunner>();
    std::shared_ptr<EwmhDesktop> desktop_;
    std::unique_ptr<ApplicationFinder> finder_;
    Opening opening_;
};

TEST_F(ApplicationFinderTest, ANameMeansARunningApplicationThenAnIdAsGivenThenAnEntryByIdOrName) {
    const auto running = window({.pid = noProcess + 1, .wmClass = "Runner", .title = "Run"});
    using Resolved = std::optional<Acting::ResolvedApp>;
    // The same expected answer for the entry's id, its file name in capitals, its Name with blanks
    // around it and its Name with ".app".
    const Resolved fixture = Acting::ResolvedApp{"Fixture Tool", "fixture"};
    const struct {
        std::string name;
        Resolved expected;
    } cases[] = {
        {"  rUNNER ", Acting::ResolvedApp{"Runner", "Runner"}},
        // An id with a full stop is looked up as a file before any folder is listed.
        {"org.example.Viewer", Acting::ResolvedApp{"Viewer", "org.example.Viewer"}},
        {"fixture", fixture},
        {"FIXTURE.desktop", fixture},
        {" fixture tool ", fixture},
        {"Fixture Tool.app", fixture},
        {"nameless", Acting::ResolvedApp{"nameless", "nameless"}},
        {"kde-editor", Acting::ResolvedApp{"Editor", "kde-editor"}},
        {"gone", std::nullopt},
        // Hidden where the user's own folder has it, though another folder has it shown.
        {"masked", std::nullopt},
        {"site", std::nullopt},
        {"nothing like it", std::nullopt},
        {"   ", std::nullopt},
    };
    // SCOPED_TRACE labels each failure with the name that was resolved.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolve(c.name), c.expected);
    }
}

TEST_F(ApplicationFinderTest, OpensAnEntrysProgramAsAnArgumentListAndAnswersItOnceInFront) {
    startOpening("Fixture Tool");
    // The finder only answers at a check after the window is active, so at most two pauses are let
    // pass. The process is killed only after the answer is taken.
    const auto started = managedWindow("fixture", true);
    ASSERT_TRUE(started && started->pid);
    for (int pauses = 0; !opening_.done && pauses < 2; ++pauses) fake_.loop.advance(ApplicationFinder::pauseBetweenChecks);
    ASSERT_TRUE(opening_.done);
    ::kill(*started->pid, SIGTERM);
    ASSERT_TRUE(opening_.app) << opening_.failure.value_or("");
    EXPECT_EQ(*opening_.app, (RunningApp{"Fixture Tool", "fixture", *started->pid, true, false, {},
                                         {"fixture", "fixture-instance", "test window"}}));
    // The entry's second Exec argument, "Fixture", became the window title.
    EXPECT_EQ(started->title, "Fixture");
}

TEST_F(ApplicationFinderTest, AProgramThatNeverComesToTheFrontFailsAfterTheLastPause) {
    startOpening("shy");
    const auto started = managedWindow("shy", false);
    ASSERT_TRUE(started && started->pid);
    // With N pauses before giving up, the first N−1 pauses leave the opening unanswered. The N-th
    // makes it fail.
    for (int pauses = 1; pauses < ApplicationFinder::pausesBeforeGivingUp; ++pauses) {
        fake_.loop.advance(ApplicationFinder::pauseBetweenChecks);
        ASSERT_FALSE(opening_.done) << pauses;
    }
    fake_.loop.advance(ApplicationFinder::pauseBetweenChecks);
    ::kill(*started->pid, SIGTERM);
    ASSERT_TRUE(opening_.done);
    EXPECT_EQ(opening_.failure, "shy opened but did not come to the front, so nothing more was done.");
}

// Its entry names a program that does not exist, so a right answer can only come from raising the
// running window.
TEST_F(ApplicationFinderTest, ARunningApplicationIsBroughtForwardNotStartedAgain) {
    // Its entry names a program that does not exist: starting it would fail.
    writeEntry(home(), "runner.desktop", "Type=Application\nName=Runner Pad\nExec=/nowhere/runner\n");
    const auto runner = window({.pid = noProcess + 2, .wmClass = "runner", .title = "Run"});
    const auto other = window({.pid = noProcess + 3, .wmClass = "Other", .title = "Other"});
    // Makes Other the front app, so the runner window starts behind it and the opening has to
    // bring it forward.
    ASSERT_TRUE(other->activate());
    EXPECT_EQ(runUntilDoneOnWorkers(finder_->front()),
              (RunningApp{"Other", "Other", noProcess + 3, true, false, {}, {"Other", "Other-instance"}}));

    startOpening("runner pad");
    ASSERT_TRUE(managedWindow("runner", true));
    for (int pauses = 0; !opening_.done && pauses < 2; ++pauses) fake_.loop.advance(ApplicationFinder::pauseBetweenChecks);
    ASSERT_TRUE(opening_.done);
    EXPECT_EQ(opening_.app, (RunningApp{"Runner Pad", "runner", noProcess + 2, true, false, {}, {"runner", "runner-instance"}}))
        << opening_.failure.value_or("");
}

TEST_F(ApplicationFinderTest, SaysWhatWentWrongWithTheNameAsSent) {
    // The failure sentence keeps the name exactly as sent, blanks included: " Broken " gives two
    // spaces before "could not".
    for (const auto& [name, sentence] : {std::pair<std::string, std::string>{"Nothing Like It", "Nothing Like It is not on this Mac."},
                                         {" Broken ", " Broken  could not be opened."}}) {
        opening_ = {};
        startOpening(name);
        ASSERT_TRUE(waitOnLoop(fake_.loop, [&] { return opening_.done; }));
        EXPECT_EQ(opening_.failure, sentence);
    }
    // Neither failed opening leaves an application in front.
    EXPECT_EQ(runUntilDoneOnWorkers(finder_->front()), std::nullopt);
}

} // namespace
} // namespace tarvo

namespace tarvo {
namespace {

// As a GTK application's: its class is its program's name, its desktop id is its application id.
TEST_F(ApplicationFinderTest, AnAppWhoseClassIsNotItsDesktopIdIsListedUnderItsIdAndStartedOnce) {
    // The app's class, "operated-tool", differs from its desktop id, which comes from
    // --application-id.
    writeEntry(home(), "org.example.OperatedTool.desktop",
               "Type=Application\nName=Operated Tool\nExec=" + exec_ +
                   " operated-tool Tool --application-id org.example.OperatedTool\n");
    startOpening("Operated Tool");
    const auto started = managedWindow("operated-tool", true);
    ASSERT_TRUE(started && started->pid);
    const std::int32_t pid = *started->pid;
    for (int pauses = 0; !opening_.done && pauses < 2; ++pauses) fake_.loop.advance(ApplicationFinder::pauseBetweenChecks);
    ASSERT_TRUE(opening_.done);
    ASSERT_TRUE(opening_.app) << opening_.failure.value_or("");
    EXPECT_EQ(opening_.app->bundleId, "org.example.OperatedTool");
    EXPECT_EQ(opening_.app->name, "Operated Tool");
    EXPECT_EQ(opening_.app->aliases,
              (std::vector<std::string>{"org.example.OperatedTool", "operated-tool", "operated-tool-instance", "test window"}));
    // What the app says goes nowhere, least of all into the companion's log.
    for (const int output : {1, 2}) {
        // The started app's standard output and error are links to /dev/null.
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(output)), "/dev/null");
    }

    const auto other = window({.pid = noProcess + 4, .wmClass = "Other", .title = "Other"});
    // Before each opening, Other is made active again, so every spelling must bring the same
    // process forward rather than start it again. The answer carries the first pid each time.
    for (const std::string name : {"Operated Tool", "operated-tool", "ORG.EXAMPLE.OPERATEDTOOL", "org.example.OperatedTool.desktop",
                                   "operated-tool-instance"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(other->activate());
        ASSERT_TRUE(managedWindow("Other", true));
        open(name);
        ASSERT_TRUE(opening_.app) << opening_.failure.value_or("");
        EXPECT_EQ(opening_.app->pid, pid);
    }
    // The first opening started it once; the five later ones started nothing.
    EXPECT_EQ(runner_->started, 1);
    // Its class name resolves to the entry's id, not to a running app of that class.
    const auto listed = runUntilDoneOnWorkers(finder_->resolve("operated-tool"));
    EXPECT_EQ(listed, (Acting::ResolvedApp{"Operated Tool", "org.example.OperatedTool"}));
    ::kill(pid, SIGTERM);
}

} // namespace
} // namespace tarvo
