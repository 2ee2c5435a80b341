/*
 * Tests how the companion links WhatsApp through a hosted session over a page held in memory. The
 * page host answers the session probe script with whatever `probe` returns at that moment. While
 * the page is shown for linking, it also records the whole second at which each probe arrived.
 * Each test builds a companion whose WhatsApp service is that hosted session and drives it with
 * linkWhatsApp or requestTick. It then advances the test clock with runFor and reads back the
 * heartbeat steps in the script, the window's title and place, and the recorded probe times.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "CompanionTest.h"
#include "Support/CapturedPlainLog.h"
#include "Support/MemoryPageHost.h"
#include "TarvoBase/Spawn.h"
#include "TarvoCompanion/WhatsApp/HostedWhatsAppSession.h"
#include "TarvoCore/WhatsApp/WhatsAppWeb.h"
#include "WhatsApp/MemoryDesktop.h"
#include "WhatsApp/MemoryScreens.h"

namespace tarvo::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using SessionState = WhatsAppWeb::SessionState;

// The scripted companion, whose WhatsApp pass waits for the settled page as the real pass does.
class SettlingCompanion final : public ScriptedCompanion {
public:
    // The base gets a copy of the pointer before `script` is moved into script_, because the base
    // is built before any member.
    SettlingCompanion(Services services, std::shared_ptr<CompanionScript> script)
        : ScriptedCompanion(std::move(services), script), script_(std::move(script)) {}

    // Because this pass awaits settledState, a tick holds for as long as the page takes to settle
    // or give up, and its result ends up in the script as a step.
    Task<void> captureWhatsApp() override {
        const SessionState settled = co_await whatsapp().settledState();
        script_->note("whatsapp " + HostedWhatsAppSession::describe(settled));
    }

private:
    // The same script the base was given, so this pass can note into it.
    std::shared_ptr<CompanionScript> script_;
};

// The companion over WhatsApp Web hosted in a page in memory, switched on; the probe answers
// `probe()` and notes when it was asked while the page was shown for linking.
class CompanionLinkingTest : public CompanionTest {
protected:
    CompanionLinkingTest() {
        // Turns the WhatsApp session on in the defaults the hosted session reads, so linking is
        // not skipped.
        defaults->set(Json(true), WhatsAppSession::enabledKey);
        // Only the session probe script gets an answer from `probe`; any other script gets
        // std::nullopt. The time is recorded before answering, and only while the page is up for
        // linking.
        page->answer = [this](const std::string& script, const Json&) -> std::optional<std::string> {
            if (script != WhatsAppWeb::sessionProbeScript()) return std::nullopt;
            if (hosted->showingForLinking()) shownProbes.push_back(secondsSinceStart());
            return probe();
        };
    }

    // duration_cast truncates, so 49.9 s on the test clock counts as 49.
    long secondsSinceStart() const {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(clock->now() - began).count());
    }

    // SettlingCompanion can be chosen in place of the default when a test needs the tick to wait
    // on the page.
    template <class C = ScriptedCompanion>
    std::shared_ptr<C> makeLinkingCompanion() {
        Companion::Services services = usualServices();
        services.whatsapp = hosted;
        return std::make_shared<C>(std::move(services), script);
    }

    // A tick is counted by its heartbeat step, so a tick still running that has not reached that
    // step counts as none.
    int ticks() const {
        int count = 0;
        for (const std::string& step : script->steps) count += step.ends_with(" heartbeat") ? 1 : 0;
        return count;
    }

    CapturedPlainLog log;
    std::shared_ptr<MemoryPageHost> page = std::make_shared<MemoryPageHost>();
    std::shared_ptr<MemoryDesktop> desktop = std::make_shared<MemoryDesktop>();
    // Shares the page, defaults and opener with the test. The link picture goes into the test
    // folder, where the linking test checks it is gone afterwards.
    std::shared_ptr<HostedWhatsAppSession> hosted = std::make_shared<HostedWhatsAppSession>(HostedWhatsAppSession::Parts{
        .page = page,
        .defaults = defaults,
        .screens = std::make_shared<MemoryScreens>(),
        .desktop = desktop,
        .opener = opener,
        .userFolder = folder / "run",
        .linkPicture = folder / "whatsapp-link.png",
    });
    const Clock::Instant began = clock->now();
    // Left as it is, the phone never links.
    std::function<std::string()> probe = [] { return R"({"state":"needsLink"})"; };
    // When the page was asked while shown for linking, in whole seconds since the test began.
    std::vector<long> shownProbes;
};

TEST_F(CompanionLinkingTest, AComputerAlreadyLinkedShowsNothingAndTicksOnce) {
    // Already linked, so no linking window and no desktop activation.
    probe = [] { return R"({"state":"linked"})"; };
    const auto companion = makeLinkingCompanion();

    companion->linkWhatsApp();
    runFor(10s);

    EXPECT_TRUE(companion->whatsappLinked());
    EXPECT_EQ(ticks(), 1);
    EXPECT_FALSE(hosted->showingForLinking());
    EXPECT_EQ(hosted->window()->title, "WhatsApp");
    EXPECT_EQ(desktop->activations, 0);
}

// The wait for a settled page ends at 40 s, with the background probe of a page past its deadline.
TEST_F(CompanionLinkingTest, APhoneLinkedAtTheThirdCheckParksThePageAgainAndTicksOnce) {
    // The probes come at 40, 43, 46 and 49 s, so the fourth one, the third check after the
    // background probe, is the first to see "linked".
    probe = [this] { return secondsSinceStart() >= 49 ? R"({"state":"linked"})" : R"({"state":"needsLink"})"; };
    const auto companion = makeLinkingCompanion();

    companion->linkWhatsApp();
    // At 40 s the page is up for linking and no tick has run yet.
    runFor(40s);
    EXPECT_TRUE(hosted->showingForLinking());
    EXPECT_EQ(hosted->window()->title, "WhatsApp — scan this with your phone");
    EXPECT_EQ(ticks(), 0);
    runFor(10s);

    EXPECT_THAT(shownProbes, ElementsAre(40, 43, 46, 49));
    EXPECT_TRUE(companion->whatsappLinked());
    EXPECT_FALSE(hosted->showingForLinking());
    EXPECT_EQ(hosted->window()->frame().origin, (Point{-6100, -5800}));
    EXPECT_FALSE(std::filesystem::exists(folder / "whatsapp-link.png"));
    EXPECT_EQ(ticks(), 1);
}

TEST_F(CompanionLinkingTest, LinkingWhileATickRunsOwesOneMoreTick) {
    probe = [] { return R"({"state":"linked"})"; };
    // The heartbeat takes 20 s, so the tick spawned at 0 s is still running when linking finishes.
    // The owed tick makes two, and the log says so once.
    script->takes["heartbeat"] = 20s;
    const auto companion = makeLinkingCompanion();
    spawn(companion->requestTick());
    runFor(1s);

    companion->linkWhatsApp();
    runFor(60s);

    EXPECT_EQ(ticks(), 2);
    int said = 0;
    for (const std::string& line : log.lines()) {
        said += line == "tarvo: tick asked for while one is still running — it will run next" ? 1 : 0;
    }
    EXPECT_EQ(said, 1);
}

TEST_F(CompanionLinkingTest, APhoneThatNeverScansIsCheckedSixtyTimesAndNothingElseHappens) {
    const auto companion = makeLinkingCompanion();

    companion->linkWhatsApp();
    // 40 s plus 60 checks three seconds apart ends at 40 + 60 × 3 = 220 s. That gives 61 probes:
    // the background one plus 60 checks.
    runFor(40s + 60 * 3s);
    ASSERT_EQ(shownProbes.size(), 61U) << "the background probe at 40 s, then the checks";
    EXPECT_EQ(shownProbes[1], 43);
    EXPECT_EQ(shownProbes.back(), 220);
    // Another minute adds no probe: the checks stop at sixty.
    runFor(60s);

    EXPECT_EQ(shownProbes.size(), 61U);
    EXPECT_EQ(ticks(), 0);
    EXPECT_FALSE(companion->whatsappLinked());
    EXPECT_TRUE(hosted->showingForLinking()) << "the page stays up until the user closes it";
}

TEST_F(CompanionLinkingTest, APageThatNeverAnswersHoldsATickNoLongerThanTheSettleDeadlineAndAProbe) {
    // The page holds every probe and never answers it, so the settling wait can only end at its
    // deadline.
    page->holds = [](const std::string& script, const Json&) { return script == WhatsAppWeb::sessionProbeScript(); };
    const auto companion = makeLinkingCompanion<SettlingCompanion>();

    spawn(companion->requestTick());
    runFor(60s);

    EXPECT_THAT(script->steps,
                Contains(HasSubstr("whatsapp unrecognised — the page did not answer in time")));
    // A second tick must not be blocked by the first.
    spawn(companion->requestTick());
    runFor(60s);
    EXPECT_EQ(ticks(), 2) << "the next tick runs";
}

} // namespace
} // namespace tarvo::testing
