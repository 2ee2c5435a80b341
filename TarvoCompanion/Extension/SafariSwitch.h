#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TarvoBase/BundleInfo.h"
#include "TarvoBase/Logger.h"
#include "TarvoBase/Task.h"
#include "TarvoCore/Ports/BrowserLocator.h"

namespace tarvo {

// The browser extension as the program can see it: whether this copy carries its handler, what
// the browser says about it, and the way to its settings. No browser on this computer tells a
// program whether an extension is switched on, nor shows an extension's settings on request.
class SafariSwitch {
public:
    // The extension's own identifier, the program's followed by ".safari".
    static constexpr std::string_view extensionIdentifier = "com.tarvo.companion.safari";
    // Whether the browser has the extension switched on; nothing when it does not say.
    using AskBrowser = std::function<Task<std::optional<bool>>()>;

    // The "safari" category of the named log.
    static const Logger& log();

    // `handler`: the handler's executable as the bundle information names it; `askBrowser`
    // nothing where no browser answers; `browser` the name of the browser the extension runs in;
    // `show` opens the extension's settings there, nothing where no browser can.
    SafariSwitch(std::optional<std::filesystem::path> handler, AskBrowser askBrowser, std::string browser = "Safari",
                 std::function<void()> show = nullptr);
    // The handler the program's bundle information names, and no browser that answers.
    static SafariSwitch ofThisProgram(const BundleInfo& bundle = BundleInfo::main());
    // On Linux the extension runs in the first browser of the Chromium family used here (its
    // folder under `config`, the XDG configuration folder), which tells from its preferences
    // whether the extension is on and shows its extensions page. With no such browser nothing
    // is carried, so nothing is offered.
    static SafariSwitch inChromiumBrowser(const BundleInfo& bundle, const std::filesystem::path& config,
                                          std::shared_ptr<BrowserLocator> browsers);

    // The named handler is there and executable; looked at afresh each time.
    bool isEmbedded() const;
    // Nothing, without asking the browser, when the extension is not carried.
    Task<std::optional<bool>> isOn() const;
    const std::string& browserName() const { return browser_; }
    // Fire and forget: the extension's settings in its browser, or a line that there is none.
    // Answers, in a sentence for the person who asked, which of the two it was.
    std::string showInSafari() const;

private:
    std::optional<std::filesystem::path> handler_;
    AskBrowser askBrowser_;
    std::string browser_;
    std::function<void()> show_;
};

} // namespace tarvo
