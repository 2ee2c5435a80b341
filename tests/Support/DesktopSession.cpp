#include "Support/DesktopSession.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include "Platform/Process/SearchPath.h"
#include "Platform/X11/X11Property.h"
#include "Support/TestBusConfiguration.h"
#include "TarvoBase/FileDescriptor.h"

namespace tarvo::testing {
namespace {

constexpr auto startLimit = std::chrono::seconds(15);
// The tests' servers take their numbers from here up. A server started with -displayfd alone (as
// a desktop's own may be) takes the lowest number whose sockets are free and reads no lock file,
// so only a number it never comes to can be held for a test while its server is stopped.
constexpr int firstOwnNumber = 100;
constexpr int ownNumbers = 800;
constexpr int numbersTried = 40;
// util-linux's, on every Debian system.
constexpr const char* tiedLauncher = "/usr/bin/setpriv";

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Sets the variable to `value`, or unsets it for none.
void assign(const char* name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

std::optional<std::string> program(std::string_view name) {
    const char* path = std::getenv("PATH");
    return SearchPath::find(path ? path : "/usr/bin:/bin", name);
}

// The first line a child writes on `fd` (without its newline), within the start limit.
std::optional<std::string> firstLine(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return std::nullopt;
        line.append(buffer, static_cast<std::size_t>(got));
        if (const auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end);
    }
}

// A test's claim on a display number, held by an open lock on a file of the number's: it lasts as
// long as the desktop, however the process ends. Xvfb's own lock file keeps other servers off the
// number only while a server runs: between a stopped server's end and the hold of its lock file,
// and between the hold's end and the new server's lock, another test's server could take it.
// Nothing when another test's desktop has claimed the number. The file stays: were it taken away,
// two tests could each hold a lock, on two files of the one name.
FileDescriptor claimNumber(const std::string& display) {
    const std::string path = "/tmp/.tarvo-X" + display.substr(1) + "-claim";
    FileDescriptor claim(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (claim.isOpen() && ::flock(claim.get(), LOCK_EX | LOCK_NB) != 0) claim.reset();
    return claim;
}

// A pipe whose read end stays with us; the write end is handed to a child and closed here.
struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
    Pipe() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
        read.reset(ends[0]);
        write.reset(ends[1]);
    }
};

// openbox sets _NET_SUPPORTING_WM_CHECK on the root once it manages the screen.
bool windowManagerRuns(X11Display& connection) {
    const auto check = X11Property::read(connection, connection.root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return check.items<Window>().size() == 1;
}

// Started so that it is sent SIGTERM when the test process ends, also when it is killed: a
// test stopped from outside leaves no X server, window manager or bus behind.
ChildProcess spawnTiedToTest(const std::string& executable, std::vector<std::string> arguments,
                             ChildProcess::Streams streams) {
    arguments.insert(arguments.begin(), {"--pdeathsig", "TERM", "--", executable});
    return ChildProcess::spawn(tiedLauncher, arguments, std::move(streams), true);
}

bool windowManagerKeeps(X11Display& connection, Window window) {
    const auto windows = X11Property::read(connection, connection.root(), "_NET_CLIENT_LIST", XA_WINDOW).items<Window>();
    return std::ranges::find(windows, window) != windows.end();
}

// openbox names itself on the root before it has finished starting, and drops a window mapped
// in between: it never manages it. A probe window is asked to map until openbox lists it among
// its clients, and is gone from the list again before the test's own windows come.
bool windowManagerManagesWindows(X11Display& connection, std::chrono::steady_clock::time_point deadline) {
    Display* display = connection.get();
    const Window probe = XCreateSimpleWindow(display, connection.root(), 0, 0, 10, 10, 0, 0, 0);
    bool managed = false;
    while (!managed && std::chrono::steady_clock::now() < deadline) {
        // A window the window manager has taken in is mapped already: asking again changes nothing.
        XMapWindow(display, probe);
        XSync(display, False);
        for (int check = 0; check < 10 && !(managed = windowManagerKeeps(connection, probe)); ++check) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    while (managed && windowManagerKeeps(connection, probe)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return managed;
}

// Asks the child to end, so that Xvfb removes its socket and lock file; kills it only when it
// does not within a few seconds.
void end(std::optional<ChildProcess>& child) {
    if (!child) return;
    child->signal(SIGTERM);
    if (!child->endsWithin(std::chrono::seconds(5))) child->signal(SIGKILL);
    child->reap();
    child.reset();
}

// The accessibility bus, which the session bus started, ends after it on its own and takes its
// socket away as it goes, maybe while the folder is being emptied, which then fails: it is emptied
// again until it is gone, for a few seconds at most.
void removeOnceLeft(const std::filesystem::path& folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::error_code failed;
    while (std::filesystem::remove_all(folder, failed) == static_cast<std::uintmax_t>(-1) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

std::optional<std::filesystem::path> DesktopSession::usersCacheFolder() {
    if (const auto named = variable("XDG_CACHE_HOME"); named && !named->empty()) return std::filesystem::path(*named);
    const auto home = variable("HOME");
    if (!home || home->empty()) return std::nullopt;
    return std::filesystem::path(*home) / ".cache";
}

bool DesktopSession::mustRun() {
    const auto ci = variable("CI");
    return ci && *ci == "true";
}

std::unique_ptr<DesktopSession> DesktopSession::start(const Options& options, std::string& why,
                                                      const std::vector<std::string>& serverArguments) {
    const auto xvfb = program("Xvfb");
    const auto openbox = program("openbox");
    const auto dbusDaemon = program("dbus-daemon");
    if (!xvfb) {
        why = "Xvfb is not installed (Debian package xvfb)";
        return nullptr;
    }
    if (options.windowManager && !openbox) {
        why = "openbox is not installed (Debian package openbox)";
        return nullptr;
    }
    if (options.sessionBus && !dbusDaemon) {
        why = "dbus-daemon is not installed (Debian package dbus-daemon)";
        return nullptr;
    }

    std::unique_ptr<DesktopSession> session(new DesktopSession());
    // Named before its first program starts, so that each of them, and whatever the session bus
    // starts, keeps its sockets and files in the desktop's folders and nowhere the computer's other
    // desktops and tests look.
    const auto runtime = session->runtimeFolder();
    const auto cache = session->cacheFolder();
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::filesystem::create_directory(cache);
    session->name("XDG_RUNTIME_DIR", runtime.string());
    session->name("XDG_CACHE_HOME", cache.string());

    session->screen_ = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    session->serverArguments_ = serverArguments;
    const int first = static_cast<int>(::getpid() % ownNumbers);
    for (int tried = 0; tried < numbersTried && !session->xServer_; ++tried) {
        const std::string display = ":" + std::to_string(firstOwnNumber + (first + tried) % ownNumbers);
        FileDescriptor claim = claimNumber(display);
        if (!claim.isOpen()) continue;
        // An explicit number and -displayfd: the server says the number once it takes connections,
        // and ends without a word when the number is another's.
        Pipe ready;
        std::optional<ChildProcess> server(spawnTiedToTest(
            *xvfb, session->xvfbArguments(display, {"-displayfd", "3"}),
            {.input = -1, .output = -1, .error = -1, .extra = {ready.write.get()}}));
        ready.write.reset();
        if (firstLine(ready.read.get()) == display.substr(1)) {
            session->xServer_.emplace(std::move(*server));
            session->display_ = display;
            session->numberClaim_ = std::move(claim);
        } else {
            end(server);
        }
    }
    if (!session->xServer_) {
        why = "Xvfb took none of " + std::to_string(numbersTried) + " display numbers from :" +
              std::to_string(firstOwnNumber + first);
        return nullptr;
    }
    session->name("DISPLAY", session->display_);
    session->connection_ = X11Display::open(session->display_);
    if (!session->connection_) {
        why = "display " + session->display_ + " of Xvfb does not open";
        return nullptr;
    }

    if (options.sessionBus) {
        Pipe address;
        // The accessibility bus, and the settings daemon of the panel that the tray's test runs,
        // are started on demand, as on a desktop; nothing else of the computer's is.
        const auto configuration =
            writeTestBusConfiguration(session->folder_.path(), {"org.a11y.Bus", "org.xfce.Xfconf"});
        session->bus_.emplace(spawnTiedToTest(
            *dbusDaemon, {"--config-file=" + configuration.string(), "--nofork", "--print-address=3"},
            {.extra = {address.write.get()}}));
        address.write.reset();
        const auto line = firstLine(address.read.get());
        if (!line) {
            why = "dbus-daemon did not say where its session bus is";
            return nullptr;
        }
        session->name("DBUS_SESSION_BUS_ADDRESS", *line);
    } else {
        session->name("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    }

    if (options.windowManager) {
        if (auto failed = session->startWindowManager(*openbox)) {
            why = std::move(*failed);
            return nullptr;
        }
    }
    return session;
}

std::optional<std::string> DesktopSession::startWindowManager(const std::string& openbox) {
    windowManager_.emplace(spawnTiedToTest(openbox, {"--sm-disable"}, {}));
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    while (!windowManagerRuns(*connection_)) {
        if (std::chrono::steady_clock::now() > deadline) return "openbox did not take the screen of display " + display_;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!windowManagerManagesWindows(*connection_, deadline)) {
        return "openbox did not manage a window on display " + display_;
    }
    return std::nullopt;
}

bool DesktopSession::startWindowManagerAgain() {
    const auto openbox = program("openbox");
    return openbox && !startWindowManager(*openbox);
}

DesktopSession::~DesktopSession() {
    end(windowManager_);
    connection_.reset();
    end(bus_);
    end(xServer_);
    if (heldNumber_) std::filesystem::remove(*heldNumber_);
    for (auto named = previous_.rbegin(); named != previous_.rend(); ++named) assign(named->first, named->second);
    removeOnceLeft(folder_.path());
}

void DesktopSession::name(const char* name, const std::optional<std::string>& value) {
    previous_.emplace_back(name, variable(name));
    assign(name, value);
}

// The X server's own lock file, naming a live process, keeps another test's server off the
// number: each names its number and reads the lock before it listens.
bool DesktopSession::stopXServer() {
    end(windowManager_);
    end(xServer_);
    if (heldNumber_) return true;
    const std::filesystem::path lock = "/tmp/.X" + display_.substr(1) + "-lock";
    const FileDescriptor held(::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444));
    if (!held.isOpen()) return false;
    char pid[16];
    const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
    if (::write(held.get(), pid, static_cast<std::size_t>(length)) == length) heldNumber_ = lock;
    return heldNumber_.has_value();
}
bool DesktopSession::startXServerAgain() {
    if (heldNumber_) std::filesystem::remove(*std::exchange(heldNumber_, std::nullopt));
    xServer_.emplace(spawnTiedToTest(*program("Xvfb"), xvfbArguments(display_, {}), {.input = -1, .output = -1, .error = -1}));
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if ((connection_ = X11Display::open(display_))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::vector<std::string> DesktopSession::xvfbArguments(const std::string& display, std::vector<std::string> more) const {
    std::vector<std::string> arguments{display, "-screen", "0", screen_, "-nolisten", "tcp", "-noreset"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.insert(arguments.end(), serverArguments_.begin(), serverArguments_.end());
    return arguments;
}

} // namespace tarvo::testing

#if defined(__SANITIZE_ADDRESS__)
// fontconfig, which the bar's text is drawn through, keeps its configuration and caches for the
// life of the process by design, and so do the accessibility bus library and the GLib and D-Bus
// libraries under it (its connection cannot be let go); the leak checker is told so for the
// suites that use a desktop.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libatspi.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libdbus-1.so\n"
           // GTK, under the setup windows, and the libraries it draws and speaks through.
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libpango\n"
           "leak:libcairo.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libatk\n";
}
#endif
