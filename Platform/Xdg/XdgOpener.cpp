/*
 * Opens an address by starting the xdg-open found on searchPath_, and logs a line asking the user
 * to open it by hand whenever that cannot happen: no xdg-open, a start that throws, or an
 * unsuccessful end. The result arrives later through the callback given to launchQuietly.
 */
#include "Platform/Xdg/XdgOpener.h"

#include <string>
#include <system_error>
#include <utility>

#include "Platform/Process/SearchPath.h"
#include "TarvoBase/PlainLog.h"

namespace tarvo {

XdgOpener::XdgOpener(std::shared_ptr<ProcessRunner> runner, std::string searchPath)
    : runner_(std::move(runner)), searchPath_(std::move(searchPath)) {}

void XdgOpener::open(const std::string& address) {
    // Searched at each call, so an xdg-open installed later is found.
    const std::optional<std::string> xdgOpen = findXdgOpen();
    if (!xdgOpen) {
        PlainLog::error("tarvo: found no xdg-open to show a web page with — open " + address + " by hand");
        return;
    }
    // Without a desktop, xdg-open explains itself at length; one line says that it failed.
    auto ended = [address](const ProcessRunner::Result& result) {
        if (result.exitCode == 0) return;
        // With no exit code the process is taken as ended by a signal, shown as 0 when that is
        // missing too.
        const std::string how = result.exitCode ? "exit status " + std::to_string(*result.exitCode)
                                                : "signal " + std::to_string(result.signal.value_or(0));
        PlainLog::error("tarvo: xdg-open could not show the page (" + how + ") — open " + address + " by hand");
    };
    try {
        runner_->launchQuietly(*xdgOpen, {address}, std::move(ended));
    } catch (const std::system_error& failure) {
        PlainLog::error(std::string("tarvo: ") + failure.what() + " — open " + address + " by hand");
    }
}

std::optional<std::string> XdgOpener::findXdgOpen() const { return SearchPath::find(searchPath_, "xdg-open"); }

} // namespace tarvo
