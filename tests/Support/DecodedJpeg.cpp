/*
 * Decodes a JPEG through TurboJPEG into a BGRX image: the header gives the size, then the pixels
 * decode straight into the image's buffer; any failure returns an empty image.
 */
#include "Support/DecodedJpeg.h"

#include <memory>

#include <turbojpeg.h>

namespace tarvo::testing {

BgrxImage decodedJpeg(const std::string& jpeg) {
    // tjDestroy frees the decoder on every return.
    const std::unique_ptr<void, decltype(&tjDestroy)> handle(tjInitDecompress(), tjDestroy);
    auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    int width = 0, height = 0, subsampling = 0, colours = 0;
    if (tjDecompressHeader3(handle.get(), bytes, jpeg.size(), &width, &height, &subsampling, &colours) != 0) return {};
    BgrxImage image(width, height);
    // Pitch 0 means rows packed at width times four bytes.
    if (tjDecompress2(handle.get(), bytes, jpeg.size(), image.pixels.data(), width, 0, height, TJPF_BGRX, 0) != 0) {
        return {};
    }
    return image;
}

} // namespace tarvo::testing
