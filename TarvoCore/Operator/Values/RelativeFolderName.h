#pragma once

#include <cstddef>
#include <string_view>

namespace tarvo {

// Whether a non-empty name reads as folders below some folder and nothing else: no control
// character (below U+0020, or U+007F), no "/" at either end, and no empty, "." or ".." part
// between the "/"s.
bool isRelativeFolderName(std::string_view name);

// The longest folder name a step may name, in UTF-16 code units.
inline constexpr std::size_t stepFolderMaxUnits = 255;
// A folder name a step may carry: relative, 1 to `stepFolderMaxUnits` units, not beginning with
// "~". Such a name can only lead below the folder it is joined to.
bool isStepFolderName(std::string_view name);

// A folder as shown to the user relative to the home folder: empty, or at most 1024 units of
// folders below home.
bool isShownFolderName(std::string_view dir);

} // namespace tarvo
