#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Support/CompanionWindow.h"
#include "Support/DesktopSessionTest.h"
#include "Support/DesktopSessionWait.h"
#include "Support/RunningProgram.h"
#include "TarvoBase/Clock.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"
#include "TarvoBase/UserEnvironment.h"
#include "Platform/Readings/LinuxOperatorReadings.h"
#include "Platform/Readings/LinuxSystemCalls.h"
#include "Platform/X11/XTestInput.h"
#include "TarvoCompanion/Operator/AXReader.h"
#include "TarvoCompanion/Operator/AccessibilityProcess.h"
#include "TarvoCompanion/Operator/HeadlessOperatorPorts.h"
#include "TarvoCompanion/Operator/MacActor.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"

namespace tarvo::testing {

// A desktop with the test application on it, read by a reader over the accessibility bus, and
// with the companion's own window open where a fixture asks for it.
class OperatedAppTest : public DesktopSessionTest {
protected:
    static constexpr auto registrationLimit = std::chrono::seconds(30);
    // An app of a hundred thousand rows says nothing for tens of seconds before it is ready, over a
    // minute on a busy machine; a hung app still fails well within the test's own limit.
    static constexpr auto startSilenceLimit = std::chrono::seconds(180);

    // A fixture that holds the actor's waits back gives a fake clock.
    explicit OperatedAppTest(std::shared_ptr<Clock> clock = std::make_shared<SystemClock>()) : loop(std::move(clock)) {}

    virtual std::vector<std::string> appArguments() const { return {}; }
    // The companion's windows' loop runs with one of them open, as the user has them; the app
    // starts after it, so the app is in front.
    virtual bool companionWindowOpen() const { return false; }

    void SetUp() override {
        DesktopSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (companionWindowOpen()) openCompanionWindow();
        app_ = std::make_unique<RunningProgram>(TARVO_OPERATED_APP, appArguments(),
                                                std::map<std::string, std::string>{});
        ASSERT_TRUE(app_->waitFor("ready ", startSilenceLimit)) << app_->output();
        operated.name = "Operated";
        operated.pid = app_->pid();
        // The checks the program makes: the accessibility bus answers, the X server has XTest.
        readings = std::make_shared<LinuxOperatorReadings>(std::make_shared<SystemClock>(),
                                                           std::make_shared<LinuxSystemCalls>("/sys", UserEnvironment::read().display),
                                                           UserEnvironment::read(), X11Display::open());
        actor = std::make_shared<MacActor>(
            accessibility,
            MacActor::Checks{.trusted = [r = readings] { return r->accessibilityTrusted(); },
                             .mayPost = [r = readings] { return r->postEventAllowed() == true; }},
            std::make_shared<XTestInput>(X11Display::open()), applications);
    }
    void TearDown() override {
        actor.reset();
        applications.reset();
        readings.reset();
        reader.reset();
        accessibility.reset();
        app_.reset();
        companionWindow.reset();
        if (gtk) gtk->close();
        gtk.reset();
    }

    // The first read that finds the app's window: the app registers on the bus a little after
    // its window shows.
    AXSnapshot firstRead(std::int64_t generation = 1) {
        const auto deadline = std::chrono::steady_clock::now() + registrationLimit;
        while (true) {
            try {
                return read(generation);
            } catch (const OperatorPortFailure& failure) {
                if (std::chrono::steady_clock::now() > deadline) throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    AXSnapshot read(std::int64_t generation) {
        return runUntilDone(loop, reader->snapshot(operated, generation, AXSnapshot::budget));
    }

    // The id of the first actionable element of `role` whose label is `label`.
    static std::string idOf(const AXSnapshot& snapshot, const std::string& role, const std::string& label) {
        for (const MacElementInfo& element : snapshot.elements) {
            if (element.role == role && element.label == label) return element.id;
        }
        ADD_FAILURE() << "no " << role << " \"" << label << "\" in\n" << snapshot.text;
        return {};
    }

    // Whether the latest read of the app has an element of that id.
    bool known(const std::string& id) { return accessibility->describe(id, operated.pid).has_value(); }

    RunningProgram& app() const { return *app_; }

    // Runs `act`; the sentence it failed with, or "done".
    template <class Act>
    std::string outcome(Act act) {
        try {
            runUntilDone(loop, act());
        } catch (const OperatorPortFailure& failure) {
            return failure.sentence;
        }
        return "done";
    }

    RunLoop loop;
    RunningApp operated;
    std::shared_ptr<AccessibilityProcess> accessibility = std::make_shared<AccessibilityProcess>(TARVO_COMPANION_EXECUTABLE);
    bool trusted = true;
    std::shared_ptr<AXReader> reader = std::make_shared<AXReader>(accessibility, [this] { return trusted; });
    std::shared_ptr<LinuxOperatorReadings> readings;
    // What the actor asks which app is in front, and to find and open apps; a fixture replaces it
    // in its constructor.
    std::shared_ptr<Acting> applications = std::make_shared<HeadlessOperatorPorts>();
    std::shared_ptr<MacActor> actor;

private:
    void openCompanionWindow() {
        gtk = GtkLoop::open(loop, UserEnvironment::read());
        ASSERT_TRUE(gtk) << "GTK did not open on the test desktop";
        companionWindow = testing::openCompanionWindow(gtk);
        ASSERT_TRUE(waitOnLoop(loop, [&] { return companionWindow->isVisible(); }));
        // Its first frames drawn, as a window the user looks at.
        waitOnLoop(loop, [] { return false; }, std::chrono::milliseconds(300));
    }

    std::shared_ptr<GtkLoop> gtk;
    std::unique_ptr<GtkViewWindow> companionWindow;
    std::unique_ptr<RunningProgram> app_;
};

} // namespace tarvo::testing
