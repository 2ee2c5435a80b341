#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TarvoBase/Clock.h"

namespace tarvo {

// The applications installed on a Linux desktop: the entries in "applications" under each XDG
// data folder. An application is known by its desktop-file id, the entry's path below
// "applications" with "/" made "-" and without ".desktop"; of two entries with one id, the one in
// the earlier folder stands and hides the other, even when it is itself hidden. Entries come and
// go while the companion runs: each call looks at every entry file, and reads them again when
// one has come, gone or changed.
class DesktopApplications {
public:
    struct Entry {
        std::string id;
        // The entry's Name, else its id.
        std::string name;
        std::optional<std::string> startupWMClass;
        std::string exec;
        std::filesystem::path file;
        bool operator==(const Entry&) const = default;
    };

    // `dataFolders` in order of precedence (`xdgDataFolders`); `clock`'s date
    // tells how recently an entry changed.
    explicit DesktopApplications(std::vector<std::filesystem::path> dataFolders,
                                 std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>());

    // Every application that may be started: Type=Application and not Hidden, in the order of the
    // folders, each folder's entries by name. A folder that cannot be read adds none. What the
    // last call read is kept, shared with copies, and given again while no entry file has come,
    // gone or changed (its device, inode, size and times), unless one had changed too recently
    // for its times to tell a later change.
    std::vector<Entry> list() const;

    // The application of the id `id` exactly as written (a trailing ".desktop" allowed), looked up
    // by its file without listing any folder.
    std::optional<Entry> withId(std::string_view id) const;

    // What a window tells of the application that made it; any of them may be empty.
    struct WindowKeys {
        // The toolkit's application id (`_GTK_APPLICATION_ID`), by convention the desktop-file id.
        std::string applicationId;
        // WM_CLASS: the class and the instance name.
        std::string wmClass;
        std::string wmInstance;
        // The file name of the program the window's process runs.
        std::string program;
    };

    // The application a window belongs to, by the keys in the order of their strength, letter
    // case ignored: an entry whose id is the application id; else whose StartupWMClass is the
    // class or the instance; else whose id is the class or the instance; else whose Exec starts
    // the program. The first such entry of each rule, in list order.
    static const Entry* ofWindow(const std::vector<Entry>& entries, const WindowKeys& keys);

    // The file name of the program an Exec value starts (past an `env` and its settings).
    static std::string programOf(std::string_view exec);

    struct Kept;

private:
    std::vector<std::filesystem::path> dataFolders_;
    std::shared_ptr<const Clock> clock_;
    std::shared_ptr<Kept> kept_;
};

} // namespace tarvo
