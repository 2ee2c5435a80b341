#pragma once

#include <filesystem>

#include <sys/types.h>

namespace tarvo {

// What a browser keeps to let a second start on its profile hand over to it: links in the profile
// ("SingletonLock" naming this computer and the browser's number, "SingletonSocket" and
// "SingletonCookie") into a folder of its own in the temporary folder. A browser that ends
// cleanly takes them away; one that is killed leaves them.
class BrowserSingleton {
public:
    // Removes what the browser `process`, ended and reaped, left for `profile`: nothing unless
    // the profile's lock still names that browser on this computer.
    static void removeLeftBy(const std::filesystem::path& profile, pid_t process);
};

} // namespace tarvo
