/*
 * Tests the hosted WhatsApp session over in-memory doubles of the page, window, desktop and
 * screens, with a test clock moved by `advance` and `advanceTo`. The first part covers the page's
 * state: the enable switch, the single load, probing once a second until the 40 s settle deadline,
 * the linked latch, reloading an unreadable page from 180 s, and the 10 s probe timeout. The gate
 * tests show jobs taking the page one at a time through `drivingThePage`. They also show how a
 * script given up on is told to stop and, if it never ends, is cut off by a reload 60 s later. The
 * last part covers the host window, parked beyond every screen or shown for linking, together with
 * the picture of the linking code and its log lines.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "SessionTest.h"
#include "Support/FileText.h"
#include "TarvoBase/OneShotResult.h"

namespace tarvo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using Kind = PageHost::Failure::Kind;

// The message of what the call threw; nothing when it did not.
Task<std::optional<std::string>> failingCall(Task<int> call) {
    // Awaits the call and turns a thrown exception into its message, so a test can read a failure
    // as a value.
    try {
        co_await std::move(call);
    } catch (const std::exception& failure) {
        co_return std::string(failure.what());
    }
    co_return std::nullopt;
}

// The log line written when the settle deadline passes with the page still syncing. It is expected
// once, however often the page is asked.
const std::string notAnsweredLine =
    "tarvo: whatsapp web has not answered within 40s — last seen: syncing (WhatsApp is downloading this account's "
    "messages). This is NOT 'not linked' and NOT final: it is still being asked.";

TEST_F(SessionTest, WithWhatsAppOffEveryQuestionAnswersNeedsLinkAndNoPageIsMade) {
    // Absent, false, the string "true" and the number 1: none of these is the boolean true, and
    // each leaves WhatsApp off.
    for (const std::optional<Json>& stored : {std::optional<Json>(), std::optional<Json>(false), std::optional<Json>("true"),
                                             std::optional<Json>(1)}) {
        defaults->set(stored, WhatsAppSession::enabledKey);
        EXPECT_EQ(session->settledStateIfKnown(), SessionState::needsLink());
        EXPECT_EQ(*start(session->settledState()), SessionState::needsLink());
        EXPECT_EQ(*start(session->refreshState()), SessionState::needsLink());
    }
    // While WhatsApp is off, no window, script, navigation or agent is made.
    EXPECT_EQ(session->state(), SessionState::needsLink());
    EXPECT_EQ(session->window(), nullptr);
    EXPECT_THAT(page->scripts, IsEmpty());
    EXPECT_THAT(page->navigations, IsEmpty());
    EXPECT_EQ(page->userAgent, "");
}

TEST_F(SessionTest, TheFirstUseGivesThePageItsAgentVisibilityScriptAndSizeAndLoadsItOnce) {
    switchOn();
    session->load();
    // Loading twice before the loop runs still navigates only once.
    session->load();
    loop.runReady();

    EXPECT_EQ(page->userAgent, WhatsAppWeb::userAgent);
    // The always-visible script is the only document-start script.
    EXPECT_THAT(page->documentStartScripts, ElementsAre(WhatsAppWeb::alwaysVisibleScript()));
    EXPECT_EQ(page->pageSize, std::pair(1100, 800));
    EXPECT_THAT(page->navigations, ElementsAre(std::string(WhatsAppWeb::url)));
    EXPECT_THAT(linesWith("loading"), ElementsAre("tarvo: whatsapp web loading — nothing it says is an answer yet"));
}

// The page is loaded at 0 s and shows "syncing"; the background probe is held until the test
// answers it.
TEST_F(SessionTest, PastTheSettleDeadlineTheStateIsProvisionalWithOneBackgroundProbeAndALateLinkSettles) {
    switchOn();
    probeAnswer = syncingAnswer;
    // The wait starts at 0 s with the page syncing, and nothing is settled before 40 s.
    const auto waited = start(session->settledState());
    EXPECT_EQ(session->settledStateIfKnown(), std::nullopt);
    advanceTo(39.9);
    EXPECT_EQ(session->settledStateIfKnown(), std::nullopt);
    EXPECT_FALSE(*waited);
    // Set just before 40 s, so the probe sent at 40 s is held and becomes the background probe.
    page->holds = [](const std::string& script, const Json&) { return isProbe(script); };
    advanceTo(40);
    // The wait returns at the deadline with the last seen state, not a settled one.
    ASSERT_TRUE(*waited);
    EXPECT_EQ(**waited, SessionState::syncing()) << "the published state, provisionally";
    EXPECT_EQ(probes, 40) << "one a second from 0 s to 39 s";
    // Only the first state is logged, because syncing never changed.
    EXPECT_THAT(linesWith("whatsapp web after"),
                ElementsAre("tarvo: whatsapp web after 0.0s: syncing (WhatsApp is downloading this account's "
                            "messages)"));

    EXPECT_EQ(session->settledStateIfKnown(), SessionState::syncing());
    // At 45 s the held probe is still out, and no second probe is sent alongside it.
    advanceTo(45);
    EXPECT_EQ(session->settledStateIfKnown(), SessionState::syncing());
    EXPECT_EQ(page->waiting(), 1U) << "one background probe at a time";
    EXPECT_THAT(linesWith("has not answered within"), ElementsAre(notAnsweredLine)) << "asked three times, said once";

    advanceTo(47);
    // The held probe answers linked at 47 s. The state settles, the late answer is logged and the
    // hosts-session flag is set.
    page->answerHeld(linkedAnswer);
    loop.runReady();
    EXPECT_THAT(linesWith("after the settle deadline"),
                ElementsAre("tarvo: whatsapp web answered after the settle deadline, at 47s: linked. The deadline is a "
                            "report, not a verdict."));
    EXPECT_EQ(session->settledStateIfKnown(), SessionState::linked());
    EXPECT_EQ(*start(session->settledState()), SessionState::linked());
    EXPECT_EQ(page->waiting(), 0U) << "a settled page is not asked again";
    EXPECT_TRUE(defaults->isTrue(WhatsAppSession::hostsSessionKey));
}

TEST_F(SessionTest, WaitingForTheCodePageProbesEverySecondToTheDeadlineAndLogsOnlyChanges) {
    switchOn();
    // The first two probes see syncing, and every later one sees the code page.
    const std::vector<const char*> answers = {syncingAnswer, syncingAnswer, codeAnswer};
    page->answer = [&](const std::string& script, const Json&) -> std::optional<std::string> {
        if (!isProbe(script)) return std::nullopt;
        // The index stops at the last answer: probes 0 and 1 give syncing, and probe 2 onwards
        // gives the code.
        return answers[std::min<std::size_t>(probes++, answers.size() - 1)];
    };
    const auto waited = start(session->settledState());
    // needsLink does not end the wait early, so the wait runs to 40 s.
    advanceTo(40);

    ASSERT_TRUE(*waited);
    EXPECT_EQ(**waited, SessionState::needsLink());
    EXPECT_EQ(probes, 41) << "40 while waiting, then the background probe";
    // Only changes are logged: syncing at 0.0 s and the code at 2.0 s, not the repeats in between.
    EXPECT_THAT(linesWith("whatsapp web after"),
                ElementsAre("tarvo: whatsapp web after 0.0s: syncing (WhatsApp is downloading this account's messages)",
                            "tarvo: whatsapp web after 2.0s: needsLink (waiting for a phone to scan the code)"));
}

TEST_F(SessionTest, ALinkedAnswerEndsTheWaitAtOnceAndTheLatchOutlivesALaterCodePage) {
    switchOn();
    page->answer = [&](const std::string& script, const Json&) -> std::optional<std::string> {
        if (!isProbe(script)) return std::nullopt;
        // The third probe, at 2 s, answers linked.
        return ++probes < 3 ? codeAnswer : linkedAnswer;
    };
    const auto waited = start(session->settledState());
    advanceTo(2);

    // A linked answer returns the wait at 2 s rather than at 40 s.
    ASSERT_TRUE(*waited);
    EXPECT_EQ(**waited, SessionState::linked());
    EXPECT_THAT(linesWith("whatsapp web after"), ElementsAre("tarvo: whatsapp web after 0.0s: needsLink (waiting for a "
                                                             "phone to scan the code)",
                                                             "tarvo: whatsapp web after 2.0s: linked"));
    EXPECT_TRUE(defaults->isTrue(WhatsAppSession::hostsSessionKey));

    // A later code page is reported by a refresh, but the settled linked answer and the flag stay.
    page->answer = [](const std::string&, const Json&) -> std::optional<std::string> { return codeAnswer; };
    EXPECT_EQ(*start(session->refreshState()), SessionState::needsLink());
    EXPECT_TRUE(defaults->isTrue(WhatsAppSession::hostsSessionKey));
    EXPECT_EQ(session->settledStateIfKnown(), SessionState::linked()) << "only a load clears a settled answer";
}

// Past the settle deadline each question asks the page again and keeps only "linked": a page
// that asked for the code reads linked as soon as the phone has scanned it, without a reload.
TEST_F(SessionTest, PastTheDeadlineACodePageThatIsThenScannedSettlesLinked) {
    switchOn();
    // No probe answers linked here, so the wait ends at the deadline with needsLink.
    const auto waited = start(session->settledState());
    advanceTo(40);
    ASSERT_TRUE(*waited);
    EXPECT_EQ(**waited, SessionState::needsLink());
    advanceTo(41);
    // At 41 s the question asks the page again and still gets the code.
    EXPECT_EQ(*start(session->settledState()), SessionState::needsLink());

    // Once the phone has scanned, the next question settles linked without a load.
    probeAnswer = linkedAnswer;
    EXPECT_EQ(*start(session->settledState()), SessionState::linked());
    EXPECT_EQ(session->settledStateIfKnown(), SessionState::linked());
}

TEST_F(SessionTest, AnUnreadablePageIsLoadedAgainFrom180sButNeverWhileAJobHoldsItAndACodePageNever) {
    switchOn();
    // JSON that names an unrecognised page, with its title and a sample of its text.
    probeAnswer = R"({"state":"unrecognised","title":"Oops","sample":"Something went wrong."})";
    start(session->settledState());
    advanceTo(179.9);
    // The title and sample become the state's description, and nothing is reloaded before 180 s.
    EXPECT_EQ(session->settledStateIfKnown(), SessionState::unrecognised("title=Oops — Something went wrong."));
    EXPECT_THAT(page->navigations, SizeIs(1));

    // A job holds the page: nothing is reloaded under it.
    auto release = std::make_shared<OneShotResult<void>>();
    // Holds the page until `release` succeeds.
    std::function<Task<void>()> job = [release]() -> Task<void> { co_await *release; };
    const auto held = startVoid(session->drivingThePage(job));
    advanceTo(200);
    // At 200 s the unreadable state is dropped as a settled answer, but no reload happens while
    // the job holds the page.
    EXPECT_EQ(session->settledStateIfKnown(), std::nullopt);
    loop.runReady();
    EXPECT_THAT(page->navigations, SizeIs(1));
    EXPECT_THAT(linesWith("re-navigating"), IsEmpty());

    // Once the job ends the reload runs, and its log line gives the 200 s for which the page was
    // unreadable.
    release->succeed();
    loop.runReady();
    ASSERT_TRUE(*held);
    EXPECT_EQ(session->settledStateIfKnown(), std::nullopt);
    loop.runReady();
    EXPECT_THAT(page->navigations, SizeIs(2));
    EXPECT_THAT(linesWith("re-navigating"),
                ElementsAre("tarvo: whatsapp web re-navigating — unreadable for 200s — last seen: unrecognised — "
                            "title=Oops — Something went wrong.. A page that never became WhatsApp is a navigation "
                            "worth doing again."));
    EXPECT_EQ(session->settledStateIfKnown(), std::nullopt) << "the clock starts again at the new load";

    // A code page is WhatsApp, so it is not reloaded, here checked up to 900 s.
    probeAnswer = codeAnswer;
    start(session->refreshState());
    advanceTo(900);
    EXPECT_EQ(session->settledStateIfKnown(), SessionState::needsLink());
    EXPECT_THAT(page->navigations, SizeIs(2)) << "a page showing its code is WhatsApp";
}

TEST_F(SessionTest, ThePageIsReloadedWhenAskedAtExactly180s) {
    switchOn();
    // An answer that is not JSON counts as unreadable too.
    probeAnswer = "not JSON";
    start(session->settledState());
    // At exactly 180 s the reload is due, so the limit includes 180.
    advanceTo(180);
    EXPECT_EQ(session->settledStateIfKnown(), std::nullopt);
    loop.runReady();
    EXPECT_THAT(page->navigations, SizeIs(2));
}

// A page that does not answer (its process stopped) is not one that answered something unreadable.
TEST_F(SessionTest, AProbeThatNeverAnswersReadsAsUnrecognisedTenSecondsLater) {
    switchOn();
    // The probe is sent and never answered.
    page->holds = [](const std::string& script, const Json&) { return isProbe(script); };
    const auto read = start(session->refreshState());
    // At 9.9 s the refresh is still waiting; the next tenth of a second ends it at 10 s.
    advance(9.9);
    EXPECT_FALSE(*read);
    advance(0.1);

    ASSERT_TRUE(*read);
    EXPECT_EQ(**read, SessionState::unrecognised("the page did not answer in time"));
    EXPECT_THAT(linesWith("script failed"),
                ElementsAre("tarvo: whatsapp script failed: the page had not answered by its deadline"));
}

TEST_F(SessionTest, APageThatEndsWithItsBrowserNoLongerCountsAsLinkedAndIsLoadedAndAskedAgain) {
    switchOn();
    probeAnswer = linkedAnswer;
    EXPECT_EQ(*start(session->settledState()), SessionState::linked());
    // A hundred seconds in, long after the page settled.
    advance(100);
    const std::uint64_t generation = session->pageGeneration();

    // The browser holding the page ends. The session logs it and moves to a new page generation.
    page->endPage();
    EXPECT_THAT(linesWith("no longer counts"),
                ElementsAre("tarvo: whatsapp web no longer counts as linked — the browser that held the page ended. "
                            "The next question about it asks the page again."));
    EXPECT_NE(session->pageGeneration(), generation);
    const int before = probes;
    // The next question probes once and loads the page again, making two navigations.
    const auto again = start(session->settledState());
    ASSERT_TRUE(*again);
    EXPECT_EQ(**again, SessionState::linked());
    EXPECT_EQ(probes, before + 1);
    EXPECT_THAT(page->navigations, SizeIs(2));

    // Forgetting a settled answer logs the same line. A second forget, with nothing settled, logs
    // nothing.
    session->forgetSettled("the chat list was missing");
    EXPECT_THAT(linesWith("no longer counts"), SizeIs(2));
    session->forgetSettled("nothing was settled");
    EXPECT_THAT(linesWith("no longer counts"), SizeIs(2)) << "nothing to forget, nothing said";
    // Asking again probes the page without loading it.
    EXPECT_EQ(*start(session->settledState()), SessionState::linked());
    EXPECT_THAT(page->navigations, SizeIs(2)) << "forgetting loads nothing";
}

// The gate.

class GateTest : public SessionTest {
protected:
    // WhatsApp is switched on for every gate test.
    GateTest() { switchOn(); }

    // A job that notes its start and end and holds the page until `release` settles.
    std::function<Task<void>()> job(std::string name, std::shared_ptr<OneShotResult<void>> release = nullptr) {
        // Logs "name in", waits for `release` when one is given, then logs "name out". Without a
        // release the job ends at once.
        return [this, name, release]() -> Task<void> {
            order.push_back(name + " in");
            if (release) co_await *release;
            order.push_back(name + " out");
        };
    }

    // Entries from every job, in the order they happened.
    std::vector<std::string> order;
};

TEST_F(GateTest, JobsRunOneAtATimeInTheOrderTheyAskedAndANewcomerWaitsItsTurn) {
    auto releaseA = std::make_shared<OneShotResult<void>>();
    auto releaseB = std::make_shared<OneShotResult<void>>();
    const auto a = job("a", releaseA);
    const auto b = job("b", releaseB);
    const auto c = job("c");
    const auto d = job("d");
    // a takes the page and holds it, while b and c queue behind it.
    startVoid(session->drivingThePage(a));
    startVoid(session->drivingThePage(b));
    startVoid(session->drivingThePage(c));
    EXPECT_THAT(order, ElementsAre("a in"));

    // The newcomer comes as the gate passes from a to b.
    releaseA->succeed();
    // d asks just as a releases, after b and c have already queued, so it runs last.
    spawn(session->drivingThePage(d));
    loop.runReady();
    EXPECT_THAT(order, ElementsAre("a in", "a out", "b in"));
    // b still holds the page.
    EXPECT_TRUE(session->driving());

    releaseB->succeed();
    loop.runReady();
    // c and d have no release, so they run straight through after b.
    EXPECT_THAT(order, ElementsAre("a in", "a out", "b in", "b out", "c in", "c out", "d in", "d out"));
    EXPECT_FALSE(session->driving());
}

TEST_F(GateTest, AJobThatThrowsLetsGoOfThePageAndItsCallerGetsTheFailure) {
    std::function<Task<int>()> failing = []() -> Task<int> {
        throw std::runtime_error("the page fell over");
        co_return 0;
    };
    std::function<Task<int>()> next = []() -> Task<int> { co_return 7; };
    // The throwing job runs first, and the next job waits in the gate.
    const auto failed = start(failingCall(session->drivingThePage(failing)));
    const auto ran = start(session->drivingThePage(next));
    loop.runReady();

    ASSERT_TRUE(*failed);
    EXPECT_EQ(**failed, std::optional<std::string>("the page fell over"));
    // The failure reached its caller, and the gate passed to the next job.
    EXPECT_EQ(*ran, 7);
    EXPECT_FALSE(session->driving());
}

TEST_F(GateTest, AScriptGivenUpOnHoldsThePageUntilItsLateAnswerAndIsToldToStop) {
    // Scripts that call press() are held, so the pass cannot answer.
    page->holds = [](const std::string& script, const Json&) { return script.find("press()") != std::string::npos; };
    std::function<Task<HostedWhatsAppSession::ScriptAnswer>()> pass = [this] {
        Json arguments;
        arguments["limit"] = 3;
        return session->evaluateReporting("await press(); return 'done';", arguments, HostedWhatsAppSession::Seconds(5));
    };
    // The pass takes the page, and `send` queues behind it.
    const auto answered = start(session->drivingThePage(pass));
    const auto next = job("send");
    startVoid(session->drivingThePage(next));
    // At 5 s the session gives up on the pass, answers it with a deadline failure and logs it.
    advance(5);

    ASSERT_TRUE(*answered);
    EXPECT_EQ(**answered, (HostedWhatsAppSession::ScriptAnswer{
                              std::nullopt, "the script had not answered after 5 seconds, so Tarvo stopped waiting for it",
                              Kind::deadline}));
    EXPECT_THAT(linesWith("failed to run"),
                ElementsAre("tarvo: whatsapp script failed to run: the script had not answered after 5 seconds, so "
                            "Tarvo stopped waiting for it"));
    // Giving up sends one more script, which raises the stop flag for the script still running.
    EXPECT_EQ(page->scripts.back(), "window.tarvoStop = true;");
    EXPECT_EQ(page->scripts.front(), "window.tarvoStop = false;\nawait press(); return 'done';")
        << "each script begins with the flag down";
    // Fifty more seconds, still within the minute, and the send job has not started.
    advance(50);
    EXPECT_THAT(order, IsEmpty()) << "the script still runs in the page";

    // The late answer ends the script and frees the page for `send`, and it is not logged.
    page->answerHeld("done at last");
    loop.runReady();
    EXPECT_THAT(order, ElementsAre("send in", "send out"));
    EXPECT_THAT(page->navigations, IsEmpty()) << "a script that ended by itself needs no load";
    EXPECT_THAT(linesWith("failed to run"), SizeIs(1)) << "the late answer is dropped";
}

TEST_F(GateTest, AScriptThatNeverEndsHoldsThePageAMinuteThenThePageIsLoadedAgainBeforeTheNextJob) {
    // The page starts out settled as linked, to show that the reload clears it.
    probeAnswer = linkedAnswer;
    EXPECT_EQ(*start(session->settledState()), SessionState::linked());
    page->holds = [](const std::string& script, const Json&) { return script.find("press()") != std::string::npos; };
    std::function<Task<HostedWhatsAppSession::ScriptAnswer>()> pass = [this] {
        return session->evaluateReporting("await press();", Json::object(), HostedWhatsAppSession::Seconds(5));
    };
    std::size_t loadsAtSend = 0;
    std::function<Task<void>()> send = [&]() -> Task<void> {
        loadsAtSend = page->navigations.size();
        co_return;
    };
    // The pass starts at 0 s and is given up on at 5 s.
    start(session->drivingThePage(pass));
    const auto sent = startVoid(session->drivingThePage(send));
    // At 64.9 s, less than 60 s after giving up, nothing has been reloaded and `send` still waits.
    advance(64.9);
    EXPECT_FALSE(*sent);
    EXPECT_THAT(page->navigations, SizeIs(1));

    // At 65 s the page is loaded again before `send` runs, so `send` sees two navigations.
    advance(0.1);
    EXPECT_TRUE(*sent);
    EXPECT_EQ(loadsAtSend, 2U) << "the next job runs on the page loaded anew";
    EXPECT_THAT(linesWith("re-navigating"),
                ElementsAre("tarvo: whatsapp web re-navigating — a page script was still running 60s after Tarvo "
                            "stopped waiting for it, and only loading the page again ends it"));
    EXPECT_EQ(session->settledStateIfKnown(), std::nullopt) << "a reloaded page is not settled";
}

TEST_F(GateTest, AReportingScriptsAnswersAndFailuresAreTold) {
    struct Case {
        std::function<std::optional<std::string>()> answer;
        HostedWhatsAppSession::ScriptAnswer expected;
    };
    // Each case gives what the page returns or throws, then the expected answer: text, failure
    // message and failure kind. An answer passes through as text, and no answer leaves all three
    // empty. Script and browser failures keep their message and kind, while a deadline failure
    // gets the session's own message, with 0 seconds because no deadline was given.
    const std::vector<Case> cases = {
        {[] { return std::optional<std::string>("{\"ok\":true}"); }, {"{\"ok\":true}", std::nullopt, std::nullopt}},
        {[] { return std::nullopt; }, {std::nullopt, std::nullopt, std::nullopt}},
        {[]() -> std::optional<std::string> { throw PageHost::Failure(Kind::script, "ReferenceError: x is not defined"); },
         {std::nullopt, "ReferenceError: x is not defined", Kind::script}},
        {[]() -> std::optional<std::string> { throw PageHost::Failure(Kind::browser, "the browser ended"); },
         {std::nullopt, "the browser ended", Kind::browser}},
        {[]() -> std::optional<std::string> { throw PageHost::Failure(Kind::deadline, "late"); },
         {std::nullopt, "the script had not answered after 0 seconds, so Tarvo stopped waiting for it", Kind::deadline}},
    };
    for (const Case& c : cases) {
        // `c` is captured by reference, and the hook is replaced before the next case.
        page->answer = [&](const std::string&, const Json&) { return c.answer(); };
        std::function<Task<HostedWhatsAppSession::ScriptAnswer>()> run = [this] {
            return session->evaluateReporting("return 1;", Json::object(), std::nullopt);
        };
        const auto answered = start(session->drivingThePage(run));
        loop.runReady();
        ASSERT_TRUE(*answered);
        EXPECT_EQ(**answered, c.expected);
        EXPECT_FALSE(session->driving());
    }
    // The script, browser and deadline cases each log one failure.
    EXPECT_THAT(linesWith("failed to run"), SizeIs(3));
    // Only the deadline case leads to a reload.
    EXPECT_THAT(linesWith("re-navigating"), SizeIs(1)) << "only the script the page host gave up on may still run";
}

// The host window.

TEST_F(SessionTest, TheHostWindowIsMadeOnceParkedFrontmostAndNeverKey) {
    // Asking for the web view makes the window.
    session->webView();
    const ParkedWindow* window = session->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title, "WhatsApp");
    EXPECT_EQ(window->styleMask, 0xBU);
    EXPECT_EQ(window->collectionBehavior, 0x48U);
    EXPECT_EQ(window->backing, ParkedWindow::Backing::buffered);
    EXPECT_FALSE(window->deferred);
    EXPECT_FALSE(window->releasedWhenClosed);
    EXPECT_TRUE(window->excludedFromWindowsMenu);
    EXPECT_EQ(window->delegate, session.get());
    EXPECT_EQ(window->contentView, page);
    EXPECT_EQ(window->frame().size, (Size{1100, 800}));
    EXPECT_TRUE(window->isVisible());
    // With no screens shown, the window goes to -6100, -5800.
    EXPECT_EQ(window->frame().origin, (Point{-6100, -5800}));
    // The window is visible but never made key.
    EXPECT_THAT(desktop->madeKey, IsEmpty());
    // A second call reuses the same window.
    session->webView();
    EXPECT_EQ(session->window(), window);
}

TEST_F(SessionTest, TheWindowParksBeyondEveryScreen) {
    struct Case {
        const char* screens;
        std::vector<Rect> frames;
        Point origin;
    };
    // The origin is the leftmost screen edge minus 2100 and the lowest screen edge minus 1800,
    // that is, the window's 1100 by 800 plus 1000 each way. A screen at x -1920 gives -4020, one
    // at y -1080 gives -2880, and a screen higher up leaves -1800.
    const Case cases[] = {
        {"none", {}, {-6100, -5800}},
        {"one", {{{0, 0}, {1440, 900}}}, {-2100, -1800}},
        {"two side by side", {{{0, 0}, {1440, 900}}, {{1440, 0}, {1920, 1080}}}, {-2100, -1800}},
        {"one above the other", {{{0, 0}, {1440, 900}}, {{0, 900}, {1440, 900}}}, {-2100, -1800}},
        {"one to the left, higher up", {{{0, 0}, {1440, 900}}, {{-1920, 200}, {1920, 1080}}}, {-4020, -1800}},
        {"one below", {{{0, 0}, {1440, 900}}, {{0, -1080}, {1920, 1080}}}, {-2100, -2880}},
    };
    for (const Case& c : cases) {
        screens->shown = c.frames;
        // park places the window for the screens shown now.
        session->park();
        EXPECT_EQ(session->window()->frame().origin, c.origin) << c.screens;
    }
}

TEST_F(SessionTest, AParkedWindowMovedOntoAScreenIsParkedAgainAndClosingOnlyParksIt) {
    screens->shown = {{{0, 0}, {1440, 900}}};
    session->webView();
    ParkedWindow& window = *session->window();

    // A move onto a screen is undone and logged.
    window.setFrameOrigin({100, 100});
    EXPECT_EQ(window.frame().origin, (Point{-2100, -1800}));
    EXPECT_THAT(linesWith("on screen"), ElementsAre("tarvo: whatsapp host was on screen — parking it again"));

    // A move that stays beyond every screen is kept.
    window.setFrameOrigin({-3000, -3000});
    EXPECT_EQ(window.frame().origin, (Point{-3000, -3000})) << "still beyond every screen";

    // Closing neither hides the window nor lets it close; it parks the window again.
    window.performClose();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(session->windowShouldClose(window));
    EXPECT_EQ(window.frame().origin, (Point{-2100, -1800}));
}

TEST_F(SessionTest, ShownForLinkingTheWindowIsCentredKeyAndStaysWhereTheUserPutsItUntilClosed) {
    screens->shown = {{{0, 0}, {1440, 900}}};
    // Another window is key before the showing.
    desktop->key = 77;
    session->showForLinking();
    ParkedWindow& window = *session->window();

    EXPECT_TRUE(defaults->isTrue(WhatsAppSession::enabledKey));
    EXPECT_TRUE(session->showingForLinking());
    EXPECT_EQ(window.title, "WhatsApp — scan this with your phone");
    // Centred on the 1440 by 900 screen: (1440 − 1100) / 2 = 170 and (900 − 800) / 2 = 50.
    EXPECT_EQ(window.frame().origin, (Point{170, 50}));
    // The linking window becomes key, and the app is activated once.
    EXPECT_EQ(desktop->key, window.number);
    EXPECT_EQ(desktop->activations, 1);
    loop.runReady();
    // Showing the window loads the page.
    EXPECT_THAT(page->navigations, SizeIs(1));

    // While the window is shown, a move by the user is kept and not logged.
    window.setFrameOrigin({300, 20});
    session->reparkIfOnScreen();
    EXPECT_EQ(window.frame().origin, (Point{300, 20}));
    EXPECT_THAT(linesWith("on screen"), IsEmpty());

    // Closing ends the showing and parks the window, still visible, with the linking title.
    window.performClose();
    EXPECT_FALSE(session->showingForLinking());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.frame().origin, (Point{-2100, -1800}));
    EXPECT_EQ(window.title, "WhatsApp — scan this with your phone") << "parking keeps the title";
}

TEST_F(SessionTest, ShownForLinkingEachProbeSavesThePictureOfTheCodeOpenedOnceAndParkingRemovesIt) {
    session->showForLinking();
    const std::string picture = (folder / "whatsapp-link.png").string();
    // Each probe while the window is shown saves the page's current picture: the signature
    // followed by a marker.
    page->picture = std::string("\x89PNG\r\n\x1a\n", 8) + "first";
    start(session->refreshState());
    page->picture = std::string("\x89PNG\r\n\x1a\n", 8) + "second";
    start(session->refreshState());

    EXPECT_EQ(tarvo::testing::fileText(picture), page->picture) << "it follows the code as the page renews it";
    EXPECT_EQ(std::filesystem::status(picture).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The picture is opened once, and its line logged once, across both probes.
    EXPECT_THAT(opener->opened, ElementsAre(picture));
    EXPECT_THAT(linesWith("linking code"),
                ElementsAre("tarvo: whatsapp web shows its linking code in " + picture + " — scan it with your phone"));

    session->setShowingForLinking(false);
    // Parking after the showing ends removes the file, and later probes write none.
    session->park();
    EXPECT_FALSE(std::filesystem::exists(picture));
    start(session->refreshState());
    EXPECT_FALSE(std::filesystem::exists(picture)) << "only while shown for linking";

    // A new showing opens the picture again.
    session->showForLinking();
    start(session->refreshState());
    EXPECT_THAT(opener->opened, SizeIs(2)) << "once per showing";
}

// Linking probes every 3 s; a browser that cannot start tells at each how long until it is
// started again, which is no new cause.
TEST_F(SessionTest, ShownForLinkingWhyNoPictureCanBeSavedIsSaidOnceWhileItLastsAndAgainWhenItEnds) {
    // Builds a paused failure whose text carries the seconds until the browser starts again.
    const auto paused = [](int seconds) {
        return PageHost::Failure(Kind::paused, "WhatsApp Web's browser could not start (it ended before it answered), "
                                               "and it is started again in " + std::to_string(seconds) + " s");
    };
    const auto probe = [&](std::optional<PageHost::Failure> failure) {
        page->screenshotFailure = std::move(failure);
        start(session->refreshState());
    };
    session->showForLinking();
    // Five paused failures with different countdowns give a single line.
    for (const int left : {5, 2, 10, 7, 4}) probe(paused(left));
    // A browser failure is a new cause and is logged once over two probes.
    probe(PageHost::Failure(Kind::browser, "the browser ended while Page.captureScreenshot waited"));
    probe(PageHost::Failure(Kind::browser, "the browser ended while Page.captureScreenshot waited"));
    // The first success logs where the picture is and opens it; the second success is silent.
    probe(std::nullopt);
    probe(std::nullopt);
    // Being paused again after a success is logged again, once for both probes.
    probe(paused(20));
    probe(paused(17));
    // Success after a failure logs that the picture is saved again, without the path, and nothing
    // is opened again.
    probe(std::nullopt);
    probe(std::nullopt);

    const std::string picture = (folder / "whatsapp-link.png").string();
    const std::string notSaved = "tarvo: whatsapp web's linking code could not be saved as a picture: ";
    EXPECT_THAT(linesWith("linking code"),
                ElementsAre(notSaved + "its browser could not start",
                            notSaved + "the browser ended while Page.captureScreenshot waited",
                            "tarvo: whatsapp web shows its linking code in " + picture + " — scan it with your phone",
                            notSaved + "its browser could not start",
                            "tarvo: whatsapp web's linking code is saved as a picture again"));
    EXPECT_THAT(opener->opened, ElementsAre(picture));
}

} // namespace
} // namespace tarvo::testing
