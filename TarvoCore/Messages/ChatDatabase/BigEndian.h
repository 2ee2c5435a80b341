#pragma once

#include <cstdint>

namespace tarvo {

// A number of SQLite's files (the database header, the log and its frames, the salts the log's
// index keeps), which SQLite writes most significant byte first whatever the machine.
inline std::uint32_t bigEndian(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

} // namespace tarvo
