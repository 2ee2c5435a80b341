#include "TarvoCompanion/Ports/UnavailableSettingsPanes.h"

#include <array>
#include <utility>

#include "TarvoBase/PlainLog.h"
#include "TarvoCore/Operator/Readiness/MacSettingPane.h"

namespace tarvo {

namespace {

// The panes as a person names them: the address itself is the home platform's and means nothing
// to the person reading this computer's log.
constexpr std::array<std::pair<MacSettingPane::Case, std::string_view>, 5> paneNames{{
    {MacSettingPane::fullDiskAccess, "Full Disk Access"},
    {MacSettingPane::accessibility, "Accessibility"},
    {MacSettingPane::filesAndFolders, "Files and Folders"},
    {MacSettingPane::screenRecording, "Screen Recording"},
    {MacSettingPane::automation, "Automation"},
}};

} // namespace

std::string UnavailableSettingsPanes::nameOf(const std::string& address) {
    for (const auto& [pane, name] : paneNames) {
        if (MacSettingPane(pane).url() == address) return std::string(name);
    }
    return "that request";
}

void UnavailableSettingsPanes::open(const std::string& address) {
    PlainLog::write("tarvo: this computer has no system settings to open for " + nameOf(address));
}

} // namespace tarvo
