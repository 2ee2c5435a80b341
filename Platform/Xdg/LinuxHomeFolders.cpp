/*
 * Looks up a user's home folder with the reentrant getpwnam_r, growing its buffer until the entry
 * fits.
 */
#include "Platform/Xdg/LinuxHomeFolders.h"

#include <cerrno>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace tarvo {

std::optional<std::string> LinuxHomeFolders::homeFolder(const std::string& user) const {
    // sysconf gives -1 when there is no fixed bound, hence the 1024-byte start.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
        // The buffer doubles from its start until 1 MiB; ERANGE at that size gives nothing.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // An unknown user comes back as error 0 with found null.
        if (error != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
        return std::string(found->pw_dir);
    }
}

} // namespace tarvo
