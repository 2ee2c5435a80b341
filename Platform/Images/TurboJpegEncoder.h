#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Images/BandWorkers.h"
#include "Platform/Images/JpegEncoding.h"

namespace tarvo {

// JPEG through libturbojpeg, with the colour kept at full resolution (4:4:4): coloured text on a
// screen stays legible, where halving the colour smears it. One encoding at a time. With
// `workers`, a picture tall enough is encoded in bands at once and the bands joined into one
// baseline file (`JpegBands`) that decodes to the pixels a whole encoding does; without, whole.
class TurboJpegEncoder final : public JpegEncoding {
public:
    explicit TurboJpegEncoder(std::shared_ptr<BandWorkers> workers = BandWorkers::shared());

    std::optional<std::string> encode(const BgrxImage& image, int quality) override;

private:
    struct HandleRelease {
        void operator()(void* handle) const;
    };
    using Handle = std::unique_ptr<void, HandleRelease>;

    // One compressor for each band; the first also encodes whole pictures.
    bool compressors(std::size_t count);
    std::optional<std::string> inBands(const BgrxImage& image, int quality, int bandRows);

    std::mutex turn_;
    std::shared_ptr<BandWorkers> workers_;
    std::vector<Handle> handles_;
};

} // namespace tarvo
