#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TarvoCompanion/Companion.h"
#include "TarvoCompanion/Menu/PressOutcome.h"
#include "TarvoCompanion/Setup/SetupButton.h"
#include "TarvoDesign/Tokens/TarvoColour.h"

namespace tarvo {

// The window where the user lets the service operate this computer: the two switches, the three
// permissions with the way to each one's settings, and the restart that makes one take effect.
// Everything it shows is read afresh from the operator's permissions on each request, and
// everything it changes goes through them. A row says "Checking" only until the first reading;
// on a computer described by `Here`, a permission the reading could not tell then says why it
// has no meaning here, and one that is off offers this desktop's own settings where it has them,
// else says what to do. The window is made on the first `show` and only hidden when closed. Lives
// on the main loop.
class OperatingSetupModel {
public:
    static constexpr std::string_view title = "Operate this Mac";
    static constexpr int width = 480;
    static constexpr int height = 620;

    struct Switch {
        std::string id;
        std::string title;
        std::string line;
        bool on = false;
        bool operator==(const Switch&) const = default;
    };
    struct PermissionRow {
        std::string title;
        // Nothing while it cannot be told.
        std::optional<bool> granted;
        TarvoColour colour;
        // The system symbol on the row's mark: "checkmark", "xmark" or "ellipsis".
        std::string mark;
        // "On", "Off" or "Checking".
        std::string word;
        // The second line's text, before its buttons; nothing where it has only buttons or none.
        std::optional<std::string> note;
        std::vector<SetupButton> buttons;
        bool operator==(const PermissionRow&) const = default;
    };
    // What stands for one permission on this computer, and how the user changes it here.
    struct PermissionHere {
        // Opens this desktop's own settings page for it; nothing where the desktop has none.
        std::function<void()> openSettings{};
        // What to do here when it is off and no settings page opens, in one sentence.
        std::string whenOff{};
        // Why it has no meaning here, once a reading could not tell it.
        std::string whenUnknown{};
    };
    // This computer, where it is not the home platform whose rows open its privacy panes.
    struct Here {
        std::string intro{};
        PermissionHere accessibility{};
        PermissionHere screenRecording{};
        PermissionHere fullDiskAccess{};
        // Why whether the screen is locked, and whose it is, cannot be told here, and what to do.
        std::string sessionUnknown{};
        // Why nothing keeps this computer awake here, where nothing can; nothing where it can.
        std::optional<std::string> nothingKeepsAwake{};
    };

    struct Page {
        std::string heading;
        std::string intro;
        Switch operate;
        // Accessibility, Screen Recording, Full Disk Access.
        std::vector<PermissionRow> rows;
        // While the system asks the user whether the screen may still be seen.
        std::optional<std::string> screenRecordingNote;
        Switch keepAwake;
    };

    explicit OperatingSetupModel(std::shared_ptr<Companion> companion, std::optional<Here> here = std::nullopt);

    // Makes the window the first time, brings it to the front, and starts a fresh reading.
    void show();
    void close() { visible_ = false; }
    bool exists() const { return made_; }
    bool isVisible() const { return visible_; }
    int timesFronted() const { return timesFronted_; }

    Page page() const;
    // Raised when the page may read otherwise.
    ChangeSignal& changes() const { return companion_->faceChanges(); }
    PressOutcome press(std::string_view id);

    // Puts the window on the desktop's screen at each `show`, where there is a display.
    std::function<void()> onShow;

    // The operate switch's second line: while on, why this computer cannot be operated yet, in
    // the readiness's own sentences, or, on a computer `here` describes, in the words its rows
    // use, each missing thing once.
    static std::string operateLine(bool allowed, const std::optional<OperatorCaps>& caps, const Here* here = nullptr);

private:
    PermissionRow row(std::string_view id, std::string title, std::optional<bool> granted, bool needsRestart,
                      bool read) const;
    const PermissionHere* hereFor(std::string_view id) const;

    std::shared_ptr<Companion> companion_;
    std::optional<Here> here_;
    bool made_ = false;
    bool visible_ = false;
    int timesFronted_ = 0;
};

} // namespace tarvo
