#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "Platform/Chromium/DevToolsPipe.h"
#include "TarvoBase/OneShotResult.h"
#include "TarvoBase/RetryPause.h"
#include "TarvoBase/SaidOnce.h"
#include "TarvoCore/WhatsApp/PageHost.h"

namespace tarvo {

// The page host on Debian's Chromium, headless, driven over its DevTools pipe. The browser
// starts on first use with the given profile folder, which keeps cookies and storage from one
// clean end to the next start; only one browser may use a profile at a time. The page is the
// browser's first tab. A page whose renderer ends (killed, crashed, out of memory) fails what
// waits on it at once and is opened again, in a new tab, on its next use. A browser that ends
// before it answers, or a page that crashes again soon after it was opened again, is not started
// again before a pause (`RetryPause`); the calls meanwhile fail at once, and the log says why once
// per cause. Made on the loop's thread, and gone before the loop is.
class ChromiumPageHost final : public PageHost {
public:
    static constexpr const char* defaultBrowser = "/usr/lib/chromium/chromium";

    // What a served address answers.
    struct Response {
        std::string body;
        std::string contentType = "text/html; charset=utf-8";
        int status = 200;
    };

    // How the browser is started.
    struct Launch {
        std::string browser = defaultBrowser;
        // What the log calls it.
        std::string name = "the browser";
        // After the usual ones.
        std::vector<std::string> arguments{};
        // Headless when none.
        std::optional<DevToolsPipe::AppWindow> window{};
    };

    // The page just opened, before anything is loaded into it.
    struct OpenedPage {
        std::shared_ptr<DevToolsPipe> browser;
        std::string sessionId;
        // Also the id of its main frame.
        std::string targetId;
        Clock::Instant due;
    };
    // What a host built on this one does to every page it opens; the page waits for it.
    using PageOpened = std::function<Task<void>(OpenedPage page)>;
    // Every event of the browser that this host does not answer itself, of any session.
    using EventListener = std::function<void(const Json& event)>;

    explicit ChromiumPageHost(std::string profileFolder, std::string browser = defaultBrowser);
    ChromiumPageHost(std::string profileFolder, Launch launch);
    ~ChromiumPageHost() override;
    ChromiumPageHost(const ChromiumPageHost&) = delete;
    ChromiumPageHost& operator=(const ChromiumPageHost&) = delete;

    void onPageOpened(PageOpened opened) { pageOpened_ = std::move(opened); }
    void onEvent(EventListener listener) { eventListener_ = std::move(listener); }

    // For tests and benchmarks: from the next call on, the page loads nothing from the
    // network. A request for a served address (as the browser asks for it: without its
    // fragment) gets its response; any other request fails as blocked. A browser started
    // after the first address was served looks up no name at all.
    void serve(std::string address, Response response);

    // `evaluate`, as though the user had just acted on the page (so the script may open a
    // window). For tests and benchmarks.
    Task<std::optional<std::string>> evaluateAsTheUser(std::string script, Duration within);

    // Lets the browser end cleanly now (so that the profile keeps what it holds), rather than
    // once the last task that holds it lets it go. A later call starts a new one.
    void close();

    // The running browser's process; absent when none runs.
    std::optional<pid_t> browserProcess() const;

    void setUserAgent(std::string userAgent) override;
    void addScriptAtDocumentStart(std::string source) override;
    void setPageSize(int width, int height) override;
    void onPageEnd(std::function<void(PageEnd)> ended) override;
    void startAgainNow() override;
    Task<void> navigate(std::string address, Duration within) override;
    Task<std::optional<std::string>> currentAddress(Duration within) override;
    Task<std::optional<std::string>> evaluate(std::string script, Duration within) override;
    Task<std::optional<std::string>> callAsyncFunction(std::string body, Json arguments, Duration within) override;
    Task<void> insertText(std::string text, Duration within) override;
    Task<void> pressReturn(Duration within) override;
    Task<std::string> captureScreenshot(Duration within) override;

private:
    struct PageSize {
        int width = 0;
        int height = 0;
        bool operator==(const PageSize&) const = default;
    };

    // The browser's tab, with what of the host's settings it has been given so far.
    struct Page {
        std::shared_ptr<DevToolsPipe> browser;
        std::string targetId;
        std::string sessionId;
        std::size_t scriptsGiven = 0;
        std::string userAgentGiven;
        std::optional<PageSize> sizeGiven;
        bool serving = false;
        // Its renderer ended: the browser runs on, and the next use opens a new tab in it.
        bool crashed = false;
        // It replaced a page whose renderer ended.
        bool afterCrash = false;
        Clock::Instant openedAt{};
    };
    // A command to the page: the browser that runs it and the page's session.
    struct Target {
        std::shared_ptr<DevToolsPipe> browser;
        std::string sessionId;
        std::string targetId;
    };

    Task<Target> readyPage(Clock::Instant due);
    Task<Page> openPage(Clock::Instant due);
    // The tab `targetId` of `browser` readied as the page; a new tab when none is named.
    Task<Page> openTab(std::shared_ptr<DevToolsPipe> browser, std::string targetId, Clock::Instant due);
    // Throws while a browser that could not start is not to be started again.
    void refuseWhilePaused() const;
    // What the opening of a page that failed with `failure`, thrown as `thrown`, comes to.
    std::exception_ptr openingFailed(const Failure& failure, std::exception_ptr thrown);
    // Pauses the starts after one that failed for `cause`, said unless it was said last; the
    // failure to give the caller.
    Failure startFailed(const std::string& cause);
    // What the browser says of the page's renderer having ended, or nothing for any other event.
    std::optional<std::string> crashOf(const std::string& method, const Json& event, const Json& params) const;
    void pageCrashed(const std::string& how);
    void makeProfileFolder() const;
    Task<void> bringUpToDate(std::shared_ptr<DevToolsPipe> browser, std::string sessionId, Clock::Instant due);
    Task<Json> run(std::string method, Json params, Clock::Instant due);
    Task<std::optional<std::string>> runScript(Json params, Clock::Instant due);
    std::string sendAhead(const Target& target, const std::string& text);
    void take(const Json& event);
    void answerRequest(const Json& paused);
    Clock::Instant dueAfter(Duration within) const;

    const std::string profileFolder_;
    const Launch launch_;
    PageOpened pageOpened_;
    EventListener eventListener_;
    std::string userAgent_;
    std::vector<std::string> scripts_;
    std::optional<PageSize> size_;
    std::function<void(PageEnd)> pageEnded_;
    std::map<std::string, Response> served_;

    std::optional<Page> page_;
    std::shared_ptr<OneShotResult<void>> opening_;
    // The browser whose page is being opened, and whether `close` ended it meanwhile.
    std::shared_ptr<DevToolsPipe> starting_;
    bool startClosed_ = false;
    // Starts that fail wait ever longer: until when, why, and when a page last opened (a page
    // that stayed lets the pause start over).
    RetryPause startPause_;
    std::optional<Clock::Instant> pausedUntil_;
    std::string pauseCause_;
    SaidOnce startFailureLine_;
    std::optional<Clock::Instant> lastOpenedAt_;
    // The main frame's document whose load event came last, and the one a navigation awaits.
    std::uint64_t nextHolder_ = 1;
    std::string loadedDocument_;
    std::string awaitedDocument_;
    std::shared_ptr<OneShotResult<void>> loaded_;
    // What the browser's events and end reach while this host lives; they may come later, from
    // a browser another task still holds, or while this host's members are being destroyed.
    std::shared_ptr<ChromiumPageHost*> alive_ = std::make_shared<ChromiumPageHost*>(this);
};

} // namespace tarvo
