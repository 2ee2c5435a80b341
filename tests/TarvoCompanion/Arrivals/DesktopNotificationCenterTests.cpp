#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Support/CapturedPlainLog.h"
#include "Support/DesktopSessionWait.h"
#include "Support/PrivateBus.h"
#include "Support/PrivateBusTest.h"
#include "Support/StandInNotificationService.h"
#include "TarvoBase/Spawn.h"
#include "TarvoCompanion/Arrivals/ArrivalNotifier.h"
#include "TarvoCompanion/Arrivals/DesktopNotificationCenter.h"
#include "TarvoCompanion/CompanionTest.h"
#include "TarvoCompanion/Ports/LoggingNotificationCenter.h"
#include "TarvoCore/Companion/Arrivals.h"

namespace tarvo::testing {
namespace {

using Lines = std::vector<std::string>;

class DesktopNotificationCenterTest : public CompanionTest {
protected:
    void SetUp() override {
        needPrivateBus();
        if (HasFatalFailure() || IsSkipped()) return;
        bus.emplace();
    }

    std::shared_ptr<DesktopNotificationCenter> makeCentre() {
        return DesktopNotificationCenter::make("com.tarvo.companion", bus->address());
    }

    std::optional<PrivateBus> bus;
};

TEST_F(DesktopNotificationCenterTest, NoticesGoToTheServiceAsTarvoOneAtATimeAndAClickOpensThePanel) {
    StandInNotificationService service(bus->address());
    const auto centre = makeCentre();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->serverAtStart(), StandInNotificationService::serverName);
    const auto notifier = ArrivalNotifier::create(centre);
    Lines opened;
    notifier->router().openPanel = [&](const std::string& path) { opened.push_back(path); };
    ASSERT_TRUE(waitOnLoop(loop, [&] { return notifier->allowed(); }));

    notifier->heard(0);
    notifier->heard(2);
    ASSERT_TRUE(waitOnLoop(loop, [&] { return service.notices().size() == 1; }));
    const StandInNotificationService::Notice first = service.notices()[0];
    EXPECT_EQ(first.appName, "Tarvo");
    EXPECT_EQ(first.appIcon, "com.tarvo.companion");
    EXPECT_EQ(first.summary, Arrivals::noticeTitle);
    EXPECT_EQ(first.body, Arrivals::line(2));
    EXPECT_EQ(first.actions, (Lines{"default", "Open"}));
    EXPECT_EQ(first.replaces, 0u);

    notifier->heard(5);
    ASSERT_TRUE(waitOnLoop(loop, [&] { return service.notices().size() == 2; }));
    EXPECT_EQ(service.notices()[1].body, Arrivals::line(5));
    EXPECT_EQ(service.notices()[1].replaces, first.id) << "the waiting notice on show is replaced";

    service.invoke(first.id, "default");
    EXPECT_TRUE(waitOnLoop(loop, [&] { return opened == Lines{"/app"}; }));
    service.invoke(first.id + 100, "default");
    for (int turn = 0; turn < 20; ++turn) loop.runReady();
    EXPECT_EQ(opened, Lines{"/app"}) << "a notice of another program opens nothing";
}

TEST_F(DesktopNotificationCenterTest, WithoutAServiceEachNoticeIsLoggedAndThatIsSaidOnce) {
    const CapturedPlainLog log;
    const auto centre = makeCentre();
    ASSERT_NE(centre, nullptr);
    EXPECT_FALSE(centre->serverAtStart());
    const NotificationCenter::Request first{"com.tarvo.waiting", "Tarvo", "2 conversations need you", {}};
    const NotificationCenter::Request second{"com.tarvo.waiting", "Tarvo", "3 conversations need you", {}};
    int answered = 0;
    const auto post = [&](NotificationCenter::Request request) -> Task<void> {
        const std::optional<std::string> refused = co_await centre->add(std::move(request));
        EXPECT_FALSE(refused) << *refused;
        ++answered;
    };
    spawn(post(first));
    ASSERT_TRUE(waitOnLoop(loop, [&] { return answered == 1; }));
    spawn(post(second));
    ASSERT_TRUE(waitOnLoop(loop, [&] { return answered == 2; }));
    const Lines lines = log.lines();
    EXPECT_EQ(std::ranges::count(lines, DesktopNotificationCenter::noServiceLine()), 1);
    EXPECT_EQ(std::ranges::count(lines, LoggingNotificationCenter::line(first)), 1);
    EXPECT_EQ(std::ranges::count(lines, LoggingNotificationCenter::line(second)), 1);
}

TEST_F(DesktopNotificationCenterTest, WhileTheBusIsGoneEachNoticeIsLoggedAtOnceAndABusBackTakesThemAgain) {
    const CapturedPlainLog log;
    std::optional<StandInNotificationService> service(std::in_place, bus->address());
    const auto centre = makeCentre();
    ASSERT_NE(centre, nullptr);
    ASSERT_EQ(centre->serverAtStart(), StandInNotificationService::serverName);
    service.reset();
    bus->kill();

    int answered = 0;
    const auto post = [&](NotificationCenter::Request request) -> Task<void> {
        const std::optional<std::string> refused = co_await centre->add(std::move(request));
        EXPECT_FALSE(refused) << *refused;
        ++answered;
    };
    const NotificationCenter::Request first{"com.tarvo.waiting", "Tarvo", "2 conversations need you", {}};
    const NotificationCenter::Request second{"com.tarvo.waiting", "Tarvo", "3 conversations need you", {}};
    const NotificationCenter::Request later{"com.tarvo.waiting", "Tarvo", "4 conversations need you", {}};
    spawn(post(first));
    spawn(post(second));
    ASSERT_TRUE(waitOnLoop(loop, [&] { return answered == 2; })) << "no notice waits for a bus that is gone";
    const Lines lines = log.lines();
    EXPECT_EQ(std::ranges::count(lines, DesktopNotificationCenter::noServiceLine()), 1);
    EXPECT_EQ(std::ranges::count(lines, LoggingNotificationCenter::line(first)), 1);
    EXPECT_EQ(std::ranges::count(lines, LoggingNotificationCenter::line(second)), 1);

    bus->start();
    service.emplace(bus->address());
    // Notices posted before the centre has found the new bus are logged; one after reaches it.
    int posted = 2;
    auto lastPost = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitOnLoop(
        loop,
        [&] {
            if (!service->notices().empty()) return true;
            if (answered == posted && std::chrono::steady_clock::now() - lastPost > std::chrono::milliseconds(250)) {
                ++posted;
                lastPost = std::chrono::steady_clock::now();
                spawn(post(later));
            }
            return false;
        },
        std::chrono::seconds(20)));
}

} // namespace
} // namespace tarvo::testing
