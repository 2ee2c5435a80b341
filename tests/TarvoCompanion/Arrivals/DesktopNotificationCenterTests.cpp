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
#include "Support/StandInBusConnection.h"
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
        // needPrivateBus may fail or skip the test; the bus is made only when it did neither.
        if (HasFatalFailure() || IsSkipped()) return;
        bus.emplace();
    }

    std::shared_ptr<DesktopNotificationCenter> makeCentre() {
        // The program id given here is also what the service receives as the notice's app icon.
        return DesktopNotificationCenter::make("com.tarvo.companion", bus->address());
    }

    std::optional<PrivateBus> bus;
};

// The centre names the service it found at start. heard(0) is a baseline and heard(2) sends the
// first notice, whose replaces is 0 since nothing is on show; heard(5) replaces it by its id.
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

    // A click on the centre's own notice opens /app; a click on an id the centre never sent,
    // first.id + 100, opens nothing.
    service.invoke(first.id, "default");
    EXPECT_TRUE(waitOnLoop(loop, [&] { return opened == Lines{"/app"}; }));
    service.invoke(first.id + 100, "default");
    // Twenty rounds of ready work give a stray click time to arrive before checking that nothing
    // more opened.
    for (int turn = 0; turn < 20; ++turn) loop.runReady();
    EXPECT_EQ(opened, Lines{"/app"}) << "a notice of another program opens nothing";
}

// Posts the request and waits for the centre's answer.
void post(RunLoop& loop, NotificationCenter& centre, NotificationCenter::Request request) {
    // Spawns the posting coroutine and runs the loop until the centre answers; a refusal fails the
    // test with its reason.
    bool answered = false;
    const auto posting = [&](NotificationCenter::Request each) -> Task<void> {
        const std::optional<std::string> refused = co_await centre.add(std::move(each));
        EXPECT_FALSE(refused) << *refused;
        answered = true;
    };
    spawn(posting(std::move(request)));
    ASSERT_TRUE(waitOnLoop(loop, [&] { return answered; }));
}

// A service that lists body-markup gets the body with <, > and & escaped as entities, so a written
// &amp; becomes &amp;amp;; a service without it gets the words unchanged. The summary is never
// escaped.
TEST_F(DesktopNotificationCenterTest, TheServiceShowsTheBodyAsTextWhetherOrNotItReadsMarkup) {
    const std::string words = R"(5 < 6 & 7 > 3, <b>bold</b> <i>and</i> <a href="https://x.example/">a link</a> &amp;)";
    struct Case {
        std::vector<std::string> capabilities;
        std::string body;
    };
    const std::vector<Case> cases{
        {{"body", "body-markup", "body-hyperlinks", "actions"},
         "5 &lt; 6 &amp; 7 &gt; 3, &lt;b&gt;bold&lt;/b&gt; &lt;i&gt;and&lt;/i&gt; "
         R"(&lt;a href="https://x.example/"&gt;a link&lt;/a&gt; &amp;amp;)"},
        {{"body", "actions"}, words},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.capabilities.size());
        // A new bus for each case, so the second service is not confused with the first.
        bus.emplace();
        StandInNotificationService service(bus->address(), each.capabilities);
        const auto centre = makeCentre();
        ASSERT_NE(centre, nullptr);
        post(loop, *centre, {"com.tarvo.nudge", words, words, {{"open", "brain"}}});
        ASSERT_EQ(service.notices().size(), 1u);
        EXPECT_EQ(service.notices()[0].summary, words) << "a summary is plain text to every service";
        EXPECT_EQ(service.notices()[0].body, each.body);
    }
}

// The centre must check that a click or close signal comes from the service's own connection, not
// merely that it names one of its notice ids.
TEST_F(DesktopNotificationCenterTest, OnlyTheServiceItselfCanClickOrCloseANotice) {
    StandInNotificationService service(bus->address());
    const auto centre = makeCentre();
    ASSERT_NE(centre, nullptr);
    const auto notifier = ArrivalNotifier::create(centre);
    Lines opened;
    notifier->router().openPanel = [&](const std::string& path) { opened.push_back(path); };
    const NotificationCenter::Request waiting{"com.tarvo.waiting", "Tarvo", "2 things are waiting for you", {}};
    post(loop, *centre, waiting);
    const std::uint32_t first = service.notices().at(0).id;

    // Another program on the bus sends the service's signals for our notice; then the service
    // itself clicks it, which the centre hears after the forgeries.
    StandInNotificationService::forge(bus->address(), first, "default");
    service.invoke(first, "default");
    ASSERT_TRUE(waitOnLoop(loop, [&] { return !opened.empty(); }));
    for (int turn = 0; turn < 20; ++turn) loop.runReady();
    EXPECT_EQ(opened, Lines{"/app"}) << "the forged click opened nothing";
    // The second waiting notice still replaces the first id, which shows the forged close did not
    // make the centre forget it.
    post(loop, *centre, waiting);
    EXPECT_EQ(service.notices().at(1).replaces, first) << "the forged close closed nothing";
}

// When the name passes to a new owner, the centre asks it again what it reads. Until it answers,
// the centre escapes bodies as though markup is read, gives no replaces id from the old owner, and
// believes the new owner's click.
TEST_F(DesktopNotificationCenterTest, AServiceRestartedUnderTheNameIsAskedAgainAndGivenNoIdOfTheOldOne) {
    std::optional<StandInNotificationService> service(std::in_place, bus->address());
    const auto centre = makeCentre();
    ASSERT_NE(centre, nullptr);
    const auto notifier = ArrivalNotifier::create(centre);
    Lines opened;
    notifier->router().openPanel = [&](const std::string& path) { opened.push_back(path); };
    const NotificationCenter::Request waiting{"com.tarvo.waiting", "Tarvo", "3 < 4", {}};
    post(loop, *centre, waiting);
    ASSERT_EQ(service->notices().at(0).body, "3 < 4") << "the first service reads no markup";

    // Another connection owns the name now, one that reads markup but has not said so yet.
    service.reset();
    service.emplace(bus->address(), Lines{"body", "body-markup", "actions"},
                    StandInNotificationService::Capabilities::leftUnanswered);
    ASSERT_TRUE(waitOnLoop(loop, [&] { return service->capabilitiesAsked() == 1; }))
        << "the new owner is asked what it reads";
    post(loop, *centre, waiting);
    const StandInNotificationService::Notice shown = service->notices().at(0);
    EXPECT_EQ(shown.replaces, 0u) << "the old service's id is another program's notice to the new one";
    EXPECT_EQ(shown.body, "3 &lt; 4") << "until the new owner answers, it may read markup";
    service->invoke(shown.id, "default");
    EXPECT_TRUE(waitOnLoop(loop, [&] { return opened == Lines{"/app"}; })) << "the new owner's click is believed";
}

// After a bus restart the centre must find the service again, and a new client that happens to get
// the old owner's unique name must not be taken for the service.
TEST_F(DesktopNotificationCenterTest, OnANewBusTheServiceIsFoundAgainAndAClientGivenItsOldNameIsNotBelieved) {
    // Connections made first, so that the service's name on this bus is one that the next bus
    // gives out only after the service and the centre have theirs.
    std::vector<std::unique_ptr<StandInBusConnection>> earlier;
    for (int each = 0; each < 3; ++each) {
        earlier.push_back(std::make_unique<StandInBusConnection>(bus->address()));
        earlier.back()->uniqueName();
    }
    std::optional<StandInNotificationService> service(std::in_place, bus->address());
    const std::string oldOwner = service->uniqueName();
    const auto centre = makeCentre();
    ASSERT_NE(centre, nullptr);
    const auto notifier = ArrivalNotifier::create(centre);
    Lines opened;
    notifier->router().openPanel = [&](const std::string& path) { opened.push_back(path); };
    const NotificationCenter::Request waiting{"com.tarvo.waiting", "Tarvo", "2 things are waiting for you", {}};
    const NotificationCenter::Request nudge{"com.tarvo.nudge", "Tarvo", "Your answer is ready", {{"open", "brain"}}};
    post(loop, *centre, waiting);

    service.reset();
    // The earlier connections are dropped too, so the new bus gives out names from its start
    // again.
    earlier.clear();
    bus->kill();
    bus->start();
    service.emplace(bus->address());
    ASSERT_NE(service->uniqueName(), oldOwner);
    // Twenty seconds, since the centre must notice the bus is gone and connect anew before it asks
    // the service's capabilities.
    ASSERT_TRUE(waitOnLoop(loop, [&] { return service->capabilitiesAsked() == 1; }, std::chrono::seconds(20)))
        << "the centre finds the service on the new bus";
    post(loop, *centre, waiting);
    post(loop, *centre, nudge);
    const std::vector<StandInNotificationService::Notice> shown = service->notices();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].replaces, 0u) << "the id of the old bus's service is another program's notice here";

    std::vector<std::unique_ptr<StandInBusConnection>> others;
    // New connections are opened until one gets the old owner's name, at most 8; the ASSERT after
    // fails the test if none did.
    while (others.size() < 8 && (others.empty() || others.back()->uniqueName() != oldOwner)) {
        others.push_back(std::make_unique<StandInBusConnection>(bus->address()));
    }
    ASSERT_EQ(others.back()->uniqueName(), oldOwner);
    // The forged click names the nudge, which would open a different path, so any believed forgery
    // would show in opened.
    StandInNotificationService::forge(*others.back(), shown[1].id, "default");
    service->invoke(shown[0].id, "default");
    ASSERT_TRUE(waitOnLoop(loop, [&] { return !opened.empty(); }));
    for (int turn = 0; turn < 20; ++turn) loop.runReady();
    EXPECT_EQ(opened, Lines{"/app"}) << "only the service's own click opens the panel";
}

// With no service on the bus, serverAtStart is empty and each notice is still answered without
// refusal and logged by its identifier, while the no-service line appears once over both posts. At
// info level no line holds the notice's words.
TEST_F(DesktopNotificationCenterTest, WithoutAServiceEachNoticeIsLoggedWithoutItsWordsAndThatIsSaidOnce) {
    std::optional<CapturedPlainLog> log(std::in_place, PlainLog::Verbosity::info);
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
    const Lines lines = log->lines();
    EXPECT_EQ(std::ranges::count(lines, DesktopNotificationCenter::noServiceLine()), 1);
    EXPECT_EQ(std::ranges::count(lines, LoggingNotificationCenter::line(first)), 2);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("need you"), std::string::npos) << "a notice's words are the user's own: " << line;
    }
    // The info-level capture is dropped before the debug-level one is made, so the third post is
    // read only at debug.
    log.reset();
    const CapturedPlainLog atDebug;
    spawn(post(second));
    ASSERT_TRUE(waitOnLoop(loop, [&] { return answered == 3; }));
    EXPECT_EQ(std::ranges::count(atDebug.lines(), LoggingNotificationCenter::textsLine(second)), 1)
        << "the debug level has them";
}

// The bus is killed after the centre has found the service; posts made then are answered at once,
// with the no-service line written once and each notice logged at both levels.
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
    // Both notices share an identifier, so the default level's line is the same for each; the
    // debug level tells them apart.
    EXPECT_EQ(std::ranges::count(lines, LoggingNotificationCenter::line(first)), 2);
    EXPECT_EQ(std::ranges::count(lines, LoggingNotificationCenter::textsLine(first)), 1);
    EXPECT_EQ(std::ranges::count(lines, LoggingNotificationCenter::textsLine(second)), 1);

    bus->start();
    service.emplace(bus->address());
    // Notices posted before the centre has found the new bus are logged; one after reaches it.
    int posted = 2;
    auto lastPost = std::chrono::steady_clock::now();
    // Once the bus is back, another notice is posted whenever every earlier post has been answered
    // and 250ms have passed, until one reaches the new service or 20 seconds run out.
    EXPECT_TRUE(waitOnLoop(
        loop,
        [&] {
            if (!service->notices().empty()) return true;
            // Waiting for answered to reach posted keeps at most one post in flight, so the loop
            // never piles up posts while the centre reconnects.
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
