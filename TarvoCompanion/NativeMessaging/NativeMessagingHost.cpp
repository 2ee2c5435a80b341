#include "TarvoCompanion/NativeMessaging/NativeMessagingHost.h"

#include <string>
#include <system_error>

#include "Platform/Chromium/ChromiumFamily.h"
#include "TarvoBase/FileCalls.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/PrivateFolder.h"
#include "TarvoBase/RegularFile.h"
#include "TarvoBase/XdgBaseFolder.h"

namespace tarvo {
namespace {

std::optional<std::string> contentsOf(const std::filesystem::path& file) {
    try {
        return RegularFile::read(file, ChromiumFamily::manifestLimit);
    } catch (const RegularFile::Refused& refused) {
        PlainLog::error("tarvo: did not read the host manifest " + file.string() + " — " + refused.what());
        return std::nullopt;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

} // namespace

NativeMessagingHost::Outcome NativeMessagingHost::install(const std::filesystem::path& handler,
                                                          const std::filesystem::path& hostsFolder) {
    std::error_code failed;
    if (!std::filesystem::is_regular_file(handler, failed)) return Outcome::noHandler;
    const std::optional<std::string> manifest = contentsOf(handler.parent_path() / manifestName);
    const std::string name(manifestName);
    // The browser's own folder is followed as the browser follows it; the hosts folder in it is
    // written in only when it is a real folder of this user's, so that a link there never has a
    // same-named file elsewhere replaced or removed.
    const std::filesystem::path browserFolder = hostsFolder.parent_path();
    const std::filesystem::path hostsName = hostsFolder.filename();
    // A copy left by a build that had an origin would start a handler that no longer answers it.
    if (!manifest) {
        if (!FileCalls::lstat(hostsFolder)) return Outcome::noManifest;
        const FileDescriptor hosts = PrivateFolder::sharedFolder(browserFolder, hostsName, false);
        if (!FileCalls::entryStatusAt(hosts, name)) return Outcome::noManifest;
        FileCalls::removeAt(hosts, name, false);
        return Outcome::removed;
    }
    const FileDescriptor hosts = PrivateFolder::sharedFolder(browserFolder, hostsName, true);
    if (contentsOf(hostsFolder / manifestName) == manifest) return Outcome::current;
    PrivateFolder::writeReplacing(hosts, name, *manifest);
    return Outcome::written;
}

std::vector<NativeMessagingHost::HostsFolder> NativeMessagingHost::hostsFolders(const char* xdgConfigHome,
                                                                                const char* home) {
    std::vector<HostsFolder> folders;
    const auto config = XdgBaseFolder::resolve(xdgConfigHome, home, ".config");
    if (!config) return folders;
    for (const ChromiumFamily::Browser& browser : ChromiumFamily::usedUnder(*config)) {
        folders.push_back({std::string(browser.name), *config / browser.configFolder / "NativeMessagingHosts"});
    }
    return folders;
}

} // namespace tarvo
