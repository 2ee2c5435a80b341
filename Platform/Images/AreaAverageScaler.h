#pragma once

#include "Platform/Images/BandWorkers.h"
#include "Platform/Images/BgrxImage.h"

namespace tarvo {

// Makes a picture smaller by averaging, for each pixel of the result, the source pixels its area
// covers, each by the part of it that is covered: text and thin lines fade rather than vanish.
class AreaAverageScaler {
public:
    // `width` and `height` at least 1 and at most the source's; the same size is a copy. With
    // `workers`, bands of the result's rows are made at once; the result is the same.
    static BgrxImage scaled(const BgrxImage::View& source, int width, int height, BandWorkers* workers = nullptr);
    static BgrxImage scaled(const BgrxImage& source, int width, int height, BandWorkers* workers = nullptr);
    // The same into `result`, at its width and height, its pixels kept where they are already as
    // many: a picture taken again and again then costs the memory no new pages.
    static void scale(const BgrxImage::View& source, BgrxImage& result, BandWorkers* workers = nullptr);
};

} // namespace tarvo
