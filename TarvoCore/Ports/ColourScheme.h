#pragma once

#include <functional>
#include <memory>

namespace tarvo {

// The desktop's colour scheme: whether it prefers dark now, and a watch, kept while the holder
// wants to hear of them, that tells the loop of each change.
struct ColourScheme {
    using OnChange = std::function<void(bool dark)>;
    std::function<bool()> prefersDark;
    std::function<std::shared_ptr<void>(OnChange)> follow;
};

} // namespace tarvo
