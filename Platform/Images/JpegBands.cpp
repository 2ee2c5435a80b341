#include "Platform/Images/JpegBands.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tarvo {
namespace {

constexpr int block = 8;
// A restart interval counts its blocks in 16 bits.
constexpr int mostPerInterval = 0xffff;
// Fewer block rows a band would cost more in starting its encoder than it saves.
constexpr int leastBlockRows = 4;

constexpr unsigned char markerStart = 0xff;
constexpr unsigned char startOfImage = 0xd8;
constexpr unsigned char endOfImage = 0xd9;
constexpr unsigned char baselineFrame = 0xc0;
constexpr unsigned char huffmanTables = 0xc4;
constexpr unsigned char arithmeticConditioning = 0xcc;
constexpr unsigned char jpegExtension = 0xc8;
constexpr unsigned char restartInterval = 0xdd;
constexpr unsigned char startOfScan = 0xda;
constexpr unsigned char firstRestart = 0xd0;
constexpr unsigned char fullResolution = 0x11;

int blocks(int pixels) { return (pixels + block - 1) / block; }

unsigned byteAt(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }
unsigned wordAt(std::string_view bytes, std::size_t at) { return byteAt(bytes, at) << 8 | byteAt(bytes, at + 1); }

void appendWord(std::string& out, unsigned word) {
    out.push_back(static_cast<char>(word >> 8));
    out.push_back(static_cast<char>(word & 0xff));
}

// A band's file in its parts: the headers up to the scan (where the frame's height lies), the
// scan's header, and the entropy-coded data before the end marker.
struct Band {
    std::string_view headers;
    std::string_view scan;
    std::string_view data;
    std::size_t heightAt = 0;
};

bool isFrame(unsigned marker) {
    return marker >= baselineFrame && marker <= 0xcf && marker != huffmanTables && marker != jpegExtension &&
           marker != arithmeticConditioning;
}

// Baseline with every component at full resolution, or not worth joining.
bool isJoinableFrame(std::string_view segment) {
    // Marker, length, precision, height, width, component count, then three bytes a component.
    if (segment.size() < 10 || byteAt(segment, 1) != baselineFrame) return false;
    const std::size_t components = byteAt(segment, 9);
    if (segment.size() < 10 + 3 * components) return false;
    for (std::size_t c = 0; c < components; ++c) {
        if (byteAt(segment, 10 + 3 * c + 1) != fullResolution) return false;
    }
    return true;
}

// Entropy-coded data holds no marker: every 0xff byte is followed by a stuffed zero.
bool holdsNoMarker(std::string_view data) {
    for (std::size_t at = data.find(static_cast<char>(markerStart)); at != std::string_view::npos;
         at = data.find(static_cast<char>(markerStart), at + 2)) {
        if (at + 1 >= data.size() || data[at + 1] != 0) return false;
    }
    return true;
}

std::optional<Band> parsed(std::string_view file) {
    if (file.size() < 4 || byteAt(file, 0) != markerStart || byteAt(file, 1) != startOfImage) return std::nullopt;
    if (byteAt(file, file.size() - 2) != markerStart || byteAt(file, file.size() - 1) != endOfImage) return std::nullopt;
    Band band;
    std::optional<std::size_t> frame;
    std::size_t at = 2;
    while (at + 4 <= file.size()) {
        const unsigned marker = byteAt(file, at + 1);
        const std::size_t length = wordAt(file, at + 2);
        if (byteAt(file, at) != markerStart || length < 2 || at + 2 + length > file.size() - 2) return std::nullopt;
        const std::string_view segment = file.substr(at, 2 + length);
        if (marker == restartInterval) return std::nullopt;
        if (isFrame(marker)) {
            if (frame || !isJoinableFrame(segment)) return std::nullopt;
            frame = at;
        }
        if (marker == startOfScan) {
            if (!frame) return std::nullopt;
            band.headers = file.substr(0, at);
            band.heightAt = *frame + 5;
            band.scan = segment;
            band.data = file.substr(at + segment.size(), file.size() - 2 - at - segment.size());
            if (!holdsNoMarker(band.data)) return std::nullopt;
            return band;
        }
        at += segment.size();
    }
    return std::nullopt;
}

// The headers with the frame's height left out, to compare one band's with another's.
std::string heightless(const Band& band) {
    std::string headers(band.headers);
    headers[band.heightAt] = headers[band.heightAt + 1] = 0;
    return headers;
}

} // namespace

std::optional<int> JpegBands::rows(int width, int height, std::size_t atOnce) {
    const int perRow = blocks(width);
    const int blockRows = blocks(height);
    // Twice as many bands as run at once: where a thread waits for a core, the others take its share.
    // Bands that could only run one after another would cost their starts for nothing.
    if (atOnce < 2) return std::nullopt;
    const int wanted = std::min(static_cast<int>(2 * atOnce), blockRows / leastBlockRows);
    if (wanted < 2 || perRow > mostPerInterval) return std::nullopt;
    const int bandBlockRows = std::min((blockRows + wanted - 1) / wanted, mostPerInterval / perRow);
    return bandBlockRows * block;
}

std::optional<std::string> JpegBands::joined(const std::vector<std::string_view>& files, int width, int height,
                                             int bandRows) {
    const long long interval = static_cast<long long>(blocks(width)) * (bandRows / block);
    if (bandRows < block || bandRows % block != 0 || interval > mostPerInterval || height > 0xffff ||
        files.size() != static_cast<std::size_t>((height + bandRows - 1) / bandRows)) {
        return std::nullopt;
    }
    std::vector<Band> bands;
    std::size_t size = 0;
    for (const std::string_view file : files) {
        auto band = parsed(file);
        if (!band) return std::nullopt;
        const auto rows = static_cast<unsigned>(std::min(bandRows, height - static_cast<int>(bands.size()) * bandRows));
        if (wordAt(band->headers, band->heightAt) != rows || wordAt(band->headers, band->heightAt + 2) != static_cast<unsigned>(width)) {
            return std::nullopt;
        }
        if (!bands.empty() && (heightless(*band) != heightless(bands.front()) || band->scan != bands.front().scan)) {
            return std::nullopt;
        }
        size += band->data.size() + 2;
        bands.push_back(std::move(*band));
    }
    const Band& first = bands.front();
    std::string out(first.headers);
    out.reserve(out.size() + 6 + first.scan.size() + size + 2);
    out[first.heightAt] = static_cast<char>(height >> 8);
    out[first.heightAt + 1] = static_cast<char>(height & 0xff);
    out.push_back(static_cast<char>(markerStart));
    out.push_back(static_cast<char>(restartInterval));
    appendWord(out, 4);
    appendWord(out, static_cast<unsigned>(interval));
    out.append(first.scan);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (i > 0) {
            out.push_back(static_cast<char>(markerStart));
            out.push_back(static_cast<char>(firstRestart + (i - 1) % 8));
        }
        out.append(bands[i].data);
    }
    out.push_back(static_cast<char>(markerStart));
    out.push_back(static_cast<char>(endOfImage));
    return out;
}

} // namespace tarvo
