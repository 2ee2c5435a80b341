#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// A file of words the press gate reads (Debian's English word list, a Hunspell dictionary), reached
// through the core's file calls. A user may remove the package that brings one, so one that cannot
// be read is said in the log, once, as the gate reads it once; the gate then reads that language's
// words by the acts' beginnings, which holds more, never less.
class WordFile {
public:
    // Larger than any word list or dictionary Debian ships.
    static constexpr std::size_t limit = std::size_t{64} << 20;

    // Why an empty file, one caught while it was written, counts as none.
    static constexpr std::string_view emptySaying = "it is empty";

    // The whole file, or none after the line that names it and says why.
    static std::optional<std::string> read(const std::filesystem::path& path);
    // The file is a regular file that opens for reading and holds something; when not, the same
    // line.
    static bool isReadable(const std::filesystem::path& path);
};

} // namespace tarvo

namespace tarvo::TarvoLog {

// "operator word file " with the path, " could not be read — " and why.
void operatorWordFileUnread(std::string_view path, std::string_view why);

} // namespace tarvo::TarvoLog
