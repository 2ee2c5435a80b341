#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "Platform/Process/ChildProcess.h"
#include "Platform/Chromium/DevToolsMessage.h"
#include "TarvoBase/Clock.h"
#include "TarvoBase/FileDescriptor.h"
#include "TarvoBase/Json.h"
#include "TarvoBase/OneShotResult.h"
#include "TarvoBase/Task.h"

namespace tarvo {

// One headless Chromium and its DevTools connection: JSON messages, each ended by a NUL byte,
// that the browser reads on its descriptor 3 and writes on its 4; no network port, no library.
// Lives on the main loop. A reader thread cuts what the browser writes into messages and posts
// them to the loop in order: a reply resumes the call that waits for it, anything else goes to
// the event handler. When the browser ends, every call still waiting fails at once. Made on
// the loop's thread, and gone before the loop is.
class DevToolsPipe {
public:
    using EventHandler = std::function<void(const Json& event)>;
    using EndHandler = std::function<void()>;

    // A browser shown on the display as one application window instead of headless.
    struct AppWindow {
        // The window's class, by which the desktop tells it apart from the user's own browser.
        std::string className;
        int width = 0;
        int height = 0;
    };

    // The browser's command line: nothing it would do on its own reaches the network (updates,
    // sync, sign-in, time queries, reports), a hidden page keeps its timers, and every frame of
    // a page runs in the page's own process, so what is done to the page reaches its frames.
    static std::vector<std::string> browserArguments(const std::string& profileFolder, bool asRoot,
                                                     const std::vector<std::string>& more,
                                                     const std::optional<AppWindow>& window = std::nullopt);

    // Starts `executable` on `profileFolder`, with `more` arguments after the usual ones, headless
    // unless given a `window`. `onEnd` runs on the loop once the browser has ended, after the
    // calls that waited have failed. Throws `PageHost::Failure` when it cannot start.
    DevToolsPipe(const std::string& executable, const std::string& profileFolder,
                 const std::vector<std::string>& more, EventHandler onEvent, EndHandler onEnd,
                 const std::optional<AppWindow>& window = std::nullopt);
    // Lets the browser end cleanly, so that what it keeps in the profile is written, and kills
    // it when it has not ended after a few seconds; its own helpers follow it, killed when they
    // linger, and what a killed browser left in the temporary folder goes. What it started for the
    // user (a mail program for a clicked address, a downloaded file's program) runs on.
    ~DevToolsPipe();
    // The same, now: once it returns the browser and its helpers have ended and the calls
    // still waiting have failed. For an end that cannot wait for every holder of this pipe to let
    // it go.
    void close();

    DevToolsPipe(const DevToolsPipe&) = delete;
    DevToolsPipe& operator=(const DevToolsPipe&) = delete;

    // False once the loop has heard that the browser ended.
    bool isRunning() const { return state_->running; }
    // Negative once the browser has ended and been reaped.
    pid_t browserProcess() const { return state_->browser.pid(); }
    // True once the browser has ended because another one still holds its profile; it does so
    // at once, before it reads any command.
    bool refusedTheProfileInUse();
    // Until the loop has heard that the browser ended, with all it said before, or `due` has come.
    // Its pipe may close before what it said last has been read: the calls that waited fail at
    // once, and how it ended is told only after this.
    Task<void> ended(Clock::Instant due);
    // Once it has ended: how (its exit status or the signal), and the last line it wrote on its
    // standard error, which is where a browser that cannot start says why.
    std::string howItEnded();

    // Sends a command (to the browser itself when `sessionId` is empty) and answers its
    // result. Throws `PageHost::Failure`: `deadline` when no reply came before `due`,
    // `browser` when the browser refused the command or ended.
    Task<Json> call(std::string method, Json params, std::string sessionId, Clock::Instant due);
    // Sends a command whose reply nobody waits for.
    void send(const std::string& method, Json params, const std::string& sessionId);
    // Fails at once every call still waiting on the session, whose page can no longer answer:
    // each with `why` and the method it waited for.
    void failSession(const std::string& sessionId, const std::string& why);

private:
    // The loop's side, which posts from the reader thread reach only while it exists.
    struct State {
        explicit State(ChildProcess started) : browser(std::move(started)), number(browser.pid()) {}

        ChildProcess browser;
        // Its number, kept after it has been reaped.
        pid_t number;
        EventHandler onEvent;
        EndHandler onEnd;
        struct Waiting {
            std::string method;
            std::string sessionId;
            std::shared_ptr<OneShotResult<Json>> answer;
        };
        std::map<std::int64_t, Waiting> waiting;
        bool running = true;
        std::shared_ptr<OneShotResult<void>> wholeEndHeard = std::make_shared<OneShotResult<void>>();
        // Its wait status, once it has been reaped.
        std::optional<int> endStatus;
        std::string lastWords;

        void take(DevToolsMessage message);
        // The browser stopped answering: it closed its pipe or ended. Told again, `whole`, once it
        // has ended and what it said was read, when it is reaped, so that none is left a zombie
        // until the pipe goes.
        void end(std::string said, bool whole);
    };

    struct Started {
        FileDescriptor commands;
        FileDescriptor events;
        FileDescriptor errors;
        ChildProcess browser;
        std::string profileFolder;
    };

    // The browser's wait status, reaped once the loop has heard of its end; nothing before.
    const std::optional<int>& endStatus();
    static Started start(const std::string& executable, const std::string& profileFolder,
                         const std::vector<std::string>& more, const std::optional<AppWindow>& window);
    DevToolsPipe(Started started, EventHandler onEvent, EndHandler onEnd);
    // The message goes out in pieces as it is written, never whole in a second text.
    std::int64_t write(const std::string& method, Json params, const std::string& sessionId);
    void sendAll(std::string_view bytes, const std::string& method);

    std::shared_ptr<State> state_;
    std::string profileFolder_;
    std::int64_t nextId_ = 1;
    FileDescriptor commands_;
    FileDescriptor events_;
    FileDescriptor errors_;
    FileDescriptor stopReading_;
    bool closed_ = false;
    std::thread reader_;
};

} // namespace tarvo
