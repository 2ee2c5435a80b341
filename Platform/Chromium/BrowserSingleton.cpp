#include "Platform/Chromium/BrowserSingleton.h"

#include <array>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TarvoBase/FileDescriptor.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 3> links = {"SingletonLock", "SingletonSocket", "SingletonCookie"};

std::string thisComputer() {
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0) return {};
    return name.data();
}

// The folder of the socket, emptied of what the browser put there and removed; left as it is when
// it is not a folder of the companion's own user or holds anything else.
void removeSocketFolder(const fs::path& folder) {
    const FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat seen {};
    if (!opened.isOpen() || ::fstat(opened.get(), &seen) != 0 || seen.st_uid != ::geteuid()) return;
    for (const char* name : {"SingletonSocket", "SingletonCookie"}) ::unlinkat(opened.get(), name, 0);
    ::rmdir(folder.c_str());
}

} // namespace

void BrowserSingleton::removeLeftBy(const fs::path& profile, pid_t process) {
    std::error_code failed;
    const fs::path lock = fs::read_symlink(profile / "SingletonLock", failed);
    const std::string computer = thisComputer();
    if (failed || computer.empty() || lock.string() != computer + "-" + std::to_string(process)) return;
    const fs::path socket = fs::read_symlink(profile / "SingletonSocket", failed);
    if (!failed && socket.is_absolute() && socket.filename() == "SingletonSocket") removeSocketFolder(socket.parent_path());
    for (const char* name : links) fs::remove(profile / name, failed);
}

} // namespace tarvo
