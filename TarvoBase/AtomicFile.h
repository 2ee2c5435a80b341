#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvo {

// Files that are either wholly old or wholly new, whatever happens during a write. They are read
// back through `RegularFile`, which reads nothing but a regular file within a limit.
class AtomicFile {
public:
    // Writes `contents` to a new file beside `file` (readable by its owner only), flushes it to
    // the disk, then renames it over `file`. Throws std::system_error, leaving `file` untouched.
    static void write(const std::filesystem::path& file, std::string_view contents);
};

} // namespace tarvo
