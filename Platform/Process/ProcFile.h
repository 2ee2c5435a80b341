#pragma once

#include <filesystem>
#include <string>

namespace tarvo {

// A file the kernel shows of a process under /proc, read whole. The process may end while it is
// read, and the stream library would throw from inside the read; here that reads as empty, as for
// a process already gone.
class ProcFile {
public:
    static std::string text(const std::filesystem::path& file);
};

} // namespace tarvo
