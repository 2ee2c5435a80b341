/*
 * Chooses the staging folder from three environment values, taking the first that is set and
 * absolute.
 */
#include "Platform/Xdg/OutgoingFilesFolder.h"

namespace tarvo {
namespace {

std::optional<std::filesystem::path> absoluteFolder(const char* value) {
    // An unset, empty or relative value such as "tmp" is passed over, never resolved against the
    // working folder.
    if (!value || *value == '\0') return std::nullopt;
    std::filesystem::path folder(value);
    if (!folder.is_absolute()) return std::nullopt;
    return folder;
}

} // namespace

std::optional<std::filesystem::path> OutgoingFilesFolder::current(const UserEnvironment& environment) {
    return from(environment.runtimeDir.c_str(), environment.cacheHome.c_str(), environment.home.c_str());
}

std::optional<std::filesystem::path> OutgoingFilesFolder::from(const char* runtimeDir, const char* cacheHome,
                                                               const char* home) {
    if (auto runtime = absoluteFolder(runtimeDir)) return runtime;
    if (auto cache = absoluteFolder(cacheHome)) return cache;
    // Example: with only HOME=/home/u absolute, the result is /home/u/.cache; the runtime and
    // cache folders are used as they are.
    if (auto homeFolder = absoluteFolder(home)) return *homeFolder / ".cache";
    return std::nullopt;
}

} // namespace tarvo
