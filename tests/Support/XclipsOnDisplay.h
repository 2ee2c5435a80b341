#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tarvo::testing {

// How many xclip processes serve this test's display (DISPLAY), whoever started them: another
// test's desktop is another display, so only this test's own are counted.
inline int xclipsOnThisDisplay() {
    const char* shown = std::getenv("DISPLAY");
    if (!shown) return 0;
    const std::string display = std::string("DISPLAY=") + shown;
    int found = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != "xclip") continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(environ, variable, '\0')) {
            if (variable == display) ++found;
        }
    }
    return found;
}

} // namespace tarvo::testing
