/*
 * Keeps one WhatsApp Web page in a browser host inside a window parked off-screen, and shows that
 * window only while a phone is being linked. `webView` sets up the page once, and every navigation
 * goes through `startNavigation`, which raises `pageGeneration_` so that results from older loads
 * can be told apart. Page ends and refused loads clear `pageHasAddress_`, so the next `load`
 * navigates again. `settled_` is dropped whenever the page may have changed. On a computer whose
 * browser has no screen, `showLinkPicture` saves the linking code as an image and opens it once
 * per showing.
 */
#include "TarvoCompanion/WhatsApp/HostedWhatsAppSession.h"

#include <system_error>
#include <utility>

#include "TarvoBase/AtomicFile.h"
#include "TarvoBase/FileCalls.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"
#include "TarvoCore/WhatsApp/WhatsAppWeb.h"

namespace tarvo {
namespace {

// These phrases end the log line written by `forgetSettled`. `browserEnded`, and any value outside
// the three cases, fall through to the text after the switch.
std::string pageEndCause(PageHost::PageEnd why) {
    switch (why) {
    case PageHost::PageEnd::crashed:
        return "the page crashed, and it is opened again";
    case PageHost::PageEnd::browserEnded:
        break;
    case PageHost::PageEnd::closed:
        return "the companion is stopping";
    }
    return "the browser that held the page ended";
}

} // namespace

// An empty file name gives a default `SentMessages`; otherwise it is built from that file.
HostedWhatsAppSession::HostedWhatsAppSession(Parts parts)
    : page_(std::move(parts.page)),
      defaults_(std::move(parts.defaults)),
      screens_(std::move(parts.screens)),
      desktop_(std::move(parts.desktop)),
      opener_(std::move(parts.opener)),
      userFolder_(std::move(parts.userFolder)),
      linkPicture_(std::move(parts.linkPicture)),
      address_(std::move(parts.address)),
      sent_(parts.sentMessagesFile.empty() ? WhatsAppWeb::SentMessages()
                                           : WhatsAppWeb::SentMessages(std::move(parts.sentMessagesFile))) {}

// A navigation refused while the browser's starts pause never reached a page: the next load,
// once the browser starts, goes there again.
Task<void> HostedWhatsAppSession::loadInPage(std::weak_ptr<HostedWhatsAppSession> session, std::shared_ptr<PageHost> page,
                                             std::string address, std::uint64_t generation,
                                             std::shared_ptr<OneShotResult<void>> loaded) {
    try {
        co_await page->navigate(std::move(address), navigationLimit);
    } catch (const PageHost::Failure& failure) {
        // A paused failure clears the flag only if no navigation or page end has happened since.
        // For example, a load started at generation 3 that fails after a page end has raised it to
        // 4 leaves the flag alone.
        if (failure.kind() == PageHost::Failure::Kind::paused) {
            const auto self = session.lock();
            if (self && self->pageGeneration_ == generation) self->pageHasAddress_ = false;
        } else {
            // The probes read what shows instead; the log keeps why.
            PlainLog::write(std::string("tarvo: whatsapp web did not load — ") + failure.what());
        }
    }
    // The result succeeds whether the load worked or not, so whoever waits on it learns only that
    // the attempt is over.
    loaded->succeed();
}

// The page is set up once, with its user agent, start script, size and end handler, and `web_` is
// set only after that. The end handler holds a weak reference, so a page that ends after the
// session is gone does nothing.
PageHost& HostedWhatsAppSession::webView() {
    if (web_) return *web_;
    page_->setUserAgent(std::string(WhatsAppWeb::userAgent));
    page_->addScriptAtDocumentStart(WhatsAppWeb::alwaysVisibleScript());
    page_->setPageSize(static_cast<int>(pageSize.width), static_cast<int>(pageSize.height));
    page_->onPageEnd([session = weak_from_this()](PageHost::PageEnd why) {
        if (const auto self = session.lock()) self->pageEnded(why);
    });
    web_ = page_;
    parkPage(web_);
    return *web_;
}

// The window starts at 0,0 with the page's size, and `parkPage` then moves it. Setting this
// session as the delegate sends the user's closes to `windowShouldClose`.
std::unique_ptr<ParkedWindow> HostedWhatsAppSession::makeHostWindow(std::shared_ptr<PageHost> page) {
    auto window = std::make_unique<ParkedWindow>(Rect{{0, 0}, pageSize}, ParkedWindow::titledClosableMiniaturizable,
                                                 ParkedWindow::Backing::buffered, false);
    window->title = std::string(windowTitle);
    window->contentView = std::move(page);
    window->releasedWhenClosed = false;
    window->excludedFromWindowsMenu = true;
    window->collectionBehavior = ParkedWindow::transientIgnoringCycle;
    window->delegate = this;
    // The window lives and dies with the session.
    window->didMove = [this] { reparkIfOnScreen(); };
    return window;
}

// `webView` parks only when it first creates the page, so `park` calls `parkPage` again to move an
// existing window back off-screen.
void HostedWhatsAppSession::park() {
    webView();
    parkPage(web_);
}

// The `page` argument is used only when the window does not exist yet. Each parking removes any
// saved link picture, since the code is no longer being shown.
void HostedWhatsAppSession::parkPage(std::shared_ptr<PageHost> page) {
    if (!window_) window_ = makeHostWindow(std::move(page));
    window_->setFrameOrigin(WhatsAppWeb::parkOrigin(screens_->frames(), window_->frame().size));
    window_->orderFrontRegardless();
    removeLinkPicture();
}

void HostedWhatsAppSession::reparkIfOnScreen() {
    // While linking, the window is meant to be on screen, so moves are not undone.
    if (showingForLinking_ || !window_) return;
    const std::vector<Rect> screens = screens_->frames();
    const Rect& frame = window_->frame();
    if (WhatsAppWeb::isParked(frame.origin, frame.size, screens)) return;
    PlainLog::debug("tarvo: whatsapp host was on screen — parking it again");
    window_->setFrameOrigin(WhatsAppWeb::parkOrigin(screens, frame.size));
}

// Returning false keeps the window: a close made by the person ends linking and parks the window
// instead.
bool HostedWhatsAppSession::windowShouldClose(ParkedWindow&) {
    showingForLinking_ = false;
    park();
    return false;
}

// Clearing `linkPictureShown_` and the failure line lets the next successful picture be opened and
// its failure be logged afresh. The enabled setting is saved as true before anything loads.
void HostedWhatsAppSession::showForLinking() {
    showingForLinking_ = true;
    linkPictureShown_ = false;
    linkPictureLine_.reset();
    defaults_->set(Json(true), enabledKey);
    // `load` runs first so that `web_` exists before a window might be built around it here.
    load();
    if (!window_) window_ = makeHostWindow(web_);
    window_->title = std::string(linkingTitle);
    window_->center(screens_->frames());
    desktop_->makeKey(window_->number);
    window_->orderFrontRegardless();
    desktop_->activateIgnoringOtherApps();
}

void HostedWhatsAppSession::load() {
    webView();
    // Nothing is loaded while a navigation is in flight or done; only a page end or a paused
    // refusal clears this flag.
    if (pageHasAddress_) return;
    startNavigation();
    PlainLog::debug("tarvo: whatsapp web loading — nothing it says is an answer yet");
}

void HostedWhatsAppSession::renavigate(std::string because) {
    // No reload is started while `driving_` is set.
    if (driving_) return;
    reload(because);
}

std::shared_ptr<OneShotResult<void>> HostedWhatsAppSession::reload(const std::string& because) {
    PlainLog::write("tarvo: whatsapp web re-navigating — " + because);
    return startNavigation();
}

std::shared_ptr<OneShotResult<void>> HostedWhatsAppSession::startNavigation() {
    webView();
    // The flag is set before the load is spawned, so a `load` call made while this one runs does
    // not start a second navigation.
    pageHasAddress_ = true;
    ++pageGeneration_;
    navigationStartedAt_ = now();
    settled_.reset();
    auto loaded = std::make_shared<OneShotResult<void>>();
    spawn(loadInPage(weak_from_this(), web_, address_, pageGeneration_, loaded));
    return loaded;
}

void HostedWhatsAppSession::forgetSettled(std::string why) {
    // Returns at once when nothing was settled, so repeated page ends log only once.
    if (!settled_) return;
    settled_.reset();
    PlainLog::write("tarvo: whatsapp web no longer counts as linked — " + why +
                    ". The next question about it asks the page again.");
}

void HostedWhatsAppSession::pageEnded(PageHost::PageEnd why) {
    pageHasAddress_ = false;
    ++pageGeneration_;
    forgetSettled(pageEndCause(why));
}

void HostedWhatsAppSession::startAgainNow() { page_->startAgainNow(); }

std::string HostedWhatsAppSession::describe(const SessionState& state) {
    // Any kind not named here, and `unrecognised`, ends with the text the state saw.
    switch (state.kind()) {
    case SessionState::Kind::needsLink:
        return "needsLink (waiting for a phone to scan the code)";
    case SessionState::Kind::linked:
        return "linked";
    case SessionState::Kind::syncing:
        return "syncing (WhatsApp is downloading this account's messages)";
    case SessionState::Kind::unrecognised:
        break;
    }
    return "unrecognised — " + state.seen();
}

bool HostedWhatsAppSession::enabled() const { return defaults_->isTrue(enabledKey); }

Clock::Instant HostedWhatsAppSession::now() const { return RunLoop::current().clock().now(); }

// A computer whose browser has no screen shows the code as a picture: saved on every probe, so
// that it follows the code as the page renews it, and opened once per showing. Why it cannot be
// saved is said once while that lasts, not at every probe.
Task<void> HostedWhatsAppSession::showLinkPicture() {
    // With no picture path there is nothing to save. An error is logged only when `isNew` accepts
    // its text, and the picture is opened only on the first save of a showing. For example: a save
    // fails (logged), fails again with the same text (not logged), then succeeds: `ended` reports
    // the end of the failures, and because the picture was already opened earlier, only the "saved
    // again" line is written.
    if (linkPicture_.empty()) co_return;
    std::string picture;
    std::string failure;
    try {
        picture = co_await web_->captureScreenshot(probeLimit);
        AtomicFile::write(linkPicture_, picture);
    } catch (const PageHost::Failure& error) {
        // A browser that could not start tells how long until its next start, which is no new cause.
        failure = error.kind() == PageHost::Failure::Kind::paused ? std::string(WhatsAppWeb::browserDidNotStart)
                                                                   : std::string(error.what());
    } catch (const std::system_error& error) {
        failure = error.what();
    }
    if (!failure.empty()) {
        if (linkPictureLine_.isNew(failure)) {
            PlainLog::error("tarvo: whatsapp web's linking code could not be saved as a picture: " + failure);
        }
        co_return;
    }
    const bool savedAgain = linkPictureLine_.ended();
    if (std::exchange(linkPictureShown_, true)) {
        if (savedAgain) PlainLog::write("tarvo: whatsapp web's linking code is saved as a picture again");
        co_return;
    }
    PlainLog::write("tarvo: whatsapp web shows its linking code in " + linkPicture_.string() +
                    " — scan it with your phone");
    opener_->open(linkPicture_.string());
}

void HostedWhatsAppSession::removeLinkPicture() const {
    if (linkPicture_.empty()) return;
    try {
        // An error from removing the file, including when nothing was there, is swallowed.
        FileCalls::unlink(linkPicture_);
    } catch (const std::system_error&) {
        // Nothing was there.
    }
}

} // namespace tarvo
