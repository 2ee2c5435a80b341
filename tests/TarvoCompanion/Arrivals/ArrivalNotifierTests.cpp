#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Support/CapturedPlainLog.h"
#include "Support/CapturedTarvoLog.h"
#include "TarvoCompanion/Arrivals/ArrivalNotifier.h"
#include "TarvoCompanion/CompanionTest.h"
#include "TarvoCompanion/Ports/LoggingNotificationCenter.h"

using tarvo::ArrivalNotifier;
using tarvo::HeartbeatNudge;
using tarvo::LogEntry;
using tarvo::NotificationCenter;
using tarvo::PlainLog;
using tarvo::testing::CapturedPlainLog;
using tarvo::testing::CapturedTarvoLog;
using tarvo::testing::CompanionTest;
using Authorization = NotificationCenter::Authorization;
using Request = NotificationCenter::Request;
using Lines = std::vector<std::string>;

namespace {

// An upper-case UUID; the nudge test expects it lower-cased in the notice's userInfo.
const std::string turn = "0F8FAD5B-D9CB-469F-A165-70867728950E";

class ArrivalNotifierTest : public CompanionTest {
protected:
    // create starts asynchronous work with the centre; settling lets it finish so allowed()
    // already reflects the centre's status.
    std::shared_ptr<ArrivalNotifier> makeNotifier() {
        auto made = ArrivalNotifier::create(centre);
        settle();
        return made;
    }

    void hear(ArrivalNotifier& notifier, std::initializer_list<std::int64_t> counts) {
        for (const auto count : counts) notifier.heard(count);
        settle();
    }

    Lines bodiesAdded() const {
        Lines bodies;
        for (const auto& request : centre->added) bodies.push_back(request.body);
        return bodies;
    }
};

// Formats each entry as "category: text" so whole lists can be compared.
Lines texts(const std::vector<LogEntry>& entries) {
    Lines lines;
    for (const auto& entry : entries) lines.push_back(entry.category + ": " + entry.text());
    return lines;
}

} // namespace

// The first 5 is only a baseline; 5 again is no rise; 7 rises and is announced; 3 is a fall and
// silent; 4 rises over 3, so rises are measured from the previous count, not the highest. Both
// notices use one identifier, so only the latest is on show. After 0, a 1 rises again and takes
// the singular "thing".
TEST_F(ArrivalNotifierTest, AnnouncesOnlyRisesAfterTheFirstCountAndKeepsOneWaitingNoticeOnShow) {
    auto notifier = makeNotifier();
    hear(*notifier, {5, 5, 7, 3, 4});

    EXPECT_EQ(bodiesAdded(), (Lines{"7 things are waiting for you", "4 things are waiting for you"}));
    const Request expected{"com.tarvo.waiting", "Tarvo", "4 things are waiting for you", {{"open", "panel"}}};
    EXPECT_EQ(centre->added.back(), expected);
    ASSERT_EQ(centre->shown.size(), 1u);
    EXPECT_EQ(centre->shown.begin()->second, expected);
    EXPECT_EQ(notifier->announced(), 4);

    hear(*notifier, {0, 1});
    EXPECT_EQ(bodiesAdded().back(), "1 thing is waiting for you");
}

// Only authorized and provisional let notices through; notDetermined, denied and ephemeral do not.
TEST_F(ArrivalNotifierTest, PermissionFollowsTheCentresStatus) {
    struct Case {
        Authorization status;
        bool allowed;
    };
    const Case cases[] = {{Authorization::authorized, true},
                          {Authorization::provisional, true},
                          {Authorization::notDetermined, false},
                          {Authorization::denied, false},
                          {Authorization::ephemeral, false}};
    for (const auto& c : cases) {
        centre->status = c.status;
        EXPECT_EQ(makeNotifier()->allowed(), c.allowed) << static_cast<int>(c.status);
    }
}

// While denied, 2 and 9 still move the baseline, so after permission arrives 9 is no rise and only
// 10 makes a notice; the 9 heard while denied is never announced.
TEST_F(ArrivalNotifierTest, CountsHeardWhileNotAllowedAreRecordedAndNeverMadeUpLater) {
    centre->status = Authorization::denied;
    auto notifier = makeNotifier();
    hear(*notifier, {2, 9});
    notifier->requestPermission();
    settle();
    ASSERT_TRUE(notifier->allowed());
    hear(*notifier, {9, 10});

    EXPECT_EQ(bodiesAdded(), Lines{"10 things are waiting for you"});
}

// The centre refuses every notice and refuses permission. The rise to 3 still sets announced()
// though its notice was refused; the refusal and the failed request each give one plain log line,
// and the refused nudge is logged as refused.
TEST_F(ArrivalNotifierTest, RefusalsAndAFailedRequestForPermissionAreLogged) {
    CapturedPlainLog log;
    CapturedTarvoLog tarvoLog;
    centre->refusal = "the centre is full";
    centre->grant = {false, "alerts are off for this computer"};
    auto notifier = makeNotifier();
    hear(*notifier, {1, 3});
    notifier->post(HeartbeatNudge{turn, "Reply?", "Ana wrote"});
    settle();
    notifier->requestPermission();
    settle();

    EXPECT_EQ(notifier->announced(), 3);
    EXPECT_FALSE(notifier->allowed());
    EXPECT_EQ(log.lines(), (Lines{"tarvo: could not post notification: the centre is full",
                                  "tarvo: notifications unavailable: alerts are off for this computer"}));
    EXPECT_EQ(texts(tarvoLog.entries()), (Lines{"operator: nudge notice refused by the notification centre"}))
        << "a refused notice is never said to be posted";
}

// The first nudge is posted with its title trimmed and its turn id lower-cased; "turn-1" is no
// UUID and makes no notice; once denied, a valid nudge is logged as posted with allowed false but
// never reaches the centre. The single count 4 makes no notice yet announced() reports it.
TEST_F(ArrivalNotifierTest, EveryNudgeIsLoggedAndOnlyAValidAllowedOneIsPosted) {
    CapturedPlainLog log;
    CapturedTarvoLog tarvoLog;
    auto notifier = makeNotifier();
    notifier->heard(4);
    notifier->post(HeartbeatNudge{turn, " Reply to Ana? ", "She asked about Friday"});
    notifier->post(HeartbeatNudge{"turn-1", "Reply?", "Ana wrote"});
    settle();
    centre->status = Authorization::denied;
    notifier->readPermission();
    settle();
    notifier->post(HeartbeatNudge{turn, "Reply?", "Ana wrote"});
    settle();

    const Request expected{"com.tarvo.nudge",
                           "Reply to Ana?",
                           "She asked about Friday",
                           {{"open", "brain"}, {"turnId", "0f8fad5b-d9cb-469f-a165-70867728950e"}}};
    EXPECT_EQ(centre->added, std::vector{expected});
    EXPECT_EQ(notifier->announced(), 4);
    EXPECT_EQ(texts(tarvoLog.entries()), (Lines{"operator: nudge notice posted, notifications allowed true",
                                                "operator: nudge notice posted, notifications allowed false"}))
        << "a nudge that makes no notice is never said to be posted";
    EXPECT_EQ(log.lines(),
              Lines{"tarvo: a nudge made no notice — its turn id is no UUID, or it has neither title nor body"});
}

// The click handler only schedules its work: nothing opens and handled stays false until the loop
// runs. "brain" opens /app/brain, "panel" opens /app, and an open value that is no string also
// falls back to /app.
TEST_F(ArrivalNotifierTest, AClickOpensItsPanelPageOnTheMainLoopBeforeItIsDone) {
    auto notifier = makeNotifier();
    Lines opened;
    notifier->router().openPanel = [&opened](const std::string& path) { opened.push_back(path); };
    struct Case {
        tarvo::Json userInfo;
        std::string path;
    };
    const Case cases[] = {{tarvo::Json{{"open", "brain"}, {"turnId", turn}}, "/app/brain"},
                          {tarvo::Json{{"open", "panel"}}, "/app"},
                          {tarvo::Json{{"open", 1}}, "/app"}};
    for (const auto& c : cases) {
        opened.clear();
        std::atomic<bool> handled = false;
        centre->click(c.userInfo, handled);
        EXPECT_TRUE(opened.empty());
        EXPECT_FALSE(handled);
        settle();
        EXPECT_EQ(opened, Lines{c.path});
        EXPECT_TRUE(handled);
    }
    // While the program is in front a notice still shows as banner, in the list and with sound,
    // but sets no badge.
    const NotificationCenter::Presentation inFront{.banner = true, .list = true, .sound = true, .badge = false};
    EXPECT_EQ(centre->delegate()->willPresent(), inFront);
}

TEST_F(ArrivalNotifierTest, AnswersArrivingAfterTheNotifierIsGoneChangeNothing) {
    // The permission request is still unanswered when the notifier is dropped, so its answer
    // arrives after the notifier is gone.
    auto notifier = ArrivalNotifier::create(centre);
    notifier->requestPermission();
    notifier.reset();
    settle();

    // The centre never kept the router alive.
    EXPECT_EQ(centre->delegate(), nullptr);
}

// The logging centre writes an identifier line for each notice and, at debug level, a second line
// with title and body quoted, line breaks and quotes escaped. The counts 1 and 2 give one waiting
// notice for 2.
TEST_F(ArrivalNotifierTest, TheStandInCentreLogsEachNoticeOnALineOfItsOwnWithItsWordsOnlyForDebugging) {
    CapturedPlainLog log;
    auto notifier = ArrivalNotifier::create(std::make_shared<tarvo::LoggingNotificationCenter>());
    settle();
    notifier->post(HeartbeatNudge{turn, "Reply?\nnow", "Ana \"wrote\""});
    hear(*notifier, {1, 2});

    EXPECT_EQ(log.lines(), (Lines{"tarvo: notice com.tarvo.nudge",
                                  R"(tarvo: notice com.tarvo.nudge "Reply?\nnow" "Ana \"wrote\"")",
                                  "tarvo: notice com.tarvo.waiting",
                                  R"(tarvo: notice com.tarvo.waiting "Tarvo" "2 things are waiting for you")"}));
    // A capture at info level shows only the identifier line, keeping the user's words out.
    const CapturedPlainLog atInfo(PlainLog::Verbosity::info);
    notifier->post(HeartbeatNudge{turn, "Private", "words"});
    settle();
    EXPECT_EQ(atInfo.lines(), Lines{"tarvo: notice com.tarvo.nudge"}) << "the default level leaves the words out";
}
