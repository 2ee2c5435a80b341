/*
 * Resolves the program's XDG folders, makes them private to the user, and chooses a file-backed or
 * an in-memory store for settings and secrets. Each resolver answers nothing when no absolute
 * folder is named. The callers turn that into a memory store, an empty path or a skipped folder
 * rather than a failure.
 */
#include "TarvoCompanion/Wiring/ProgramFolders.h"

#include <system_error>

#include "Platform/Secrets/FileSecretStore.h"
#include "TarvoBase/FileSettingsStore.h"
#include "TarvoBase/MemorySettingsStore.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/PrivateFolder.h"
#include "TarvoBase/XdgBaseFolder.h"
#include "TarvoCore/Ports/MemorySecretStore.h"

namespace tarvo {

std::optional<std::filesystem::path> programData(const UserEnvironment& environment) {
    return XdgBaseFolder::programData(environment.dataHome.c_str(), environment.home.c_str());
}

std::optional<std::filesystem::path> programCache(const UserEnvironment& environment) {
    const auto cache = XdgBaseFolder::resolve(environment.cacheHome.c_str(), environment.home.c_str(), ".cache");
    if (!cache) return std::nullopt;
    // The program's own folder, com.tarvo.companion, is appended to whatever cache base resolve
    // picked.
    return *cache / "com.tarvo.companion";
}

void keepOwnFoldersPrivate(const UserEnvironment& environment) {
    const std::optional<std::filesystem::path> folders[] = {
        programData(environment),
        FileSettingsStore::defaultFolder(environment),
        programCache(environment),
    };
    for (const auto& folder : folders) {
        // Folders that could not be resolved are skipped.
        if (!folder) continue;
        try {
            PrivateFolder::make(*folder);
        } catch (const std::system_error& failure) {
            PlainLog::error("tarvo: could not make " + folder->string() + " a folder of this user's alone — " +
                            failure.what());
        }
    }
}

std::filesystem::path handedOverJournal(const UserEnvironment& environment) {
    const auto data = programData(environment);
    // Without a data folder, the journal path is empty.
    return data ? *data / "handed-over.jsonl" : std::filesystem::path();
}

std::shared_ptr<SettingsStore> settingsStore(const UserEnvironment& environment) {
    // The file store is used whenever a settings folder is named, even if making it private failed
    // earlier.
    if (const auto folder = FileSettingsStore::defaultFolder(environment)) return std::make_shared<FileSettingsStore>(*folder);
    PlainLog::error("tarvo: neither XDG_CONFIG_HOME nor HOME names an absolute folder — settings are kept in memory "
                    "and forgotten when the companion ends");
    return std::make_shared<MemorySettingsStore>();
}

std::shared_ptr<SecretStore> secretStore(const UserEnvironment& environment) {
    if (const auto folder = FileSecretStore::defaultFolder(environment)) return std::make_shared<FileSecretStore>(*folder);
    PlainLog::error("tarvo: neither XDG_DATA_HOME nor HOME names an absolute folder — this Mac's session tokens are "
                    "kept in memory and forgotten when the companion ends");
    return std::make_shared<MemorySecretStore>();
}

} // namespace tarvo
