#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace tarvo::testing {

// The permission bits of what `path` names, a link followed: the mode the program gave it.
inline mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

} // namespace tarvo::testing
