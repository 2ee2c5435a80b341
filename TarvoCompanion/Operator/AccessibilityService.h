#pragma once

#include "TarvoBase/UserEnvironment.h"

namespace tarvo {

// The accessibility process's side of `AccessibilityProcess`: one question a line (JSON) on
// standard input, its answer a line on standard output, in turn, until the input ends. The bus
// library runs on one thread of this process alone, and so do the live elements of each read.
struct AccessibilityService {
    static int serve(const UserEnvironment& environment);
};

} // namespace tarvo
