#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// One baseline JPEG made of bands of a picture encoded apart, each band a restart interval: the
// bands' files, of the same width and tables, each a whole number of 8-row blocks but the last,
// give their entropy-coded data (which a band's encoder ends byte-aligned, as it ends a restart
// interval) joined by restart markers, under the first band's headers with the whole height and
// the interval. The decoder starts its predictions afresh at each marker, so the file decodes to
// the pixels the bands' files do. For pictures in the colours at full resolution (8 by 8 blocks).
class JpegBands {
public:
    // The rows of each band for a picture of this size, when it is worth `atOnce` bands at a time
    // and one interval can hold a band; none otherwise.
    static std::optional<int> rows(int width, int height, std::size_t atOnce);

    // The one file; none when the bands' files are not as above (another kind of JPEG, other
    // tables, restart markers of their own), so that the caller encodes the picture whole.
    static std::optional<std::string> joined(const std::vector<std::string_view>& bands, int width, int height,
                                             int bandRows);
};

} // namespace tarvo
