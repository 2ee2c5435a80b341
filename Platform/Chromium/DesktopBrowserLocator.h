#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TarvoBase/ProcessRunner.h"
#include "TarvoCore/Ports/BrowserLocator.h"

namespace tarvo {

// The browsers of a Linux desktop: an application entry in "applications" under one of the XDG
// data folders marks a browser installed, "xdg-settings" names the default one, and a browser
// is started as its entry's Exec line says. Browsers are known here by the identifiers the
// companion uses everywhere, each matched to the entry names its Linux builds install.
class DesktopBrowserLocator final : public BrowserLocator {
public:
    // `dataFolders` in order of precedence (`xdgDataFolders`); `searchPath` is a PATH value;
    // without `hasDisplay` no browser is started, since each would open a window.
    DesktopBrowserLocator(std::vector<std::filesystem::path> dataFolders, std::string searchPath,
                          std::shared_ptr<ProcessRunner> runner, bool hasDisplay);

    std::optional<std::string> applicationLocation(const std::string& bundleIdentifier) override;
    std::optional<std::string> defaultBrowser() override;
    // Started quietly, its own output kept out of the program's log, with one line of what was
    // opened; throws where it cannot be started, saying why.
    void open(const std::string& address, const std::string& application) override;

private:
    std::vector<std::filesystem::path> dataFolders_;
    std::string searchPath_;
    std::shared_ptr<ProcessRunner> runner_;
    bool hasDisplay_;
};

} // namespace tarvo
