#pragma once

#include <cstddef>

#include "TarvoBase/UserEnvironment.h"

namespace tarvo {

// The accessibility process's side of `AccessibilityProcess`: one question a line (JSON) on
// standard input, its answer a line on standard output, in turn, until the input ends. The bus
// library runs on one thread of this process alone, and so do the live elements of each read.
struct AccessibilityService {
    // A walk keeps at most a mebibyte of words; the library's own caches and a window's
    // elements take the rest.
    static constexpr std::size_t memoryLimit = std::size_t{1} << 30;

    static int serve(const UserEnvironment& environment);
};

} // namespace tarvo
