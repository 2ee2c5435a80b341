#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Xdg/DesktopApplications.h"
#include "TarvoBase/ProcessRunner.h"
#include "TarvoCompanion/Operator/OperatingSetupModel.h"

namespace tarvo {

// The operating window's rows on a Linux desktop. What stands for each permission here: the
// accessibility bus for Accessibility, the X server's leave to read the screen for Screen
// Recording, the home folder for Full Disk Access, logind for the screen's lock and for keeping the
// computer awake. Only Accessibility has a settings page of its own, on the desktops that have
// one; the rest say in a sentence what to do.
class DesktopPermissionsHere {
public:
    // Each desktop's accessibility settings, by the name XDG_CURRENT_DESKTOP gives the desktop,
    // as the desktop entry that opens them.
    struct SettingsPage {
        std::string_view desktop;
        std::string_view entryId;
    };
    static constexpr std::array<SettingsPage, 4> accessibilityPages{{
        {"GNOME", "gnome-universal-access-panel"},
        {"KDE", "kcm_access"},
        {"XFCE", "xfce4-accessibility-settings"},
        {"MATE", "mate-at-properties"},
    }};

    // The entry of this desktop's own accessibility settings, installed here; nothing on a desktop
    // without one. `currentDesktop` is XDG_CURRENT_DESKTOP: names separated by ":".
    static std::optional<DesktopApplications::Entry> accessibilitySettings(const char* currentDesktop,
                                                                           const DesktopApplications& applications);

    // The rows' words, and the settings entry started by `runner` (its program looked up on
    // `searchPath`) when there is one. `logindRuns`: whether logind runs here, which alone can
    // keep this computer awake.
    static OperatingSetupModel::Here here(std::optional<DesktopApplications::Entry> accessibilitySettings,
                                          std::shared_ptr<ProcessRunner> runner, std::string searchPath,
                                          bool logindRuns);
};

} // namespace tarvo
