// A stand-in for the companion's browser that starts what the real one starts beside its pages: a
// helper from its own folder ("helper" there) that leaves its group, as a crash handler does, and
// the program a clicked mail address opens, through "xdg-open" as the search path finds it. It
// notes the helper's number in "started" in its profile folder, and ends once its commands end.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

std::string ownFolder() {
    char path[4096] = {};
    const ssize_t got = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (got <= 0) return ".";
    const std::string executable(path, static_cast<std::size_t>(got));
    return executable.substr(0, executable.rfind('/'));
}

} // namespace

int main(int argc, char** argv) {
    std::string profile = ".";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--user-data-dir=")) profile = argument.substr(16);
    }
    const std::string helper = ownFolder() + "/helper";
    const pid_t started = ::fork();
    if (started == 0) {
        ::setsid();
        ::execl(helper.c_str(), "helper", "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (FILE* note = std::fopen((profile + "/started").c_str(), "a")) {
        std::fprintf(note, "%d\n", static_cast<int>(started));
        std::fclose(note);
    }
    if (::fork() == 0) {
        ::execlp("xdg-open", "xdg-open", "mailto:ana@example.com", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    char chunk[4096];
    while (::read(3, chunk, sizeof chunk) > 0) {
    }
    return 0;
}
