#pragma once

#include <string>

#include "Platform/X11/BgrxImage.h"

namespace tarvo::testing {

// The picture a JPEG holds; an empty image when it does not decode.
BgrxImage decodedJpeg(const std::string& jpeg);

} // namespace tarvo::testing
