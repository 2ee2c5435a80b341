/*
 * Prepares, from the user's environment, what the Messages road needs: the folder for the database
 * copies, a watcher of the database's log and the contact store. Each of them falls back rather
 * than failing the start. The copies folder can be an empty path, the watcher can be null, and the
 * contact store can be given an empty file path.
 */
#include "TarvoCompanion/Wiring/MessagesRoad.h"

#include <string>
#include <system_error>

#include "Platform/Contacts/LinuxContactStore.h"
#include "Platform/FileWatching/InotifyFileWatching.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoCompanion/Wiring/ProgramFolders.h"
#include "TarvoCore/Messages/ChatDatabase/ChatDatabaseCopy.h"

namespace tarvo {

std::filesystem::path keepDatabaseCopiesApart(const UserEnvironment& environment) {
    const auto cache = programCache(environment);
    // With no program cache folder, the empty path answered here stands for the temporary folder.
    if (!cache) return {};
    const std::filesystem::path copies = *cache / "chatdb-copies";
    // Emptied before use, so copies left by an earlier run do not pile up; the count is only for
    // the log line.
    const int removed = ChatDatabaseCopy::removeCopiesIn(copies);
    if (removed > 0) {
        PlainLog::write("tarvo: removed " + std::to_string(removed) + " copy(ies) of the Messages database left by " +
                        "a companion that did not stop cleanly");
    }
    return copies;
}

std::shared_ptr<FileWatching> databaseLogWatching() {
    try {
        return std::make_shared<InotifyFileWatching>();
    } catch (const std::system_error& error) {
        PlainLog::write(std::string("tarvo: the Messages database's log cannot be watched (") + error.what() +
                        "); a reading after the writer started its log over may copy the whole database file");
        return nullptr;
    }
}

std::shared_ptr<ContactStore> contactStore(const UserEnvironment& environment) {
    const auto file = LinuxContactStore::defaultFile(environment.dataHome.c_str(), environment.home.c_str());
    // The store is made either way, with an empty path when no default file resolves.
    return std::make_shared<LinuxContactStore>(file.value_or(std::filesystem::path()));
}

} // namespace tarvo
