// gtest comes before Xlib, whose macros None and Bool would break it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <string>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/X11/X11Display.h"
#include "Platform/X11/X11DesktopReadings.h"
#include "Platform/X11/X11DisplayPower.h"
#include "Platform/X11/X11EventConnection.h"
#include "Platform/X11/X11EventThread.h"
#include "Platform/X11/XTestInput.h"
#include "Support/DesktopSessionTest.h"
#include "Support/DesktopSessionWait.h"
#include "TarvoBase/FileDescriptor.h"
#include "TarvoBase/RunLoop.h"

namespace tarvo {
namespace {

using testing::DesktopSessionTest;
using testing::waitOnLoop;

class X11DisplayTests : public DesktopSessionTest {};

// A window manager would come between a window and its mapping; these tests are of the thread.
class X11EventThreadTests : public DesktopSessionTest {
protected:
    testing::DesktopSession::Options desktopOptions() const override { return {.windowManager = false}; }
};

// A display whose server is gone at the first request after the connection's setup, as one
// that ends while a connection is made: the setup is passed on to the test's own server.
class GoneAtTheFirstRequest {
public:
    explicit GoneAtTheFirstRequest(const std::string& upstream) {
        for (int number = 900; number < 1000 && !listening_.isOpen(); ++number) {
            FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            const auto [address, length] = abstractAddress(":" + std::to_string(number));
            if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) continue;
            if (::listen(socket.get(), 1) != 0) continue;
            listening_ = std::move(socket);
            display_ = ":" + std::to_string(number);
        }
        serving_ = std::thread([this, upstream] { serve(upstream); });
    }
    ~GoneAtTheFirstRequest() { serving_.join(); }

    const std::string& display() const { return display_; }

private:
    static std::pair<sockaddr_un, socklen_t> abstractAddress(const std::string& display) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = "/tmp/.X11-unix/X" + display.substr(1);
        std::copy(name.begin(), name.end(), address.sun_path + 1);
        return {address, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())};
    }

    static bool readable(int fd) {
        pollfd wait{fd, POLLIN, 0};
        return ::poll(&wait, 1, 10000) == 1;
    }

    // Exactly `size` bytes from one side to the other.
    static bool pass(int from, int to, std::size_t size, std::vector<char>& bytes) {
        bytes.resize(size);
        std::size_t got = 0;
        while (got < size) {
            if (!readable(from)) return false;
            const ssize_t read = ::read(from, bytes.data() + got, size - got);
            if (read <= 0) return false;
            got += static_cast<std::size_t>(read);
        }
        return ::write(to, bytes.data(), size) == static_cast<ssize_t>(size);
    }

    static std::size_t padded(std::size_t size) { return (size + 3) / 4 * 4; }

    void serve(const std::string& upstream) {
        if (!listening_.isOpen() || !readable(listening_.get())) return;
        const FileDescriptor client(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        const FileDescriptor server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const auto [address, length] = abstractAddress(upstream);
        if (::connect(server.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return;
        // The setup request (little-endian, as the client's machine), then the server's reply.
        std::vector<char> header;
        if (!pass(client.get(), server.get(), 12, header)) return;
        const auto word = [&](std::size_t at) {
            return static_cast<std::size_t>(static_cast<unsigned char>(header[at])) |
                   static_cast<std::size_t>(static_cast<unsigned char>(header[at + 1])) << 8;
        };
        std::vector<char> rest;
        if (!pass(client.get(), server.get(), padded(word(6)) + padded(word(8)), rest)) return;
        if (!pass(server.get(), client.get(), 8, header)) return;
        if (!pass(server.get(), client.get(), 4 * word(6), rest)) return;
        readable(client.get());
    }

    FileDescriptor listening_;
    std::string display_;
    std::thread serving_;
};

TEST(X11DisplayWithoutServer, OpensNothingWhereNoDisplayIsNamedOrNoneAnswers) {
    EXPECT_EQ(X11Display::open(":999"), nullptr);
}

TEST_F(X11DisplayTests, AnErrorIsRecordedAgainstTheRequestThatCausedItAndEndsNothing) {
    const auto holder = X11Display::open();
    const auto other = X11Display::open();
    ASSERT_TRUE(holder && other);
    const auto grab = [](Display* display) {
        XGrabKey(display, XKeysymToKeycode(display, XK_period), ControlMask | Mod1Mask | Mod4Mask,
                 DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    };
    EXPECT_TRUE(holder->checked(grab).empty());

    const auto refused = other->checked(grab);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].errorCode, BadAccess);
    EXPECT_EQ(refused[0].requestCode, 33); // X_GrabKey

    // An error nobody waited for stays in the record, apart from the next check's own.
    XMapWindow(other->get(), 0x7fffff);
    EXPECT_TRUE(other->checked([](Display*) {}).empty());
    const auto left = other->takeErrors();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].errorCode, BadWindow);
    EXPECT_EQ(left[0].resource, 0x7fffffu);
    EXPECT_TRUE(other->takeErrors().empty());
    EXPECT_TRUE(holder->takeErrors().empty());
}

TEST_F(X11EventThreadTests, HandsAWindowsEventsToItsWatchersOnTheLoop) {
    RunLoop loop;
    X11EventThread events(X11Display::open(), loop);
    Display* display = events.display().get();
    const Window window = XCreateSimpleWindow(display, events.display().root(), 0, 0, 50, 50, 0, 0, 0);
    XSelectInput(display, window, StructureNotifyMask);

    std::vector<int> seen;
    const std::thread::id loopThread = std::this_thread::get_id();
    bool onLoopThread = true;
    auto watch = events.watch(window, [&](const XEvent& event) {
        seen.push_back(event.type);
        onLoopThread = onLoopThread && std::this_thread::get_id() == loopThread;
    });
    std::vector<int> others;
    auto otherWatch = events.watch(events.display().root(), [&](const XEvent& event) { others.push_back(event.type); });
    XMapWindow(display, window);
    XFlush(display);
    const auto mapped = [&] { return std::find(seen.begin(), seen.end(), MapNotify) != seen.end(); };
    ASSERT_TRUE(waitOnLoop(loop, mapped)) << ::testing::PrintToString(seen);
    EXPECT_TRUE(onLoopThread);
    EXPECT_TRUE(others.empty());

    watch.reset();
    seen.clear();
    XUnmapWindow(display, window);
    XFlush(display);
    waitOnLoop(loop, [] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(seen.empty());
}

TEST_F(X11DisplayTests, AServerGoneWhileTheConnectionIsMadeOpensNothingAndEndsNothing) {
    {
        GoneAtTheFirstRequest gone(desktop().display());
        ASSERT_FALSE(gone.display().empty()) << "no display number from :900 to :999 was free";
        // In a process of its own, which Xlib would end with 1, ended without the leak check: a
        // child forked beside the stand-in server's thread may find the allocator's lock held for
        // good. That the half-made connection is not reported, the sanitized companion's start-up
        // on a server that goes shows.
        const pid_t child = ::fork();
        if (child == 0) ::_exit(X11Display::open(gone.display()) == nullptr ? 0 : 2);
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    const auto after = X11Display::open(desktop().display());
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(after->checked([](Display* display) { XNoOp(display); }).empty());
}

TEST_F(X11DisplayTests, ALostServerEndsOnlyTheXSide) {
    RunLoop loop;
    X11EventThread events(X11Display::open(), loop);
    int lost = 0;
    auto watch = events.watch(events.display().root(), [](const XEvent&) {}, [&] { ++lost; });

    desktop().stopXServer();
    ASSERT_TRUE(waitOnLoop(loop, [&] { return lost > 0; }));
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(events.lost());
    EXPECT_TRUE(events.display().lost());
    EXPECT_TRUE(events.display().checked([](Display* display) { XNoOp(display); }).empty());
    EXPECT_EQ(events.display().atom("WM_NAME"), static_cast<Atom>(None));
}

// A toolkit that goes on making windows after the loss, before it hears of it, keeps them by
// their names: each is named apart from the others and from those made before.
TEST_F(X11DisplayTests, WindowsMadeOnALostConnectionAreEachNamedApart) {
    const auto display = X11Display::open(desktop().display());
    ASSERT_NE(display, nullptr);
    Display* x = display->get();
    std::vector<Window> made;
    const auto make = [&] { made.push_back(XCreateSimpleWindow(x, display->root(), 0, 0, 10, 10, 0, 0, 0)); };
    make();
    make();
    XSync(x, False);

    desktop().stopXServer();
    XSync(x, False);
    ASSERT_TRUE(display->lost());
    for (int window = 0; window < 5; ++window) make();
    XSync(x, False);
    EXPECT_EQ(std::set<Window>(made.begin(), made.end()).size(), made.size()) << ::testing::PrintToString(made);
    EXPECT_EQ(std::ranges::count(made, static_cast<Window>(None)), 0);
}

// Many threads making calls on one connection, on and on, and the server ends under them: each
// thread goes on making the calls a thread that has not yet heard of the loss would (requests
// that fill Xlib's buffer, round trips, flushes, event reads) long after it has, and the
// connection then closes. In a process of its own, whose end by a signal is the failure; it says
// through a pipe when every thread has had an answer from the server.
TEST_F(X11DisplayTests, CallsFromManyThreadsOnALostConnectionEndNothing) {
    constexpr int threads = 4;
    constexpr int callsAfterTheLoss = 3000;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        const auto display = X11Display::open(desktop().display());
        if (!display) ::_exit(2);
        std::atomic<int> answered = 0;
        std::atomic<bool> allLost = true;
        const auto flood = [&] {
            const std::vector<unsigned char> text(1000, 'x');
            Display* x = display->get();
            const Atom name = XInternAtom(x, "TARVO_FLOOD", False);
            if (++answered == threads) [[maybe_unused]] auto said = ::write(ready[1], "r", 1);
            int after = 0;
            for (long call = 0; after < callsAfterTheLoss && call < 2000000; ++call) {
                if (display->lost()) ++after;
                XChangeProperty(x, display->root(), name, XA_STRING, 8, PropModeReplace, text.data(),
                                static_cast<int>(text.size()));
                XNoOp(x);
                Atom type = None;
                int format = 0;
                unsigned long count = 0;
                unsigned long left = 0;
                unsigned char* value = nullptr;
                XGetWindowProperty(x, display->root(), name, 0, 4, False, AnyPropertyType, &type, &format, &count,
                                   &left, &value);
                if (value) XFree(value);
                if (call % 5 == 0) XFlush(x);
                if (call % 7 == 0) XPending(x);
                if (call % 11 == 0) XSync(x, False);
            }
            if (after < callsAfterTheLoss) allLost = false;
        };
        std::vector<std::thread> running;
        for (int index = 0; index < threads; ++index) running.emplace_back(flood);
        for (auto& thread : running) thread.join();
        const bool lost = display->lost();
        ::_exit(allLost && lost ? 0 : 3);
    }
    ASSERT_GT(child, 0);
    ::close(ready[1]);
    char said = 0;
    pollfd wait{ready[0], POLLIN, 0};
    const bool answered = ::poll(&wait, 1, 30000) == 1 && ::read(ready[0], &said, 1) == 1;
    ::close(ready[0]);
    if (answered) desktop().stopXServer();
    int status = 0;
    for (int waited = 0; waited < 600 && ::waitpid(child, &status, WNOHANG) == 0; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the calls on the lost connection did not end within 60 s";
    }
    ASSERT_TRUE(answered) << "the threads had no answer from the server, status " << status;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                : "status " + std::to_string(WEXITSTATUS(status)));
}

// The companion's own connection, and the readings' and the input's, each on a server that goes
// and a new one on the same display: nothing while it is gone, a live connection once it is back,
// and those who follow the companion's hear of both.
TEST_F(X11DisplayTests, ConnectionsAreMadeAgainOnAServerThatComesBackOnTheSameDisplay) {
    RunLoop loop;
    X11EventConnection events(desktop().display(), loop, std::make_shared<X11EventThread>(X11Display::open(), loop));
    int changes = 0;
    events.whenChanged([&] { ++changes; });
    const auto first = events.current();
    ASSERT_TRUE(first);
    X11DesktopReadings readings(desktop().display());
    XTestInput input(X11Display::open(), desktop().display());
    ASSERT_EQ(readings.postEventAllowed(), true);

    desktop().stopXServer();
    ASSERT_TRUE(waitOnLoop(loop, [&] { return changes == 1; }));
    EXPECT_EQ(events.current(), nullptr);
    EXPECT_EQ(readings.postEventAllowed(), std::nullopt);
    EXPECT_EQ(readings.displays(), std::nullopt);
    EXPECT_FALSE(input.keysReach(::getpid()));
    EXPECT_TRUE(input.displayGone());
    input.reconnect();
    EXPECT_TRUE(input.displayGone());

    ASSERT_TRUE(desktop().startXServerAgain());
    // Looked for on the loop's own time: heard of without anyone asking.
    ASSERT_TRUE(waitOnLoop(loop, [&] { return changes == 2; }, std::chrono::seconds(10)));
    const auto back = events.current();
    ASSERT_TRUE(back);
    EXPECT_NE(back, first);
    EXPECT_FALSE(back->display().lost());
    EXPECT_TRUE(back->display().checked([](Display* display) { XNoOp(display); }).empty());
    EXPECT_EQ(readings.postEventAllowed(), true);
    ASSERT_TRUE(readings.displays());
    EXPECT_EQ(readings.displays()->count, 1);
    input.reconnect();
    EXPECT_FALSE(input.displayGone());
    EXPECT_TRUE(input.available());
}

// Xvfb has no DPMS, so whether its displays sleep is unknown; the screen saver is there.
TEST_F(X11DisplayTests, DisplayPowerAsksTheServerAndNothingOnceItIsGone) {
    EXPECT_EQ(X11DisplayPower::asleep(desktop().display()), std::nullopt);
    EXPECT_TRUE(X11DisplayPower::declareActivity(desktop().display()));
    EXPECT_FALSE(X11DisplayPower::declareActivity(""));

    desktop().stopXServer();
    EXPECT_EQ(X11DisplayPower::asleep(desktop().display()), std::nullopt);
    EXPECT_FALSE(X11DisplayPower::declareActivity(desktop().display()));
}

} // namespace
} // namespace tarvo
