/*
 * Tests SafariStatus and SafariSwitch, which decide from a handler path and an asynchronous
 * browser query whether the extension setup is hidden, offered or on. The handler has to exist and
 * be executable; otherwise setup stays hidden and the browser is never queried. With a handler,
 * setup starts at offer and turns on once a query answers true, and queries run on the fake-clock
 * loop. The fixture counts queries, writes an executable handler script, and settles work done on
 * worker threads by polling the loop. The Chromium-browser variant finds a profile under a config
 * folder and reads its preference files for the extension's state.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <sys/stat.h>

#include "Support/CapturedTarvoLog.h"
#include "Support/LoopWithFakeClock.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/BundleInfo.h"
#include "TarvoBase/Json.h"
#include "TarvoBase/OneShotResult.h"
#include "TarvoCompanion/Extension/SafariMenuItem.h"
#include "TarvoCompanion/Extension/SafariStatus.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

class SafariStatusTest : public ::testing::Test, public LoopWithFakeClock {
protected:
    // A browser that counts its asks and answers what the test says.
    SafariSwitch::AskBrowser browser(std::optional<bool> answer) {
        // The answer is copied into the coroutine. Each call adds one to `asks`, and nullopt
        // stands for a browser that gives no answer.
        return [this, answer]() -> Task<std::optional<bool>> {
            ++asks;
            co_return answer;
        };
    }

    // Owner read, write and execute make the script count as a carried handler. Repeated calls
    // rewrite the same file.
    fs::path handler() {
        const fs::path path = folder / "tarvo-safari";
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    // Runs what the loop has, the workers' answers included, until `done` or a moment has passed.
    void settle(const std::function<bool()>& done) {
        // Worker results come from other threads and are not moved along by the fake clock, so
        // this polls for real time: at most 250 turns of 2 ms, about half a second.
        for (int turn = 0; turn < 250 && !done(); ++turn) {
            loop.runReady();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    TemporaryFolder folder;
    int asks = 0;
};

TEST_F(SafariStatusTest, WithoutTheHandlerItIsHiddenOnEveryActivationAndTheBrowserIsNeverAsked) {
    // Both a switch with no path and one naming a file that does not exist must stay hidden.
    for (const auto& named : {std::optional<fs::path>(), std::optional<fs::path>(folder / "missing")}) {
        const auto status = SafariStatus::make(SafariSwitch(named, browser(true)));
        EXPECT_EQ(status->setup(), SafariSetup::hidden);
        loop.runReady();
        // Activating twice must not start a query while the handler is absent, which keeps `asks`
        // at 0.
        status->activated();
        status->activated();
        loop.runReady();
        EXPECT_EQ(status->setup(), SafariSetup::hidden);
    }
    std::ofstream(folder / "not-executable") << "data";
    fs::permissions(folder / "not-executable", fs::perms::owner_read | fs::perms::owner_write);
    // A file without execute permission is not treated as embedded, so a null browser is never
    // reached.
    EXPECT_FALSE(SafariSwitch(folder / "not-executable", nullptr).isEmbedded());
    EXPECT_EQ(asks, 0);
}

TEST_F(SafariStatusTest, ACarriedHandlerIsOfferedUntilTheBrowserSaysItIsOn) {
    // With a null browser, no query can answer, so setup stays at offer.
    const auto silent = SafariStatus::make(SafariSwitch(handler(), nullptr));
    EXPECT_EQ(silent->setup(), SafariSetup::offer);
    loop.runReady();
    EXPECT_EQ(silent->setup(), SafariSetup::offer) << "no browser here answers";

    const auto status = SafariStatus::make(SafariSwitch(handler(), browser(true)));
    EXPECT_EQ(status->setup(), SafariSetup::offer) << "before the browser answered";
    loop.runReady();
    EXPECT_EQ(status->setup(), SafariSetup::on);
    status->activated();
    loop.runReady();
    // Two queries in total: one started when the status was made and one from the activation.
    EXPECT_EQ(asks, 2);
}

TEST_F(SafariStatusTest, TheLastRefreshToFinishWins) {
    const auto slow = std::make_shared<OneShotResult<std::optional<bool>>>();
    int call = 0;
    const auto status = SafariStatus::make(SafariSwitch(handler(), [&call, slow]() -> Task<std::optional<bool>> {
        // Only the first call waits on `slow`; every later call answers false at once.
        if (call++ == 0) co_return co_await *slow;
        co_return false;
    }));
    loop.runReady();
    status->refresh();
    loop.runReady();
    // The refresh finished first with false, so setup reads offer while the first query is still
    // pending.
    EXPECT_EQ(status->setup(), SafariSetup::offer);
    slow->succeed(true);
    loop.runReady();
    // Whichever query completes last decides, even if it was started first.
    EXPECT_EQ(status->setup(), SafariSetup::on) << "the first refresh ended last";
}

TEST_F(SafariStatusTest, TheMenuItemAndTheSettingsLine) {
    // Hidden contributes no items. Otherwise there is a divider followed by the button, whose
    // title depends on the state.
    EXPECT_TRUE(SafariMenuItem::items(SafariSetup::hidden).empty());
    EXPECT_EQ(SafariMenuItem::items(SafariSetup::on),
              (std::vector<MenuItem>{MenuItem::divider(), MenuItem::button("safari", "Tarvo is on in Safari")}));
    EXPECT_EQ(SafariMenuItem::items(SafariSetup::offer).at(1).title, "Turn on Tarvo in Safari");

    const CapturedTarvoLog log;
    // With no browser to show settings in, showInSafari writes one log entry under the "safari"
    // category instead.
    SafariSwitch(handler(), nullptr).showInSafari();
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "safari");
    EXPECT_EQ(entries[0].text(), "this computer has no Safari to show the extension's settings in");
}

TEST_F(SafariStatusTest, OnLinuxItSpeaksOfTheChromiumBrowserUsedHereAndReadsItsPreferences) {
    const fs::path config = folder / "config";
    // The bundle info names the handler, and the manifest beside it lists the extension id whose
    // entry is looked up in the preferences below.
    std::ofstream(folder / "bundle-info.json")
        << Json{{std::string(BundleInfo::safariHandlerKey), handler().string()}}.dump();
    const BundleInfo bundle = BundleInfo::read(folder / "bundle-info.json");
    std::ofstream(folder / "com.tarvo.companion.safari.json")
        << R"({"name": "com.tarvo.companion.safari", "allowed_origins": ["chrome-extension://abcdefgh/"]})";

    const auto nowhere = SafariStatus::make(SafariSwitch::inChromiumBrowser(bundle, config, nullptr));
    settle([] { return false; });
    // Without any profile folder under the config folder, setup stays hidden even though the
    // handler exists.
    EXPECT_EQ(nowhere->setup(), SafariSetup::hidden) << "no browser of the family was ever used here";

    // Creating this profile folder is enough for the browser to be found; it also supplies the
    // name used in the item title.
    const fs::path profile = config / "BraveSoftware" / "Brave-Browser" / "Default";
    fs::create_directories(profile);
    const auto offered = SafariStatus::make(SafariSwitch::inChromiumBrowser(bundle, config, nullptr));
    settle([] { return false; });
    EXPECT_EQ(offered->setup(), SafariSetup::offer);
    EXPECT_EQ(offered->safariSwitch().browserName(), "Brave");
    EXPECT_EQ(SafariMenuItem::items(offered->setup(), "Brave").at(1).title, "Turn on Tarvo in Brave");

    struct Case {
        std::string file;
        std::string settings;
        SafariSetup expected;
    };
    // In "Preferences", a state of 1 means on and 0 means offer. In "Secure Preferences", an empty
    // disable_reasons list means on and a non-empty one means offer. An id with no entry leaves
    // setup at offer.
    const Case cases[] = {
        {"Preferences", R"({"abcdefgh": {"state": 1}})", SafariSetup::on},
        {"Preferences", R"({"abcdefgh": {"state": 0}})", SafariSetup::offer},
        {"Secure Preferences", R"({"abcdefgh": {"disable_reasons": []}})", SafariSetup::on},
        {"Secure Preferences", R"({"abcdefgh": {"disable_reasons": [1]}})", SafariSetup::offer},
        {"Secure Preferences", R"({"someone-else": {}})", SafariSetup::offer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.settings);
        // Both files are cleared first so that only the case's file is there to be read.
        fs::remove(profile / "Preferences");
        fs::remove(profile / "Secure Preferences");
        std::ofstream(profile / c.file) << R"({"extensions": {"settings": )" << c.settings << "}}";
        const auto status = SafariStatus::make(SafariSwitch::inChromiumBrowser(bundle, config, nullptr));
        // The preferences are read on a worker.
        settle([&] { return status->setup() == c.expected; });
        EXPECT_EQ(status->setup(), c.expected);
    }

    // What stands in the place of one file holds no worker and fills no memory: the other is read.
    const std::function<void(const fs::path&)> planted[] = {
        [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
        [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
        [](const fs::path& file) { fs::create_directories(file / "inside"); },
        [](const fs::path& file) {
            std::ofstream{file};
            // Grows the file to 100 << 20 bytes, that is 100 MiB, without writing any data.
            fs::resize_file(file, 100 << 20);
        },
    };
    // In each round, "Preferences" says on and the planted object takes the other file's place, so
    // reaching on shows the planted object was skipped. remove_all is needed because one plant is
    // a directory.
    for (const auto& plant : planted) {
        fs::remove_all(profile / "Preferences");
        fs::remove_all(profile / "Secure Preferences");
        std::ofstream(profile / "Preferences") << R"({"extensions": {"settings": {"abcdefgh": {"state": 1}}}})";
        plant(profile / "Secure Preferences");
        const auto status = SafariStatus::make(SafariSwitch::inChromiumBrowser(bundle, config, nullptr));
        settle([&] { return status->setup() == SafariSetup::on; });
        EXPECT_EQ(status->setup(), SafariSetup::on);
    }
}

} // namespace
} // namespace tarvo::testing
