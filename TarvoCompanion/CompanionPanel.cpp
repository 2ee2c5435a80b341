/*
 * Opens the panel window onto the service's web page and gets its web view a signed-in session.
 * openPanelWindow creates the window once, then openPanel asks establishPanelSession for a
 * session. That call waits briefly for start-up credentials, posts to the session endpoint with
 * the current access token, renews once on a 401, and keeps the returned cookies for the web view.
 * The outcome picks what is shown: the page, the setup window, an unreachable notice or the
 * in-window sign-in. When the page reports a lapsed session, remintPanelSession tries once more
 * and then asks for a sign-in.
 */
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "TarvoBase/PlainLog.h"
#include "TarvoBase/SleepFor.h"
#include "TarvoBase/Spawn.h"
#include "TarvoClient/ServiceRequest.h"
#include "TarvoCompanion/Companion.h"
#include "TarvoCore/Companion/CompanionVersion.h"

namespace tarvo {
namespace {

constexpr const char* sessionPath = "/api/auth/companion";
constexpr const char* expiredSentence = "This Mac's connection to Tarvo has expired. Choose Sign in to reconnect it.";
constexpr const char* notSignedInSentence =
    "Tarvo could not sign this window in just now. Everything else keeps working — try opening it again in a moment.";

// Credentials still being read at start-up get this long to arrive.
constexpr int credentialChecks = 40;
// Forty checks at 100 ms give the credentials about four seconds to appear.
constexpr std::chrono::milliseconds credentialCheckInterval{100};

} // namespace

const std::string Companion::unreachablePage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="color-scheme" content="dark"><style>
body{margin:0;height:100vh;display:flex;align-items:center;justify-content:center;background:#141414;font:14px -apple-system,BlinkMacSystemFont,sans-serif;color:#f5f5f5}
.card{max-width:26rem;text-align:center;padding:2rem}
.title{font-size:17px;font-weight:600;margin-bottom:.6rem}
.note{color:#b8b8b8;line-height:1.5}
</style></head><body><div class="card"><div class="title">Tarvo cannot reach the server</div>
<p class="note">Your Mac keeps working and nothing is lost — messages are captured and will sync when
the connection returns. Close this window and open it again to retry.</p></div></body></html>
)";

// panelPath_ must be set before createPanelWindow, which builds the navigation's address from it.
// The re-mint flag is cleared on every open, so a lapse after opening gets one silent re-mint
// again.
void Companion::openPanelWindow(const std::string& path) {
    panelPath_ = path;
    if (!panelWindow_) createPanelWindow();
    panelRemintAttempted_ = false;
    // Without a web view the window is still shown, but nothing is loaded into it.
    if (panelWebView_) spawn(openPanel(shared_from_this(), panelWebView_));
    panelWindow_->makeKeyAndOrderFront();
}

void Companion::createPanelWindow() {
    const std::weak_ptr<Companion> weak = weak_from_this();
    // The callbacks hold only a weak pointer, so the window does not keep the companion alive;
    // each one does nothing once the companion is gone.
    auto onSignIn = [weak] {
        if (const auto self = weak.lock()) self->signInFromPanel();
    };
    auto onSessionLapsed = [weak] {
        if (const auto self = weak.lock()) self->remintPanelSession();
    };
    auto onSignedOut = [weak] {
        if (const auto self = weak.lock()) self->signOut();
    };
    // The user's close only hides the window: the web view keeps its page and cookies.
    auto onClose = [weak] {
        const auto self = weak.lock();
        if (self && self->panelWindow_) self->panelWindow_->close();
    };
    auto window = std::make_shared<PanelWindow>();
    window->webView = panelWebView_;
    window->navigation =
        std::make_shared<PanelNavigation>(WebAddress::parse(panelPageURL()).value_or(WebAddress{}), std::move(onSignIn),
                                          std::move(onSessionLapsed), std::move(onSignedOut), opener_);
    if (window->webView) {
        window->webView->useNavigation(window->navigation);
        window->webView->onClose(std::move(onClose));
    }
    panelWindow_ = std::move(window);
}

// The two texts are joined as they are: a base address ending in "/" gives "//".
std::string Companion::panelPageURL() const {
    std::string page = settings_.baseURL + panelPath_;
    return WebAddress::parse(page) ? page : settings_.baseURL;
}

void Companion::showPanelPage(WebView& web, bool again) {
    const std::string page = panelPageURL();
    // Unless forced, a page already shown is not loaded again, which keeps the web view's state
    // when the window is reopened.
    if (!again && panelPageShown_ == page) return;
    panelPageShown_ = page;
    web.load(page);
}

// A panel already signed in shows its page as it was left; one whose session was asked for now
// loads it again, under that session.
Task<void> Companion::openPanel(std::shared_ptr<Companion> self, std::shared_ptr<WebView> web) {
    // Read before the session call, so a session minted now forces the page to reload under the
    // new cookies.
    const bool minting = !self->panelSignedIn_;
    const PanelSession outcome = co_await self->establishPanelSession();
    switch (outcome) {
    case PanelSession::ready:
        self->showPanelPage(*web, minting);
        break;
    case PanelSession::notSignedIn: {
        // A paired computer whose tokens are missing lets the web application decide what to show.
        const auto deviceId = self->defaults_->object(deviceIdKey);
        if (deviceId && deviceId->is_string()) {
            self->showPanelPage(*web, minting);
        } else {
            // With no session and no paired device id, the panel is hidden and the setup window is
            // shown instead.
            self->panelWindow_->orderOut();
            self->presentSetupWindow();
        }
        break;
    }
    case PanelSession::failed:
        // Cleared so that the next ready outcome loads the page again over the unreachable notice.
        self->panelPageShown_.reset();
        web->loadHTML(unreachablePage);
        break;
    case PanelSession::expired:
        PlainLog::write("tarvo: panel session refused — showing the in-window sign-in button");
        self->showPanelSignIn();
        break;
    }
}

Task<Companion::PanelSession> Companion::establishPanelSession() {
    // Once signed in, no request is made until remintPanelSession clears the flag.
    if (panelSignedIn_) co_return PanelSession::ready;
    if (!settings_.credentials) {
        const auto deviceId = defaults_->object(deviceIdKey);
        if (!deviceId || !deviceId->is_string()) co_return PanelSession::notSignedIn;
        // Polls only while a device id is stored, and stops as soon as credentials appear.
        for (int check = 0; check < credentialChecks && !settings_.credentials; ++check) {
            co_await sleepFor(credentialCheckInterval);
        }
        if (!settings_.credentials) co_return PanelSession::notSignedIn;
    }

    const std::string address = settings_.baseURL + sessionPath;
    const auto origin = WebAddress::parse(address);
    if (!origin) co_return PanelSession::failed;
    const std::shared_ptr<BrainClient> brain = client();
    std::string accessToken = settings_.credentials->accessToken;
    // The client's current token is preferred, with the stored credentials' token as the fallback.
    if (brain) accessToken = brain->currentAccessToken().value_or(accessToken);
    const std::string deviceId = settings_.credentials->deviceId;

    std::optional<HttpTransport::Response> answer = co_await attemptPanelSession(address, accessToken, deviceId);
    if (!answer) {
        PlainLog::error("tarvo: panel session request failed");
        co_return PanelSession::failed;
    }
    // There is only one renewal and retry. A failed renewal or a failed retry keeps the first 401
    // answer, which then reads as expired.
    if (answer->status == 401 && brain) {
        std::optional<std::string> renewed;
        try {
            renewed = co_await brain->renew();
        } catch (...) {
            note(std::current_exception(), "renewing for the panel");
        }
        if (renewed) {
            std::optional<HttpTransport::Response> retried = co_await attemptPanelSession(address, *renewed, deviceId);
            if (retried) answer = std::move(retried);
        }
    }

    // A 429 counts as ready without keeping cookies or setting panelSignedIn_, so the next open
    // asks the service again.
    if (answer->status == 429) {
        PlainLog::debug("tarvo: panel session rate-limited, reusing the session already in this window");
        co_return PanelSession::ready;
    }
    if (answer->status != 200) {
        PlainLog::error("tarvo: panel session refused (" + std::to_string(answer->status) + ")");
        // A 401 reads as expired and gives the expiry sentence; any other status reads as failed
        // and gives the not-signed-in sentence.
        state_.blockedReason = answer->status == 401 ? expiredSentence : notSignedInSentence;
        co_return answer->status == 401 ? PanelSession::expired : PanelSession::failed;
    }
    const int kept = keepPanelCookies(*answer, *origin);
    PlainLog::write("tarvo: panel session established (" + std::to_string(kept) + " cookie(s))");
    panelSignedIn_ = true;
    co_return PanelSession::ready;
}

Task<std::optional<HttpTransport::Response>> Companion::attemptPanelSession(std::string address,
                                                                            std::string accessToken,
                                                                            std::string deviceId) {
    HttpTransport::Request request;
    request.method = "POST";
    request.url = std::move(address);
    request.timeout = std::chrono::seconds(60);
    ServiceRequest::setHeader(request.headers, "content-type", "application/json");
    ServiceRequest::authorise(request.headers, accessToken, deviceId);
    ServiceRequest::identify(request.headers, CompanionVersion::identity(computerName_.get()));
    request.body = "{}";
    try {
        co_return co_await ServiceRequest::perform(session_, std::move(request));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

int Companion::keepPanelCookies(const HttpTransport::Response& answer, const WebAddress& origin) {
    const Cookie::Date now = loop_.clock().date();
    int kept = 0;
    for (const std::string& field : answer.setCookies) {
        Cookie::Parsed parsed = Cookie::fromSetCookie(field, origin, now);
        if (!parsed.cookie) {
            PlainLog::error("tarvo: refused a panel cookie — " + parsed.refusal);
            continue;
        }
        // A cookie is counted once parsed, even if keeping it on disk fails; a refused cookie is
        // logged and not counted.
        ++kept;
        try {
            panelCookies_->keep(std::move(*parsed.cookie), now);
        } catch (const std::system_error& failure) {
            PlainLog::error(std::string("tarvo: the panel's cookies could not be kept on disk — ") + failure.what() +
                            "; they last until the companion ends");
        }
    }
    return kept;
}

void Companion::remintPanelSession() {
    if (!panelWebView_) return;
    // A second lapse after a re-mint goes straight to sign-in instead of minting again, so a
    // session the service keeps refusing cannot loop.
    if (panelRemintAttempted_) {
        PlainLog::write("tarvo: the panel session lapsed again after a re-mint — asking for a sign-in");
        showPanelSignIn();
        return;
    }
    panelRemintAttempted_ = true;
    // Cleared so that establishPanelSession asks the service instead of answering ready at once.
    panelSignedIn_ = false;
    spawn(remint(shared_from_this(), panelWebView_));
}

Task<void> Companion::remint(std::shared_ptr<Companion> self, std::shared_ptr<WebView> web) {
    const PanelSession outcome = co_await self->establishPanelSession();
    switch (outcome) {
    case PanelSession::ready:
        PlainLog::write("tarvo: re-minted the panel session — nobody had to sign in");
        self->panelShowingSignIn_ = false;
        // The reload is forced so the page comes back under the new session.
        self->showPanelPage(*web, true);
        break;
    case PanelSession::notSignedIn:
    case PanelSession::expired:
        self->showPanelSignIn();
        break;
    case PanelSession::failed:
        self->panelPageShown_.reset();
        web->loadHTML(unreachablePage);
        break;
    }
}

} // namespace tarvo
