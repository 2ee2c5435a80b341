/*
 * Tells whether this copy carries the extension's handler, asks a Chromium-family browser whether
 * the extension is on, and opens the browser's extensions page. ofThisProgram takes only the
 * handler path from the bundle information, with no browser to ask. inChromiumBrowser adds two
 * things for the first Chromium browser used under the config folder: a profile query run through
 * onWorker, and an opener that is spawned as a task and not awaited. isOn checks the handler on
 * disk each time before it asks the browser. showInSafari either starts the opener or logs that
 * there is none, and returns a sentence in both cases.
 */
#include "TarvoCompanion/Extension/SafariSwitch.h"

#include <string>
#include <system_error>
#include <utility>

#include "Platform/Chromium/ChromiumFamily.h"
#include "TarvoBase/BundleIdentifier.h"
#include "TarvoBase/OnWorker.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/RegularFile.h"
#include "TarvoBase/Spawn.h"

namespace tarvo {

namespace {

// The host manifest sits in the handler's own folder, and the extension id is read out of it.
constexpr std::string_view hostManifestName = "com.tarvo.companion.safari.json";

// Returns nothing when the manifest is refused, which is logged, or when reading fails with a
// system error, which is not. Exceptions of other types reach the caller.
std::optional<std::string> extensionIdBeside(const std::filesystem::path& handler) {
    try {
        return ChromiumFamily::extensionIdOf(
            RegularFile::read(handler.parent_path() / hostManifestName, ChromiumFamily::manifestLimit));
    } catch (const RegularFile::Refused& refused) {
        PlainLog::error("tarvo: did not read the extension's host manifest beside " + handler.string() + " — " +
                        refused.what());
        return std::nullopt;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// The parameters are taken by value so that the coroutine owns them across the co_await;
// references could dangle once it suspends.
Task<std::optional<bool>> askProfile(std::filesystem::path folder, std::string extensionId) {
    auto read = [folder, extensionId] { return ChromiumFamily::extensionOn(folder, extensionId); };
    co_return co_await onWorker(read);
}

Task<void> openExtensionsPage(std::shared_ptr<BrowserLocator> browsers, ChromiumFamily::Browser browser,
                              std::string address) {
    // The bundle identifier is copied into a std::string so the lambda holds its own text. The
    // lambda returns false when the locator knows no application for that identifier.
    auto open = [browsers, bundleIdentifier = std::string(browser.bundleIdentifier), address] {
        const auto application = browsers->applicationLocation(bundleIdentifier);
        if (!application) return false;
        browsers->open(address, *application);
        return true;
    };
    // Failures are logged here, never rethrown, because show spawns this task and nothing awaits
    // it.
    try {
        if (!co_await onWorker(open)) {
            PlainLog::error("tarvo: found no " + std::string(browser.name) + " to show the extension's settings in");
        }
    } catch (const std::exception& failure) {
        PlainLog::error("tarvo: could not show the extension's settings in " + std::string(browser.name) + ": " +
                        failure.what());
    }
}

} // namespace

// This function-local static is built on the first call, and every SafariSwitch shares it.
const Logger& SafariSwitch::log() {
    static const Logger logger(std::string(bundleIdentifier), "safari");
    return logger;
}

SafariSwitch::SafariSwitch(std::optional<std::filesystem::path> handler, AskBrowser askBrowser, std::string browser,
                           std::function<void()> show)
    : handler_(std::move(handler)), askBrowser_(std::move(askBrowser)), browser_(std::move(browser)),
      show_(std::move(show)) {}

SafariSwitch SafariSwitch::ofThisProgram(const BundleInfo& bundle) {
    const std::optional<std::string> handler = bundle.string(BundleInfo::safariHandlerKey);
    // An absent key and an empty string both leave no handler, so isEmbedded is false and isOn
    // answers nothing.
    if (!handler || handler->empty()) return SafariSwitch(std::nullopt, nullptr);
    return SafariSwitch(std::filesystem::path(*handler), nullptr);
}

SafariSwitch SafariSwitch::inChromiumBrowser(const BundleInfo& bundle, const std::filesystem::path& config,
                                             std::shared_ptr<BrowserLocator> browsers) {
    const std::vector<ChromiumFamily::Browser> used = ChromiumFamily::usedUnder(config);
    const SafariSwitch carried = ofThisProgram(bundle);
    // With no Chromium browser or no handler, the browser name is empty, so showInSafari reads "a
    // browser".
    if (used.empty() || !carried.handler_) return SafariSwitch(std::nullopt, nullptr, "");
    const ChromiumFamily::Browser browser = used.front();
    const std::optional<std::string> extensionId = extensionIdBeside(*carried.handler_);
    AskBrowser askBrowser;
    // Without an extension id, askBrowser stays empty, so isOn answers nothing without reading the
    // profile.
    if (extensionId) {
        askBrowser = [folder = config / browser.configFolder, id = *extensionId] { return askProfile(folder, id); };
    }
    std::function<void()> show;
    if (browsers) {
        const std::string address = "chrome://extensions/" + (extensionId ? "?id=" + *extensionId : std::string());
        show = [browsers, browser, address] { spawn(openExtensionsPage(browsers, browser, address)); };
    }
    return SafariSwitch(carried.handler_, std::move(askBrowser), std::string(browser.name), std::move(show));
}

// status follows links. Any one of the three execute bits counts: mode 0755 or 0700 passes, while
// 0644 fails.
bool SafariSwitch::isEmbedded() const {
    if (!handler_) return false;
    std::error_code failed;
    const auto status = std::filesystem::status(*handler_, failed);
    if (failed || !std::filesystem::is_regular_file(status)) return false;
    using std::filesystem::perms;
    return (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
}

Task<std::optional<bool>> SafariSwitch::isOn() const {
    if (!isEmbedded() || !askBrowser_) co_return std::nullopt;
    co_return co_await askBrowser_();
}

// The sentence says the opening has begun, not that it worked; a missing application or a failure
// shows only in the log.
std::string SafariSwitch::showInSafari() const {
    if (show_) {
        show_();
        return "Opening the extension's settings in " + browser_ + ".";
    }
    const std::string none = browser_.empty() ? "a browser" : browser_;
    log().log(LogLevel::standard, "this computer has no " + none + " to show the extension's settings in");
    return "This computer has no " + none + " to show the extension's settings in.";
}

} // namespace tarvo
