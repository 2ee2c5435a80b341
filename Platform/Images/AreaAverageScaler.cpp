#include "Platform/Images/AreaAverageScaler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvo {
namespace {

// The weights of one result pixel add up to this; 14 bits keep both passes inside 32 bits.
// Down the columns the weights of one result pixel add up to `downWhole`, so a byte times its
// weight, summed, stays within 16 bits; across, to `acrossWhole`, within 32 bits with the sums.
constexpr std::uint32_t downWhole = 1u << 7;
constexpr std::uint32_t acrossWhole = 1u << 14;
constexpr int channels = BgrxImage::bytesPerPixel;
constexpr int shift = 7 + 14;
constexpr std::uint32_t half = 1u << (shift - 1);
// Fewer rows a band would cost more in handing out than it saves.
constexpr int leastBandRows = 16;

// For each of `to` result pixels along one side of `from`, the first source pixel it covers and
// the weights of the ones it covers, all in flat arrays.
struct Spans {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::uint32_t> weights;
    std::vector<std::size_t> start;

    Spans(int from, int to, std::uint32_t whole) : first(static_cast<std::size_t>(to)), count(first.size()), start(first.size()) {
        const double step = static_cast<double>(from) / to;
        for (std::size_t i = 0; i < first.size(); ++i) {
            const double begin = static_cast<double>(i) * step;
            const double end = std::min<double>(from, static_cast<double>(i + 1) * step);
            first[i] = static_cast<int>(std::floor(begin));
            const int last = std::min(from - 1, static_cast<int>(std::ceil(end)) - 1);
            start[i] = weights.size();
            std::uint32_t given = 0;
            std::size_t largest = start[i];
            for (int j = first[i]; j <= last; ++j) {
                const double covered = std::min<double>(end, j + 1) - std::max<double>(begin, j);
                const auto weight = static_cast<std::uint32_t>(std::lround(covered / step * whole));
                if (weights.size() > start[i] && weight > weights[largest]) largest = weights.size();
                weights.push_back(weight);
                given += weight;
            }
            count[i] = last - first[i] + 1;
            // What rounding left over goes to the pixel that counts most, so a flat colour stays flat.
            weights[largest] += whole - given;
        }
    }
};


// The weights across, laid out for the multiply-add that takes two source pixels at a time: every
// result pixel reads the same even number of source pixels from its first one, those past what
// it covers weighed 0 (the row of sums has room past its end for them), and each two weights are
// packed into one 32-bit word, the first in the low half.
struct AcrossTaps {
    int pairs = 0;
    std::vector<std::size_t> first;
    std::vector<std::int32_t> weights;

    explicit AcrossTaps(const Spans& spans) : first(spans.first.size()) {
        const int most = *std::ranges::max_element(spans.count);
        pairs = (most + 1) / 2;
        weights.assign(first.size() * static_cast<std::size_t>(pairs), 0);
        for (std::size_t x = 0; x < first.size(); ++x) {
            first[x] = static_cast<std::size_t>(spans.first[x]) * channels;
            for (int k = 0; k < spans.count[x]; ++k) {
                const std::uint32_t weight = spans.weights[spans.start[x] + static_cast<std::size_t>(k)];
                weights[x * static_cast<std::size_t>(pairs) + static_cast<std::size_t>(k / 2)] |=
                    static_cast<std::int32_t>(weight << (k % 2 * 16));
            }
        }
    }

    // Source pixels read past a result pixel's first.
    std::size_t reach() const { return static_cast<std::size_t>(2 * pairs); }
};

// One row of column sums across: each result pixel the sums of the source pixels it covers times
// their weights, rounded back to bytes.
void averageAcross(const std::uint16_t* sums, const AcrossTaps& taps, std::uint8_t* out) {
    const std::size_t width = taps.first.size();
    const std::size_t* first = taps.first.data();
    const std::int32_t* weights = taps.weights.data();
    const int pairs = taps.pairs;
#if defined(__SSE2__)
    // Each two source pixels' channels paired up, multiplied by their two weights and added in one
    // instruction, whose inputs are signed 16-bit: the sums stay below 2^15 (255 times
    // `downWhole`), the weights at most 2^14.
    const auto pixel = [&](std::size_t x) {
        __m128i total = _mm_set1_epi32(static_cast<int>(half));
        const std::uint16_t* from = sums + first[x];
        for (int pair = 0; pair < pairs; ++pair, from += 2 * channels) {
            const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const __m128i paired = _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8));
            total = _mm_add_epi32(total, _mm_madd_epi16(paired, _mm_set1_epi32(weights[x * static_cast<std::size_t>(pairs) + static_cast<std::size_t>(pair)])));
        }
        return _mm_srli_epi32(total, shift);
    };
    std::size_t x = 0;
    for (; x + 1 < width; x += 2, out += 2 * channels) {
        const __m128i words = _mm_packs_epi32(pixel(x), pixel(x + 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
    }
    if (x < width) {
        const __m128i words = _mm_packs_epi32(pixel(x), pixel(x));
        const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(out, &bytes, channels);
    }
#else
    for (std::size_t x = 0; x < width; ++x, out += channels) {
        std::uint32_t total[channels] = {half, half, half, half};
        const std::uint16_t* from = sums + first[x];
        for (int k = 0; k < 2 * pairs; ++k, from += channels) {
            const auto packed = static_cast<std::uint32_t>(weights[x * static_cast<std::size_t>(pairs) + static_cast<std::size_t>(k / 2)]);
            const std::uint32_t weight = k % 2 ? packed >> 16 : packed & 0xffff;
            for (int c = 0; c < channels; ++c) total[c] += weight * from[c];
        }
        for (int c = 0; c < channels; ++c) out[c] = static_cast<std::uint8_t>(total[c] >> shift);
    }
#endif
}

// Result rows `from` to `to`: down the columns of the source rows each covers, whole rows at a
// time in 16 bits, then across that one row. One row is all that is kept between the two, which
// keeps the work in the cache.
void scaleRows(const BgrxImage::View& source, const AcrossTaps& across, const Spans& down, int from, int to,
               BgrxImage& result) {
    const std::size_t sourceRow = static_cast<std::size_t>(source.width) * channels;
    std::vector<std::uint16_t> row(sourceRow + across.reach() * channels);
    for (int y = from; y < to; ++y) {
        const auto yi = static_cast<std::size_t>(y);
        const std::uint32_t* weight = down.weights.data() + down.start[yi];
        const int count = down.count[yi];
        std::uint16_t* sum = row.data();
        for (int k = 0; k < count; ++k) {
            const std::uint8_t* in = source.at(0, down.first[yi] + k);
            const auto w = static_cast<std::uint16_t>(weight[k]);
            if (k == 0) {
                for (std::size_t i = 0; i < sourceRow; ++i) sum[i] = static_cast<std::uint16_t>(w * in[i]);
            } else {
                for (std::size_t i = 0; i < sourceRow; ++i) sum[i] = static_cast<std::uint16_t>(sum[i] + w * in[i]);
            }
        }
        averageAcross(row.data(), across, result.at(0, y));
    }
}

} // namespace

void AreaAverageScaler::scale(const BgrxImage::View& source, BgrxImage& result, BandWorkers* workers) {
    const int width = result.width;
    const int height = result.height;
    if (width < 1 || height < 1 || width > source.width || height > source.height) {
        throw std::invalid_argument("the area-average scaler only makes pictures smaller");
    }
    result.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels);
    if (width == source.width && height == source.height) {
        for (int y = 0; y < height; ++y) std::copy_n(source.at(0, y), static_cast<std::size_t>(width) * channels, result.at(0, y));
        return;
    }
    const AcrossTaps across(Spans(source.width, width, acrossWhole));
    const Spans down(source.height, height, downWhole);
    // Twice as many bands as run at once: where a thread waits for a core, the others take its share.
    const int most = workers && workers->atOnce() > 1 ? static_cast<int>(2 * workers->atOnce()) : 1;
    const int bands = std::clamp(height / leastBandRows, 1, most);
    if (bands == 1) {
        scaleRows(source, across, down, 0, height, result);
        return;
    }
    workers->run(static_cast<std::size_t>(bands), [&](std::size_t band) {
        const auto rowsOf = [&](std::size_t b) { return static_cast<int>(static_cast<std::size_t>(height) * b / static_cast<std::size_t>(bands)); };
        scaleRows(source, across, down, rowsOf(band), rowsOf(band + 1), result);
    });
}

BgrxImage AreaAverageScaler::scaled(const BgrxImage::View& source, int width, int height, BandWorkers* workers) {
    BgrxImage result;
    result.width = width;
    result.height = height;
    scale(source, result, workers);
    return result;
}

BgrxImage AreaAverageScaler::scaled(const BgrxImage& source, int width, int height, BandWorkers* workers) {
    // Read only: the view of a picture this function was given as constant.
    return scaled(const_cast<BgrxImage&>(source).view(), width, height, workers);
}

} // namespace tarvo
