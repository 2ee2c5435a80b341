#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/X11/X11EventThread.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Timer.h"

namespace tarvo {

// The companion's own connection to the desktop with its event thread, made again once the
// server it was on went away and a server is there again on the same display: what lives on it
// (the operating bar, the stop key, the look at which app is in front) asks for `current` each
// time it sets itself up, so it comes back with the display. While the display is gone it is
// looked for every `reopenEvery`, so that those who follow it hear when it is back. Made, used
// and destroyed on the loop.
class X11EventConnection {
public:
    static constexpr std::chrono::seconds reopenEvery{2};

    // `displayName` empty: no display, so nothing is ever opened. `first` is the connection opened
    // already, if any.
    X11EventConnection(std::string displayName, RunLoop& loop, std::shared_ptr<X11EventThread> first = nullptr);
    ~X11EventConnection() { looking_.invalidate(); }
    X11EventConnection(const X11EventConnection&) = delete;
    X11EventConnection& operator=(const X11EventConnection&) = delete;

    // The connection, a new one when there was none or the last was lost and the display opens
    // now; nothing when it does not.
    std::shared_ptr<X11EventThread> current();
    // The connection as it is, lost or not; nothing is opened.
    const std::shared_ptr<X11EventThread>& now() const { return events_; }
    const std::string& displayName() const { return displayName_; }

    // Runs `onChange` on the loop each time the connection is lost, and each time the display
    // is there again after that.
    void whenChanged(std::function<void()> onChange);

private:
    void watchForLoss();
    void lookForTheDisplay();
    void changed();

    std::string displayName_;
    RunLoop& loop_;
    std::shared_ptr<X11EventThread> events_;
    X11EventThread::Watch lossWatch_;
    Timer looking_;
    std::vector<std::function<void()>> onChange_;
};

} // namespace tarvo
