/*
 * Encodes a BGRX picture as a 4:4:4 JPEG with libturbojpeg. When JpegBands gives a band height for
 * the workers, each band is compressed as its own file on its own handle and JpegBands joins them.
 * Otherwise the picture is encoded whole on the first handle. The turn_ mutex serialises encode,
 * so no two calls share a handle, and handles are only ever added. Any failure of the banded path
 * falls back to a whole encoding.
 */
#include "Platform/Images/TurboJpegEncoder.h"

#include <algorithm>

#include <turbojpeg.h>

#include "Platform/Images/JpegBands.h"

namespace tarvo {
namespace {

struct TurboJpegFree {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};
using TurboJpegBytes = std::unique_ptr<unsigned char, TurboJpegFree>;

// `rows` rows of `image` from `top` as a file of its own; nothing when the compressor fails.
TurboJpegBytes compressed(void* handle, const BgrxImage& image, int top, int rows, int quality, unsigned long& size) {
    unsigned char* bytes = nullptr;
    size = 0;
    const int failed = tjCompress2(handle, image.at(0, top), image.width, image.width * BgrxImage::bytesPerPixel, rows,
                                   TJPF_BGRX, &bytes, &size, TJSAMP_444, quality, 0);
    // Ownership is taken before the failure check, so whatever buffer the compressor set is freed
    // either way.
    TurboJpegBytes owned(bytes);
    if (failed != 0) owned.reset();
    return owned;
}

} // namespace

void TurboJpegEncoder::HandleRelease::operator()(void* handle) const { tjDestroy(handle); }

TurboJpegEncoder::TurboJpegEncoder(std::shared_ptr<BandWorkers> workers) : workers_(std::move(workers)) {}

bool TurboJpegEncoder::compressors(std::size_t count) {
    while (handles_.size() < count) {
        Handle handle(tjInitCompress());
        // Handles made before a failure are kept for later calls.
        if (!handle) return false;
        handles_.push_back(std::move(handle));
    }
    return true;
}

std::optional<std::string> TurboJpegEncoder::encode(const BgrxImage& image, int quality) {
    const std::lock_guard hold(turn_);
    if (image.width < 1 || image.height < 1) return std::nullopt;
    if (workers_) {
        // No band height when banding does not pay, for instance with fewer than two at once; the
        // picture is then encoded whole.
        if (const auto bandRows = JpegBands::rows(image.width, image.height, workers_->atOnce())) {
            if (auto jpeg = inBands(image, quality, *bandRows)) return jpeg;
        }
    }
    if (!compressors(1)) return std::nullopt;
    unsigned long size = 0;
    const TurboJpegBytes bytes = compressed(handles_.front().get(), image, 0, image.height, quality, size);
    if (!bytes) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes.get()), size);
}

std::optional<std::string> TurboJpegEncoder::inBands(const BgrxImage& image, int quality, int bandRows) {
    // Ceiling division: a 100-row picture in 32-row bands gives 4 bands, the last of 4 rows.
    const auto count = static_cast<std::size_t>((image.height + bandRows - 1) / bandRows);
    if (!compressors(count)) return std::nullopt;
    std::vector<TurboJpegBytes> bytes(count);
    std::vector<unsigned long> sizes(count);
    workers_->run(count, [&](std::size_t band) {
        const int top = static_cast<int>(band) * bandRows;
        // Each band writes only its own slots with its own handle, and the last band's rows are
        // clipped to the picture's bottom.
        bytes[band] = compressed(handles_[band].get(), image, top, std::min(bandRows, image.height - top), quality, sizes[band]);
    });
    std::vector<std::string_view> files;
    for (std::size_t band = 0; band < count; ++band) {
        // One failed band spoils the join, and encode then tries the picture whole.
        if (!bytes[band]) return std::nullopt;
        files.emplace_back(reinterpret_cast<const char*>(bytes[band].get()), sizes[band]);
    }
    return JpegBands::joined(files, image.width, image.height, bandRows);
}

} // namespace tarvo
