#pragma once

#include <cstddef>

namespace tarvo {

// GLib's messages, and those of the libraries over it (the accessibility bus library's among
// them), written as the program's own plain log lines: "tarvo: ", the library's domain and the
// message, each cause once (the same message at the same level from the same library), since a
// library that fails at something tried every second says so every second. Warnings and worse
// are errors, other messages what the program does; the libraries' debugging messages only at
// the debug verbosity.
struct GLibMessages {
    // The most causes remembered; messages of any further cause are not written.
    static constexpr std::size_t causesKept = 256;

    // For the rest of the process; a later call does nothing.
    static void intoPlainLog();
};

} // namespace tarvo
