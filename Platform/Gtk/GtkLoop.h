#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include <glib.h>

#include "Platform/X11/X11Display.h"
#include "TarvoBase/FileDescriptor.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/UserEnvironment.h"

namespace tarvo {

// GTK on the main thread, driven by the companion's run loop: GLib's default context is owned by
// the main thread for good, and each turn of it (check, dispatch, prepare, query) runs as posted
// work on the loop. A thread of its own only waits on the descriptors and the time-out that the
// last query named, and posts the next turn when one is ready; it never touches GLib. So all
// GTK work, and everything its signals start, runs on the loop's thread, one piece at a time
// with the loop's other work. Made and destroyed on the loop's thread.
//
// The display may go away under GTK (the X server ended with the desktop session). The toolkit
// would end the process then; instead its connection is made to outlive the server (see
// `X11Display::adopt`), and on the loop's next turn the windows are told, GTK's display is closed
// and one line says so. The next window asked for opens the display of the same name again, when
// one is there.
class GtkLoop : public std::enable_shared_from_this<GtkLoop> {
public:
    // Opens GTK on the desktop's display; nothing where the environment names none. GTK is
    // opened once per process.
    static std::shared_ptr<GtkLoop> open(RunLoop& loop, const UserEnvironment& environment);

    ~GtkLoop();
    GtkLoop(const GtkLoop&) = delete;
    GtkLoop& operator=(const GtkLoop&) = delete;

    // Lets GLib run what became ready outside its own turns (a widget changed by the loop's
    // work queues its redraw) on the loop's next turn.
    void nudge();
    // Ends the waiting thread: nothing is posted to the loop after this returns, and GLib turns
    // no more. For the program's end, before the loop goes.
    void close();

    // Whether GTK has a display to draw on: the one it has, or, once that went away, the one of
    // the same name opened again now. False while none is there.
    bool displayOpen();

    // What a window does when the display goes (its widgets are destroyed before GTK's display
    // closes) and when one is opened again.
    struct DisplayWatcher {
        std::function<void()> lost;
        std::function<void()> back;
    };
    std::uint64_t watchDisplay(DisplayWatcher watcher);
    void unwatchDisplay(std::uint64_t id);

private:
    explicit GtkLoop(RunLoop& loop);

    void start();
    void adoptDisplay();
    void closeLostDisplay();
    void tellWatchers(std::function<void()> DisplayWatcher::*which);
    void postTurn();
    void turn();
    void wait();
    void handOver(int timeout);

    RunLoop& loop_;
    GMainContext* context_;
    std::string displayName_;
    // GTK's connection while it has one.
    std::shared_ptr<X11Display> display_;
    std::map<std::uint64_t, DisplayWatcher> watchers_;
    std::uint64_t nextWatcher_ = 1;
    RunLoop::Hold hold_;
    std::vector<GPollFD> fds_;
    gint maxPriority_ = 0;
    bool queried_ = false;
    bool turnPosted_ = false;
    bool turning_ = false;

    std::mutex mutex_;
    std::condition_variable handed_;
    std::vector<GPollFD> waitFds_;
    int waitTimeout_ = -1;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
    // Wakes the waiting thread from its poll when new descriptors are handed over, or at the end.
    FileDescriptor interrupt_;
    std::thread waiter_;
};

} // namespace tarvo
