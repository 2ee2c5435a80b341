#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "Platform/FileWatching/InotifyFileWatching.h"
#include "Support/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

// Counts the calls of one watch, and lets the test wait for the next.
class Calls {
public:
    std::function<void()> counter() {
        return [this] {
            const std::lock_guard lock(mutex_);
            ++count_;
            changed_.notify_all();
        };
    }
    int count() {
        const std::lock_guard lock(mutex_);
        return count_;
    }
    // Waits for a call past `seen`; the test's time-out bounds the wait.
    void waitPast(int seen) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ > seen; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

} // namespace

// Each change of the file is heard, through its folder, whether it is written, removed, or made
// again; a file of the same folder under another name is not the watched one's change.
TEST(InotifyFileWatching, EveryChangeOfTheWatchedFileAndNoOtherIsHeardUntilTheWatchGoes) {
    const tarvo::testing::TemporaryFolder folder;
    const fs::path file = folder / "chat.db-wal";
    tarvo::InotifyFileWatching watching;
    Calls calls;
    Calls others;
    auto watch = watching.watch(file, calls.counter());
    ASSERT_NE(watch, nullptr);
    const auto otherWatch = watching.watch(folder / "other", others.counter());

    const auto step = [&](const char* what, const std::function<void()>& change) {
        SCOPED_TRACE(what);
        const int seen = calls.count();
        change();
        calls.waitPast(seen);
    };
    step("made", [&] { std::ofstream(file) << "header"; });
    step("written", [&] { std::ofstream(file, std::ios::app) << "frame"; });
    step("removed", [&] { fs::remove(file); });
    step("made again", [&] { std::ofstream(file) << "header"; });
    // Another file of the folder calls only its own watch.
    EXPECT_EQ(others.count(), 0);
    std::ofstream(folder / "other") << "x";
    others.waitPast(0);

    watch.reset();
    const int othersBefore = others.count();
    const int last = calls.count();
    std::ofstream(file, std::ios::app) << "frame";
    std::ofstream(folder / "other", std::ios::app) << "y";
    others.waitPast(othersBefore);
    EXPECT_EQ(calls.count(), last);
}

// A callback may drop its own watch: the follower of a log may go away on the watcher's thread.
TEST(InotifyFileWatching, ACallbackMayDropItsOwnWatch) {
    const tarvo::testing::TemporaryFolder folder;
    const fs::path file = folder / "chat.db-wal";
    tarvo::InotifyFileWatching watching;
    std::mutex mutex;
    std::condition_variable dropped;
    std::unique_ptr<tarvo::FileWatching::Watch> watch;
    bool gone = false;
    {
        const std::lock_guard lock(mutex);
        watch = watching.watch(file, [&] {
            const std::lock_guard held(mutex);
            watch.reset();
            gone = true;
            dropped.notify_all();
        });
    }
    std::ofstream(file) << "header";
    std::unique_lock lock(mutex);
    dropped.wait(lock, [&] { return gone; });
    EXPECT_EQ(watch, nullptr);
}
