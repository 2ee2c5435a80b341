#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "TarvoBase/Clock.h"
#include "TarvoBase/Json.h"
#include "TarvoBase/Task.h"

namespace tarvo {

// The one web page the WhatsApp channel hosts and drives, on the main loop. Every call that
// reaches the page carries a deadline of the caller's: a page or a browser that never answers
// cannot hold a caller for longer. A call made after the page's browser went away starts a
// fresh one, with the user agent and the document-start scripts given so far.
class PageHost {
public:
    using Duration = Clock::Duration;

    class Failure : public std::runtime_error {
    public:
        enum class Kind {
            // The script threw or could not run; the text is its exception's message.
            script,
            // The deadline passed first; whatever was asked may still be going on in the page.
            deadline,
            // The browser could not be started, or went away while the call was waiting.
            browser,
            // A browser that could not start lately is not started again until its pause has
            // passed; the host said why when it failed, so this is not worth a line of its own.
            paused,
        };

        Failure(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
        Kind kind() const { return kind_; }

    private:
        Kind kind_;
    };

    virtual ~PageHost() = default;

    // Given before a page is made, these hold for it and for every page made after it; given
    // later, they hold from the next call on (a script from the next document on).
    virtual void setUserAgent(std::string userAgent) = 0;
    virtual void addScriptAtDocumentStart(std::string source) = 0;
    // The size the page is laid out at, in CSS pixels.
    virtual void setPageSize(int width, int height) = 0;

    // Why a page went.
    enum class PageEnd {
        // Its renderer ended; the browser runs on.
        crashed,
        // The browser that held it ended by itself.
        browserEnded,
        // The host ended its browser, as the program does when it stops.
        closed,
    };

    // `ended` runs on the loop each time the page goes, after the calls that waited on it have
    // failed. The next call makes a new page, with nothing loaded.
    virtual void onPageEnd(std::function<void(PageEnd)> ended) = 0;

    // A browser that could not start is started again only after a pause, which grows while
    // starts keep failing. This ends the pause: the next call starts one.
    virtual void startAgainNow() = 0;

    // Loads `address` and waits for the page's load event.
    virtual Task<void> navigate(std::string address, Duration within) = 0;
    // Absent while nothing was ever loaded.
    virtual Task<std::optional<std::string>> currentAddress(Duration within) = 0;

    // Runs `script` in the main frame and answers its completion value when that is a string,
    // absent for any other value (a promise is not waited for).
    virtual Task<std::optional<std::string>> evaluate(std::string script, Duration within) = 0;
    // Runs `body` as the body of an asynchronous function in the main frame, in the page's own
    // world, each member of the `arguments` object being one named argument; answers what its
    // promise settles with when that is a string, absent for any other value.
    virtual Task<std::optional<std::string>> callAsyncFunction(std::string body, Json arguments,
                                                               Duration within) = 0;

    // Trusted input to whatever has the page's focus, as if typed.
    virtual Task<void> insertText(std::string text, Duration within) = 0;
    virtual Task<void> pressReturn(Duration within) = 0;

    // What the page shows, as the bytes of a PNG picture.
    virtual Task<std::string> captureScreenshot(Duration within) = 0;
};

} // namespace tarvo
