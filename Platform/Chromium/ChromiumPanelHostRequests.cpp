/*
 * Decides what becomes of each document request the browser pauses for the panel page and the
 * windows it opens, and turns chosen requests into downloads. The pauses asked for by
 * documentPatterns reach takePaused at two stages. takeRequest asks the navigation policy, and
 * follow records the answer in fetching_ by request id; takeResponse reads that entry back, passes
 * pages on and rewrites a download's headers to an attachment. The response is left in expected_
 * (by frame and address) or answered_ (by frame) for takeDownloadStart, which asks downloads_
 * where the file goes, while running_ and cancelled_ decide what takeDownloadProgress reports. A
 * popup is decided once, and closed when it is refused or its download starts.
 */
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Platform/Chromium/ChromiumPanelHost.h"
#include "TarvoBase/JsonReader.h"
#include "TarvoBase/Text.h"
#include "TarvoCore/Panel/PanelWebView.h"
#include "TarvoCore/Panel/WebAddress.h"

namespace tarvo {
namespace {

using Answer = PanelNavigation::Answer;

// Sent as Accept when a download is fetched with acceptsPages, in place of whatever Accept the
// request carried.
constexpr const char* acceptedPages = "text/html,application/xhtml+xml";

// The request's headers with Accept given as a page would ask for it.
Json acceptingPages(const Json& request) {
    Json headers = Json::array();
    const Json asked = request.value("headers", Json::object());
    for (const auto& [name, value] : asked.items()) {
        if (Text::lowercased(name) == "accept" || !value.is_string()) continue;
        Json header;
        header["name"] = name;
        header["value"] = value;
        headers.push_back(std::move(header));
    }
    Json accept;
    accept["name"] = "Accept";
    accept["value"] = acceptedPages;
    headers.push_back(std::move(accept));
    return headers;
}

// The answer's headers, saying that it is a file to save; a file name it gave stays.
Json asAttachment(const Json& responseHeaders) {
    Json headers = Json::array();
    bool named = false;
    for (const Json& header : responseHeaders) {
        Json kept = header;
        // Each Content-Disposition, in any case, keeps its parameters from the first ';' on:
        // "inline; filename=a.pdf" becomes "attachment; filename=a.pdf", and a bare "inline"
        // becomes "attachment".
        if (Text::lowercased(header.value("name", std::string())) == "content-disposition") {
            const std::string value = header.value("value", std::string());
            const auto parameters = value.find(';');
            kept["value"] = parameters == std::string::npos ? "attachment" : "attachment" + value.substr(parameters);
            named = true;
        }
        headers.push_back(std::move(kept));
    }
    // Without one, a plain attachment header is added so the answer is still saved.
    if (!named) {
        Json disposition;
        disposition["name"] = "Content-Disposition";
        disposition["value"] = "attachment";
        headers.push_back(std::move(disposition));
    }
    return headers;
}

// A redirect needs both a 3xx status and a Location header. A 3xx without Location, or a pause
// with no status (read as 0), is handled as a final answer.
bool isRedirect(const Json& paused) {
    const int status = paused.value("responseStatusCode", 0);
    if (status < 300 || status > 399) return false;
    const Json headers = paused.value("responseHeaders", Json::array());
    for (const Json& header : headers) {
        if (Text::lowercased(header.value("name", std::string())) == "location") return true;
    }
    return false;
}

// The browser names a request that got no answer in one word ("ConnectionRefused"); the page is
// told it in words.
std::string unreachableSentence(const std::string& reason) {
    std::string words;
    for (const char c : reason) {
        // Each capital after the first character starts a new word and all is lowered:
        // "ConnectionRefused" gives "connection refused". An empty reason reads "failed".
        if (std::isupper(static_cast<unsigned char>(c)) && !words.empty()) words += ' ';
        words += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (words.empty()) words = "failed";
    return "The file could not be fetched (" + words + "), so nothing was saved.";
}

// False for an address WebAddress cannot parse; otherwise the parsed scheme must equal one of
// `schemes` exactly.
bool hasScheme(const std::string& address, std::initializer_list<const char*> schemes) {
    const auto parsed = WebAddress::parse(address);
    if (!parsed) return false;
    for (const char* scheme : schemes) {
        if (parsed->scheme == scheme) return true;
    }
    return false;
}

} // namespace

// One pattern per stage, matching every address but only document requests, so each page or frame
// load pauses before it is sent and again when its answer arrives.
Json ChromiumPanelHost::documentPatterns() {
    Json patterns = Json::array();
    for (const char* stage : {"Request", "Response"}) {
        Json pattern;
        pattern["urlPattern"] = "*";
        pattern["resourceType"] = "Document";
        pattern["requestStage"] = stage;
        patterns.push_back(std::move(pattern));
    }
    Json params;
    params["patterns"] = std::move(patterns);
    return params;
}

void ChromiumPanelHost::takePaused(const std::string& sessionId, const Json& paused) {
    // A response-stage pause carries a status or an error reason; a request-stage one carries
    // neither.
    if (paused.contains("responseStatusCode") || paused.contains("responseErrorReason")) {
        takeResponse(sessionId, paused);
    } else {
        takeRequest(sessionId, paused);
    }
}

// A window opened on an address that is no request (a blank page, a blob) never pauses, so it is
// decided here: it has nothing to download and nothing of its own to show.
void ChromiumPanelHost::takePopupNavigation(Popup& popup, const Json& params) {
    // Only the popup's own top frame counts (its frame id equals the target id), and only until
    // the popup is decided.
    if (popup.decided || params.value("frameId", std::string()) != popup.targetId) return;
    // An http or https address will pause as a request and be decided in takeRequest.
    if (hasScheme(params.value("url", std::string()), {"http", "https"})) return;
    closeUndecided(popup);
}

// The browser refuses some first navigations of a window itself (a data: address in the top
// frame): nothing is requested, the window stays blank, and only a security entry in its log
// says so. Before its first request a window has nothing else to be refused.
void ChromiumPanelHost::takePopupLog(Popup& popup, const Json& params) {
    if (popup.decided || params.value("entry", Json::object()).value("source", std::string()) != "security") return;
    closeUndecided(popup);
}

void ChromiumPanelHost::closeUndecided(Popup& popup) {
    popup.decided = true;
    // Copied first: closePopupOf erases the entry `popup` refers to, so the reference must not be
    // read after it.
    const std::string targetId = popup.targetId;
    closePopupOf(targetId);
}

void ChromiumPanelHost::takeRequest(const std::string& sessionId, const Json& paused) {
    const std::string requestId = paused.value("requestId", std::string());
    const Json request = paused.value("request", Json::object());
    const std::string url = request.value("url", std::string());
    const std::string frameId = paused.value("frameId", std::string());
    // For a redirect chain, originalURL stays the first address, which a download reports.
    std::string originalURL = url;
    // A redirect of a download goes on as the download; any other is a navigation of its own.
    if (const auto before = fetching_.find(paused.value("redirectedRequestId", std::string()));
        before != fetching_.end()) {
        // The entry is moved out from under the earlier request id. A download's entry is stored
        // again under this id, so its response and any further redirect still find it.
        Fetching fetching = std::move(before->second);
        fetching_.erase(before);
        if (fetching.download) {
            // Accept is rewritten again on each redirect of such a download. An empty Json is no
            // array, so proceed leaves the request's headers as they are.
            const Json headers = fetching.acceptsPages ? acceptingPages(request) : Json();
            fetching_[requestId] = std::move(fetching);
            proceed(sessionId, requestId, headers);
            return;
        }
        originalURL = fetching.originalURL;
    }
    const bool ofThePage = opened_ && sessionId == opened_->sessionId;
    const auto popup = popups_.find(sessionId);
    // Without a policy, or from a session that is neither the page nor a known popup, the request
    // goes on unasked and with no fetching_ entry, so its response is passed on as a page.
    if (!navigation_ || (!ofThePage && popup == popups_.end())) {
        proceed(sessionId, requestId);
        return;
    }
    PanelNavigation::Action action;
    action.url = url;
    action.shownPage = shownPage_;
    std::optional<std::string> popupTarget;
    if (popup != popups_.end()) {
        // A window of the page's own has nothing of its own to show: all it may do is download.
        if (popup->second.decided) {
            abort(sessionId, requestId);
            return;
        }
        // Marked before the policy is asked, so takePopupNavigation and takePopupLog leave it
        // alone and any later request of it is aborted.
        popup->second.decided = true;
        popupTarget = popup->second.targetId;
        action.frame = PanelRoute::Frame::newWindow;
    } else {
        action.frame = frameId == opened_->targetId ? PanelRoute::Frame::main : PanelRoute::Frame::sub;
        // A link reported as a download by takeReport is found by frame and address. Erasing the
        // pair means only its first request is asked with shouldPerformDownload.
        action.shouldPerformDownload = downloadLinks_.erase({frameId, url}) > 0;
    }
    auto answer = [&](Answer decided) {
        follow(sessionId, requestId, request, originalURL, decided, popupTarget);
    };
    navigation_->decidePolicy(action, answer);
}

void ChromiumPanelHost::follow(const std::string& sessionId, const std::string& requestId, const Json& request,
                               const std::string& originalURL, Answer answer,
                               const std::optional<std::string>& popupTarget) {
    // Every continued request records a Fetching under its id: allow without a popup records a
    // page, and the download answers record a download. Cancel, and allow for a popup, fall
    // through to the abort below.
    Fetching fetching{originalURL};
    switch (answer) {
    case Answer::allow:
        if (!popupTarget) {
            fetching_[requestId] = std::move(fetching);
            proceed(sessionId, requestId);
            return;
        }
        // A popup allowed to show a page is still refused and closed: it may only download.
        break;
    case Answer::cancel: break;
    case Answer::download:
        fetching.download = true;
        fetching_[requestId] = std::move(fetching);
        proceed(sessionId, requestId);
        return;
    case Answer::cancelAndDownload:
    case Answer::cancelAndDownloadToOpen:
        fetching.download = true;
        fetching.acceptsPages = true;
        fetching.opens = answer == Answer::cancelAndDownloadToOpen;
        fetching_[requestId] = std::move(fetching);
        // Both cancel-and-download answers refetch with Accept rewritten and remember acceptsPages
        // for redirects; only cancelAndDownloadToOpen sets opens.
        proceed(sessionId, requestId, acceptingPages(request));
        return;
    }
    abort(sessionId, requestId);
    if (popupTarget) closePopupOf(*popupTarget);
}

void ChromiumPanelHost::takeResponse(const std::string& sessionId, const Json& paused) {
    const std::string requestId = paused.value("requestId", std::string());
    const std::string url = paused.value("request", Json::object()).value("url", std::string());
    const std::string frameId = paused.value("frameId", std::string());
    Fetching fetching{url};
    const auto found = fetching_.find(requestId);
    // Copied, not moved: a redirect keeps the entry for the next request, which looks it up under
    // its redirectedRequestId.
    if (found != fetching_.end()) fetching = found->second;
    // The redirect's own request comes next, and finds what this one was for.
    if (isRedirect(paused)) {
        // The response is continued unchanged, so the browser follows the redirect itself.
        proceed(sessionId, requestId, Json(), true);
        return;
    }
    if (found != fetching_.end()) fetching_.erase(found);
    const PanelDownloads::Tell telling = [this](const std::string& script) { tell(script); };
    if (paused.contains("responseErrorReason")) {
        // A failed download is aborted, its popup (if the frame is one) closed, and the page told
        // why in words. A failed page load is passed on as it is.
        if (fetching.download) {
            abort(sessionId, requestId);
            closePopupOf(frameId);
            downloads_.fail(requestId, unreachableSentence(paused.value("responseErrorReason", std::string())),
                            telling);
        } else {
            proceed(sessionId, requestId, Json(), true);
        }
        return;
    }
    PanelDownloads::Response response{paused.value("responseStatusCode", 0), url};
    if (!fetching.download) {
        // A page's response is kept per frame, replacing that frame's earlier one, in case the
        // browser saves it as a download of its own.
        answered_[frameId] = Expected{std::move(fetching), std::move(response)};
        proceed(sessionId, requestId, Json(), true);
        return;
    }
    PanelDownloads::Download download;
    download.id = requestId;
    download.originalURL = fetching.originalURL;
    download.response = response;
    download.page = shownPage_;
    // When downloads_ refuses, nothing is fetched and a popup that asked for it is closed.
    if (downloads_.refused(download, telling)) {
        abort(sessionId, requestId);
        closePopupOf(frameId);
        return;
    }
    // Keyed by frame and address, which is how takeDownloadStart matches the browser's download of
    // this answer.
    expected_[{frameId, url}] = Expected{std::move(fetching), std::move(response)};
    Json params;
    params["requestId"] = requestId;
    params["responseCode"] = paused.value("responseStatusCode", 200);
    // With Content-Disposition set to attachment the browser saves the body rather than showing
    // it, and its download event leads to takeDownloadStart.
    params["responseHeaders"] = asAttachment(paused.value("responseHeaders", Json::array()));
    send("Fetch.continueResponse", std::move(params), sessionId);
}

// The link script's report of a click whose default it prevented.
void ChromiumPanelHost::takeReport(const Json& params) {
    if (params.value("name", std::string()) != PanelWebView::reportBinding) return;
    const auto frame = contextFrames_.find(params.value("executionContextId", 0LL));
    const auto report = JsonReader::parse(params.value("payload", std::string()));
    // The frame comes from the calling execution context. A report from an unknown context, a
    // payload that is not a JSON object, or the lack of a policy ends it here.
    if (frame == contextFrames_.end() || !report || !report->is_object() || !navigation_) return;
    const std::string kind = report->value("kind", std::string());
    const std::string url = report->value("url", std::string());
    const std::string frameId = frame->second;
    if (kind == "panel" && hasScheme(url, {"tarvo-panel"})) {
        PanelNavigation::Action action;
        action.url = url;
        action.shownPage = shownPage_;
        action.frame = frameId == opened_->targetId ? PanelRoute::Frame::main : PanelRoute::Frame::sub;
        // The engine was kept from following the link: whatever the answer, nothing is loaded.
        navigation_->decidePolicy(action, [](Answer) {});
    } else if (kind == "download" && hasScheme(url, {"http", "https"})) {
        // The pair is remembered and the frame navigated to the address; the request that follows
        // pauses in takeRequest, which finds the pair.
        downloadLinks_.insert({frameId, url});
        Json navigate;
        navigate["url"] = url;
        navigate["frameId"] = frameId;
        send("Page.navigate", std::move(navigate), opened_->sessionId);
    }
}

void ChromiumPanelHost::takeDownloadStart(const Json& params) {
    const std::string guid = params.value("guid", std::string());
    const std::string frameId = params.value("frameId", std::string());
    const std::string url = params.value("url", std::string());
    PanelDownloads::Download download;
    download.id = guid;
    download.originalURL = url;
    download.suggestedFilename = params.value("suggestedFilename", std::string());
    download.page = shownPage_;
    bool opens = false;
    // What this host knew replaces the browser's own address. First comes an answer it turned into
    // a download (expected_, consumed here and carrying opens); failing that, the frame's last
    // page answer when its address matches, which is kept.
    if (const auto expected = expected_.find({frameId, url}); expected != expected_.end()) {
        download.originalURL = expected->second.fetching.originalURL;
        download.response = expected->second.response;
        opens = expected->second.fetching.opens;
        expected_.erase(expected);
    } else if (const auto answered = answered_.find(frameId);
               answered != answered_.end() && answered->second.response.url == url) {
        download.originalURL = answered->second.fetching.originalURL;
        download.response = answered->second.response;
    }
    if (opens) downloads_.openWhenSaved(guid);
    const PanelDownloads::Tell telling = [this](const std::string& script) { tell(script); };
    // An accepted download is followed in running_. A refused one goes into cancelled_, so its
    // ending is not reported, and the browser is told to cancel it.
    if (downloads_.decideDestination(download, telling)) {
        running_.insert(guid);
    } else {
        cancelled_.insert(guid);
        Json cancel;
        cancel["guid"] = guid;
        send("Browser.cancelDownload", std::move(cancel), "");
    }
    // A popup whose frame started the download has done all it may and is closed.
    closePopupOf(frameId);
}

void ChromiumPanelHost::takeDownloadProgress(const Json& params) {
    const std::string guid = params.value("guid", std::string());
    const std::string state = params.value("state", std::string());
    if (state != "completed" && state != "canceled") return;
    // A download this host cancelled is forgotten here without a report, and one never recorded as
    // running is ignored.
    if (cancelled_.erase(guid) > 0 || running_.erase(guid) == 0) return;
    if (state == "canceled") {
        downloads_.fail(guid, "The download stopped before it was complete.");
        return;
    }
    // Without a filePath, the file is taken to be named by its guid in the staging folder. Finding
    // that folder may throw, and that is reported as the download's failure.
    std::filesystem::path written = params.value("filePath", std::string());
    if (written.empty()) {
        try {
            written = downloads_.stagingFolder() / guid;
        } catch (const std::system_error& failure) {
            downloads_.fail(guid, failure.code().message());
            return;
        }
    }
    downloads_.finish(guid, written);
}

void ChromiumPanelHost::proceed(const std::string& sessionId, const std::string& requestId, const Json& headers,
                                bool answered) {
    Json params;
    params["requestId"] = requestId;
    // Headers go only when given as an array; a null Json keeps the request's own.
    if (headers.is_array()) params["headers"] = headers;
    send(answered ? "Fetch.continueResponse" : "Fetch.continueRequest", std::move(params), sessionId);
}

void ChromiumPanelHost::abort(const std::string& sessionId, const std::string& requestId) {
    Json params;
    params["requestId"] = requestId;
    params["errorReason"] = "Aborted";
    send("Fetch.failRequest", std::move(params), sessionId);
}

void ChromiumPanelHost::closePopupOf(const std::string& frameId) {
    for (auto popup = popups_.begin(); popup != popups_.end(); ++popup) {
        // A popup is found by its target id, which is also its top frame's id, so any other frame
        // id closes nothing.
        if (popup->second.targetId != frameId) continue;
        Json close;
        close["targetId"] = frameId;
        send("Target.closeTarget", std::move(close), "");
        // Returns right after erasing, since the iterator is no longer valid.
        popups_.erase(popup);
        return;
    }
}

} // namespace tarvo
