#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Process/ChildProcess.h"
#include "Platform/X11/X11Display.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/FileDescriptor.h"

namespace tarvo::testing {

// A desktop of its own for a test: Xvfb on a display number it picked itself (so tests can run
// side by side), openbox as its window manager, a session bus, and runtime and cache folders of
// its own, where the accessibility bus its session bus starts keeps its socket. While it runs,
// DISPLAY, DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR and XDG_CACHE_HOME name it, for every program
// started on it; they are put back when it goes, its programs are ended and its folders removed.
class DesktopSession {
public:
    struct Options {
        int width = 1920;
        int height = 1080;
        bool windowManager = true;
        bool sessionBus = true;
    };

    // Starts the desktop. Nothing, with `why` saying which program (and which Debian package)
    // is missing or did not start, when it cannot.
    // `serverArguments` go to Xvfb after its own, such as "-extension", "XTEST" for a server
    // without XTest.
    static std::unique_ptr<DesktopSession> start(const Options& options, std::string& why,
                                                 const std::vector<std::string>& serverArguments = {});

    // Whether a desktop that cannot start fails the test rather than skipping it: on CI, which
    // installs every package, a missing one is a fault.
    static bool mustRun();

    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // The display's name, such as ":7".
    const std::string& display() const { return display_; }
    // The desktop's own runtime and cache folders, which it names while it runs and removes as it goes.
    std::filesystem::path runtimeFolder() const { return folder_ / "run"; }
    std::filesystem::path cacheFolder() const { return folder_ / "cache"; }
    // The cache folder of the user the tests run as, which programs use where none is named:
    // XDG_CACHE_HOME as it is now, else ~/.cache.
    static std::optional<std::filesystem::path> usersCacheFolder();

    // A connection of the test's own, apart from any the code under test opens.
    X11Display& connection() const { return *connection_; }

    // Ends the X server (the window manager goes with it), as when a desktop session ends. The
    // display's number stays held (its lock file names this process) so that no other test's
    // server takes it meanwhile; false when one took it before it could be held.
    bool stopXServer();
    // A new X server, without a window manager, on the display's number; false when it does not
    // open within a few seconds.
    bool startXServerAgain();
    // openbox on the new server, managing windows; false when it does not within a few seconds.
    bool startWindowManagerAgain();

private:
    // Why openbox did not start managing windows, if it did not.
    std::optional<std::string> startWindowManager(const std::string& openbox);
    DesktopSession() = default;
    std::vector<std::string> xvfbArguments(const std::string& display, std::vector<std::string> more) const;
    // Names the desktop's `value` of the variable `name` (none unsets it), until the desktop goes.
    void name(const char* name, const std::optional<std::string>& value);

    std::string screen_;
    std::vector<std::string> serverArguments_;
    // The display's lock file, while this process holds the number.
    std::optional<std::filesystem::path> heldNumber_;
    // The tests' own claim on the display's number, for the desktop's whole life.
    FileDescriptor numberClaim_;
    // The variables the desktop named, each with what it was before, in the order named.
    std::vector<std::pair<const char*, std::optional<std::string>>> previous_;
    // The bus's configuration, the runtime folder ("run") and the cache folder ("cache").
    TemporaryFolder folder_;
    std::string display_;
    std::optional<ChildProcess> xServer_;
    std::optional<ChildProcess> windowManager_;
    std::optional<ChildProcess> bus_;
    std::shared_ptr<X11Display> connection_;
};

} // namespace tarvo::testing
