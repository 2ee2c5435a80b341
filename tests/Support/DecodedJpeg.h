#pragma once

#include <string>

#include "Platform/Images/BgrxImage.h"

namespace tarvo::testing {

// The picture a JPEG holds; an empty image when it does not decode.
BgrxImage decodedJpeg(const std::string& jpeg);

} // namespace tarvo::testing
