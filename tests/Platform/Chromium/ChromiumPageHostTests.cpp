#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Chromium/ChromiumPageHost.h"
#include "Platform/Process/ProcFile.h"
#include "Support/CapturedPlainLog.h"
#include "Support/LoopWithFakeClock.h"
#include "Support/StandInProgram.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/SleepFor.h"
#include "TarvoBase/Spawn.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryFolder;
using Kind = PageHost::Failure::Kind;

// Long enough for a real browser on a busy machine; reached only when something is broken.
constexpr auto patience = 30s;
const std::string whatsAppAddress = "https://web.whatsapp.com/";

// The kind of failure `call` ended with; nothing when it succeeded.
template <class T>
Task<std::optional<Kind>> failureOf(Task<T> call) {
    try {
        co_await std::move(call);
    } catch (const PageHost::Failure& failure) {
        co_return failure.kind();
    }
    co_return std::nullopt;
}

// A call to a script that never settles, whose browser is killed once the call is on its way.
Task<std::optional<Kind>> callWhileTheBrowserIsKilled(ChromiumPageHost* host) {
    const pid_t browser = host->browserProcess().value();
    auto kill = [browser] { ::kill(browser, SIGKILL); };
    // Runs on the loop's next turn, after the call below has gone out and suspended.
    RunLoop::current().post(kill);
    co_return co_await failureOf(host->callAsyncFunction("await new Promise(() => {});", Json::object(), patience));
}

// The renderer processes of the browser on `profile`.
std::vector<pid_t> renderersOn(const std::filesystem::path& profile) {
    std::vector<pid_t> found;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", failed)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line = ProcFile::text(entry.path() / "cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find("--user-data-dir=" + profile.string()) != std::string::npos &&
            line.find("--type=renderer") != std::string::npos) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

// A call to a script that never settles, whose page's renderers are killed once it is on its way;
// the failure's text.
Task<std::string> callWhileTheRendererIsKilled(ChromiumPageHost* host, std::filesystem::path profile) {
    auto kill = [profile] {
        for (const pid_t renderer : renderersOn(profile)) ::kill(renderer, SIGKILL);
    };
    RunLoop::current().post(kill);
    try {
        co_await host->callAsyncFunction("await new Promise(() => {});", Json::object(), patience);
    } catch (const PageHost::Failure& failure) {
        co_return failure.what();
    }
    co_return "";
}

class ChromiumPageHostTest : public ::testing::Test {
protected:
    template <class T>
    T run(Task<T> task) {
        return runUntilDone(loop, std::move(task));
    }

    RunLoop loop;
    TemporaryFolder profile;
};

TEST_F(ChromiumPageHostTest, AScriptThatNeverSettlesFailsAtOurDeadlineAndThePageStaysUsable) {
    ChromiumPageHost host(profile.path());
    host.serve(whatsAppAddress, {.body = "<title>chats</title>"});
    run(host.navigate(whatsAppAddress, patience));

    EXPECT_EQ(run(failureOf(host.callAsyncFunction("await new Promise(() => {}); return 'settled';", Json::object(),
                                                   300ms))),
              Kind::deadline);
    EXPECT_EQ(run(host.evaluate("document.title", patience)), "chats");
    EXPECT_EQ(run(host.currentAddress(patience)), whatsAppAddress);
}

TEST_F(ChromiumPageHostTest, ABrowserKilledMidCallFailsTheCallAtOnceAndTheNextCallStartsAFreshOne) {
    ChromiumPageHost host(profile.path());
    host.setUserAgent("TarvoTest/1");
    host.addScriptAtDocumentStart("window.started = 'yes';");
    host.serve(whatsAppAddress, {.body = "<title>chats</title>"});
    run(host.navigate(whatsAppAddress, patience));
    const pid_t first = host.browserProcess().value();

    EXPECT_EQ(run(callWhileTheBrowserIsKilled(&host)), Kind::browser);

    EXPECT_EQ(run(host.currentAddress(patience)), std::nullopt);
    run(host.navigate(whatsAppAddress, patience));
    EXPECT_NE(host.browserProcess(), first);
    EXPECT_EQ(run(host.evaluate("navigator.userAgent + ' ' + window.started", patience)), "TarvoTest/1 yes");
}

// A browser killed outright leaves its singleton folder in the temporary folder, and links to it
// in the profile: the close takes them away.
TEST_F(ChromiumPageHostTest, ABrowserKilledLeavesNothingInTheTemporaryFolderOnceClosed) {
    const TemporaryFolder temporary;
    const testing::TemporaryFolderOverride pointed(temporary.path());
    ChromiumPageHost host(profile.path());
    host.serve(whatsAppAddress, {.body = "<title>chats</title>"});
    run(host.navigate(whatsAppAddress, patience));
    ASSERT_FALSE(std::filesystem::is_empty(temporary.path()));
    ::kill(host.browserProcess().value(), SIGKILL);
    host.close();

    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
    EXPECT_FALSE(std::filesystem::is_symlink(profile / "SingletonLock"));
}

// The browser lives on when the page's renderer dies: the call fails at once, not at its
// deadline, the end is told, and the next call finds the page in a new tab, set up as before.
TEST_F(ChromiumPageHostTest, APageWhoseRendererDiesMidCallFailsTheCallAtOnceAndIsOpenedAgain) {
    ChromiumPageHost host(profile.path());
    host.setUserAgent("TarvoTest/1");
    host.addScriptAtDocumentStart("window.started = 'yes';");
    host.serve(whatsAppAddress, {.body = "<title>chats</title>"});
    std::vector<PageHost::PageEnd> ends;
    host.onPageEnd([&](PageHost::PageEnd why) { ends.push_back(why); });
    run(host.navigate(whatsAppAddress, patience));
    const pid_t browser = host.browserProcess().value();
    ASSERT_FALSE(renderersOn(profile.path()).empty());

    // Failed by the crash, not at the call's deadline.
    const std::string failure = run(callWhileTheRendererIsKilled(&host, profile.path()));
    EXPECT_NE(failure.find("the page crashed: "), std::string::npos) << failure;
    EXPECT_EQ(ends, std::vector{PageHost::PageEnd::crashed});

    run(host.navigate(whatsAppAddress, patience));
    EXPECT_EQ(host.browserProcess(), browser);
    EXPECT_EQ(run(host.evaluate("navigator.userAgent + ' ' + window.started + ' ' + document.title", patience)),
              "TarvoTest/1 yes chats");
}

// A page whose renderer dies again soon after it was opened again would be opened again and
// again: the second crash pauses the openings like a browser that cannot start, until the pause
// passes or someone asks for it again.
TEST_F(ChromiumPageHostTest, APageThatCrashesAgainSoonAfterItWasOpenedAgainWaitsOutAPause) {
    testing::CapturedPlainLog log;
    ChromiumPageHost host(profile.path());
    host.serve(whatsAppAddress, {.body = "<title>chats</title>"});
    run(host.navigate(whatsAppAddress, patience));

    EXPECT_NE(run(callWhileTheRendererIsKilled(&host, profile.path())).find("the page crashed: "), std::string::npos);
    run(host.navigate(whatsAppAddress, patience));
    EXPECT_NE(run(callWhileTheRendererIsKilled(&host, profile.path())).find("the page crashed: "), std::string::npos);

    EXPECT_EQ(run(failureOf(host.navigate(whatsAppAddress, patience))), Kind::paused);
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.starts_with("tarvo: the browser could not start — its page crashed again "
                                                        "soon after it was opened again (");
                            }),
              1)
        << ::testing::PrintToString(lines);
    host.startAgainNow();
    run(host.navigate(whatsAppAddress, patience));
    EXPECT_EQ(run(host.evaluate("document.title", patience)), "chats");
}

TEST_F(ChromiumPageHostTest, ACookieSetByThePageOutlivesACleanRestartOnTheSameProfile) {
    {
        ChromiumPageHost first(profile.path());
        first.serve(whatsAppAddress, {.body = "<script>document.cookie = 'session=kept; max-age=86400';</script>"});
        run(first.navigate(whatsAppAddress, patience));
    }
    ChromiumPageHost second(profile.path());
    second.serve(whatsAppAddress, {.body = "<p>back</p>"});
    run(second.navigate(whatsAppAddress, patience));

    EXPECT_EQ(run(second.evaluate("document.cookie", patience)), "session=kept");
}

// The first browser is let go a second after the second one is asked for, long after the second
// has found the profile held; well inside the five seconds a refused start is tried again.
TEST_F(ChromiumPageHostTest, ABrowserRefusedForAProfileStillInUseIsStartedAgainOnceTheProfileIsFree) {
    auto first = std::make_unique<ChromiumPageHost>(profile.path());
    first->serve(whatsAppAddress, {.body = "<title>first</title>"});
    run(first->navigate(whatsAppAddress, patience));
    ChromiumPageHost second(profile.path());
    second.serve(whatsAppAddress, {.body = "<title>second</title>"});
    loop.schedule(1s, [&first] { first.reset(); });

    run(second.navigate(whatsAppAddress, patience));

    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(run(second.evaluate("document.title", patience)), "second");
}

TEST_F(ChromiumPageHostTest, ADocumentStartScriptRunsBeforeThePagesOwnFirstScriptInEveryFrame) {
    ChromiumPageHost host(profile.path());
    host.addScriptAtDocumentStart("window.order = (window.order || []).concat('start');");
    host.serve(whatsAppAddress, {.body = "<script>"
                                         "window.order = (window.order || []).concat('page');"
                                         "window.fromFrame = new Promise(r => onmessage = e => r(e.data));"
                                         "</script><iframe src='https://frame.example/'></iframe>"});
    host.serve("https://frame.example/",
               {.body = "<script>parent.postMessage((window.order || []).concat('frame').join(), '*');</script>"});
    run(host.navigate(whatsAppAddress, patience));

    EXPECT_EQ(run(host.evaluate("window.order.join()", patience)), "start,page");
    Json arguments;
    arguments["ending"] = ".";
    EXPECT_EQ(run(host.callAsyncFunction("return (await window.fromFrame) + ending;", arguments, patience)),
              "start,frame.");
}

TEST_F(ChromiumPageHostTest, ArgumentsOfManyPiecesReachThePageAsTheyWereLeaveNothingBehindAndAnInvalidOneIsRefused) {
    ChromiumPageHost host(profile.path());
    host.serve(whatsAppAddress, {.body = "<title>chats</title>"});
    run(host.navigate(whatsAppAddress, patience));
    // Every byte value of text that needs escaping, between long runs, across several pieces.
    std::string tricky = "\"\\</script>\n\r\t\x01 caf\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x98\x80";
    std::string big;
    for (int round = 0; round < 5; ++round) big += std::string(1000 * 1024, 'A' + round) + tricky;
    Json arguments;
    arguments["big"] = big;
    arguments["small"] = tricky;
    const std::string reads = "const code = (text) => Array.from(new TextEncoder().encode(text)).reduce("
                              "(sum, byte, at) => (sum + byte * (at % 251 + 1)) % 1000000007, 0);"
                              "return `${big.length} ${code(big)} ${small === big.slice(-small.length)}`;";
    std::size_t utf16 = 0;
    std::int64_t sum = 0;
    for (std::size_t at = 0; at < big.size(); ++at) {
        const auto byte = static_cast<unsigned char>(big[at]);
        if ((byte & 0xC0) != 0x80) utf16 += byte >= 0xF0 ? 2 : 1;
        sum = (sum + byte * static_cast<std::int64_t>(at % 251 + 1)) % 1000000007;
    }
    EXPECT_EQ(run(host.callAsyncFunction(reads, arguments, patience)),
              std::to_string(utf16) + " " + std::to_string(sum) + " true");

    Json invalid;
    invalid["big"] = big + "\xff";
    EXPECT_EQ(run(failureOf(host.callAsyncFunction("return 'ran';", invalid, patience))), Kind::script);
    EXPECT_EQ(run(host.evaluate("document.title + ' ' + Object.keys(globalThis).filter((key) => "
                                "key.startsWith('__tarvo')).length", patience)),
              "chats 0");
}

TEST_F(ChromiumPageHostTest, ATrustedReturnReachesTheFocusedTextArea) {
    ChromiumPageHost host(profile.path());
    host.serve(whatsAppAddress, {.body = "<textarea></textarea><script>"
                                         "const area = document.querySelector('textarea');"
                                         "area.focus();"
                                         "window.keys = [];"
                                         "area.addEventListener('keydown', e => keys.push(e.key + ' ' + e.isTrusted));"
                                         "</script>"});
    run(host.navigate(whatsAppAddress, patience));

    run(host.insertText("hello", patience));
    run(host.pressReturn(patience));

    EXPECT_EQ(run(host.evaluate("keys.join()", patience)), "Enter true");
    EXPECT_EQ(run(host.evaluate("area.value", patience)), "hello\n");
}

TEST_F(ChromiumPageHostTest, WhileServingNoAddressThatIsNotServedIsFetched) {
    ChromiumPageHost host(profile.path());
    host.serve(whatsAppAddress, {.body = "<img src='https://elsewhere.example/picture.png'>"});
    run(host.navigate(whatsAppAddress, patience));

    EXPECT_EQ(run(host.evaluate("String(document.images[0].complete && document.images[0].naturalWidth)", patience)),
              "0");
    EXPECT_EQ(run(failureOf(host.navigate("https://elsewhere.example/", patience))), Kind::browser);
}

// The owner of a host destroys it with a load still under way, as the program does when it ends:
// the navigation still holds the browser, which ends only once the loop lets go of that task. Its
// end must then reach neither the host, gone by then, nor the owner.
TEST(ChromiumPageHostEnd, AHostDestroyedWhileItsPageLoadsTellsNobodyOfItsBrowsersEnd) {
    TemporaryFolder profile;
    bool toldOfTheEnd = false;
    {
        RunLoop loop;
        auto host = std::make_unique<ChromiumPageHost>(profile.path());
        host->onPageEnd([&](PageHost::PageEnd) { toldOfTheEnd = true; });
        // The page's own script keeps its load event from ever firing.
        host->serve(whatsAppAddress, {.body = "<script>for (;;) {}</script>"});
        spawn(host->navigate(whatsAppAddress, patience));
        runUntilDone(loop, [](ChromiumPageHost* opening) -> Task<void> {
            while (!opening->browserProcess()) co_await sleepFor(50ms);
            co_await sleepFor(1s);
        }(host.get()));
        host.reset();
    }
    EXPECT_FALSE(toldOfTheEnd);
}

// The task's end on a loop whose clock moves only by hand and never by itself: what it waits
// for comes from the browser's reader thread, not from a timer.
template <class T>
T runWithTheClockStill(RunLoop& loop, Task<T> task) {
    std::optional<T> result;
    auto body = [](Task<T> inner, std::optional<T>* result) -> Task<void> { result->emplace(co_await std::move(inner)); };
    spawn(body(std::move(task), &result));
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    while (!result && std::chrono::steady_clock::now() < giveUp) {
        if (loop.runReady() == 0) std::this_thread::sleep_for(5ms);
    }
    if (!result) throw std::logic_error("the task did not end");
    return std::move(*result);
}

// A browser that cannot start (here it says why and ends at once, as one missing a library does)
// is started again only after a pause that doubles from 5 s to 300 s; the calls in between fail
// at once, the log says the cause once, and being asked to start it again ends the pause. Every
// other start closes its pipe before it says why, so its words are read after its end is heard.
TEST(ChromiumPageHostStart, ABrowserThatEndsBeforeItAnswersIsStartedAgainOnlyAfterAGrowingPause) {
    TemporaryFolder folder;
    testing::LoopWithFakeClock fake;
    testing::CapturedPlainLog log;
    const std::filesystem::path starts = folder / "starts";
    const std::string browser = testing::writeStandIn(
        folder / "chromium", "echo started >> '" + starts.string() +
                                 "'\n[ $(($(wc -l < '" + starts.string() +
                                 "') % 2)) -eq 0 ] && exec 4>&- && sleep 0.2\n"
                                 "echo '[1:1:1213/101010.000:FATAL:zygote.cc(1)] libnss3.so: cannot open shared "
                                 "object file' >&2\nexit 127");
    ChromiumPageHost host((folder / "profile").string(), ChromiumPageHost::Launch{.browser = browser, .name = "the test's browser"});
    auto startCount = [&] {
        std::ifstream in(starts);
        return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    };
    auto call = [&] { return runWithTheClockStill(fake.loop, failureOf(host.evaluate("1", patience))); };

    EXPECT_EQ(call(), Kind::paused);
    EXPECT_EQ(startCount(), 1);
    for (const auto pause : {5s, 10s, 20s, 40s, 80s, 160s, 300s, 300s}) {
        SCOPED_TRACE(pause.count());
        fake.clock->advance(pause - 1s);
        EXPECT_EQ(call(), Kind::paused);
        EXPECT_EQ(call(), Kind::paused);
        const int before = startCount();
        fake.clock->advance(1s);
        EXPECT_EQ(call(), Kind::paused);
        EXPECT_EQ(startCount(), before + 1);
    }
    const std::string said = "tarvo: the test's browser could not start — it ended before it answered: it exited with "
                             "status 127, saying \"libnss3.so: cannot open shared object file\". It is started again "
                             "in 5 s, and while it keeps failing after ever longer pauses, up to 300 s";
    std::vector<std::string> couldNotStart;
    for (const std::string& line : log.lines()) {
        if (line.find("could not start") != std::string::npos) couldNotStart.push_back(line);
    }
    EXPECT_EQ(couldNotStart, std::vector<std::string>{said}) << "ten starts of one cause";

    const int before = startCount();
    host.startAgainNow();
    EXPECT_EQ(call(), Kind::paused);
    EXPECT_EQ(startCount(), before + 1);
}

} // namespace
} // namespace tarvo
