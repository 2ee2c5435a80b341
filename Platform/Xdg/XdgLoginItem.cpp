/*
 * Writes two desktop entries for the program, both named entryName: an autostart entry under the
 * configuration folder, and an application entry under the data folder's "applications" that
 * registers the tarvo scheme handler. current resolves both folders from the environment;
 * registerMainApp creates each entry's folder before writing the entry atomically.
 */
#include "Platform/Xdg/XdgLoginItem.h"

#include <utility>

#include "Platform/Xdg/DesktopEntry.h"
#include "TarvoBase/AtomicFile.h"
#include "TarvoBase/BundleIdentifier.h"
#include "TarvoBase/FileCalls.h"
#include "TarvoBase/XdgBaseFolder.h"

namespace tarvo {

const std::string XdgLoginItem::entryName = std::string(bundleIdentifier) + ".desktop";

XdgLoginItem::XdgLoginItem(std::string executable, std::filesystem::path configFolder,
                           std::filesystem::path dataFolder)
    : executable_(std::move(executable)), configFolder_(std::move(configFolder)), dataFolder_(std::move(dataFolder)) {}

std::optional<XdgLoginItem> XdgLoginItem::current(std::string executable, const UserEnvironment& environment) {
    const char* home = environment.home.c_str();
    auto config = XdgBaseFolder::resolve(environment.configHome.c_str(), home, ".config");
    auto data = XdgBaseFolder::resolve(environment.dataHome.c_str(), home, ".local/share");
    // Both folders are needed; without either there is no item at all.
    if (!config || !data) return std::nullopt;
    return XdgLoginItem(std::move(executable), std::move(*config), std::move(*data));
}

void XdgLoginItem::registerMainApp() {
    // Quoted once for both entries; an executable path that is not UTF-8 throws before any folder
    // or file is made.
    const std::string program = DesktopEntry::quotedArgument(executable_);
    const std::string head = "[Desktop Entry]\nType=Application\nName=Tarvo\n";
    FileCalls::makeFolders(autostartFile().parent_path(), FileCalls::sharedFolderMode);
    AtomicFile::write(autostartFile(), head + "Exec=" + program + "\nX-GNOME-Autostart-enabled=true\n");
    FileCalls::makeFolders(schemeHandlerFile().parent_path(), FileCalls::sharedFolderMode);
    // The %u receives the tarvo address as an argument, and NoDisplay keeps this entry out of
    // application menus.
    AtomicFile::write(schemeHandlerFile(),
                      head + "Exec=" + program + " %u\nMimeType=x-scheme-handler/tarvo;\nNoDisplay=true\n");
}

} // namespace tarvo
