#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "TarvoBase/RegularFile.h"

namespace tarvo::testing {

// The whole of a file a test made or the program wrote, through the program's own reader.
inline std::string fileText(const std::filesystem::path& file) {
    constexpr std::size_t testFileLimit = 256 << 20;
    return RegularFile::read(file, testFileLimit);
}

} // namespace tarvo::testing
