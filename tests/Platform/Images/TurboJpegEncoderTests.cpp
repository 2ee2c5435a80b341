#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include <turbojpeg.h>

#include "Platform/Images/JpegBands.h"
#include "Platform/Images/TurboJpegEncoder.h"

namespace tarvo {
namespace {

using Handle = std::unique_ptr<void, decltype(&tjDestroy)>;

// Coloured noise under sharp-edged stripes and flat areas, as text on a screen gives a coder.
BgrxImage screenLike(int width, int height) {
    BgrxImage image(width, height);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = image.at(x, y);
            const bool stripe = (x / 3 + y / 5) % 7 == 0;
            for (int c = 0; c < 3; ++c) {
                pixel[c] = static_cast<std::uint8_t>(y < height / 3 ? random() : stripe ? 40 * c : 230 - 50 * c);
            }
        }
    }
    return image;
}

std::string wholeFile(const BgrxImage& image, int quality) {
    const Handle handle(tjInitCompress(), tjDestroy);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(handle.get(), image.pixels.data(), image.width, 0, image.height, TJPF_BGRX, &bytes, &size,
                          TJSAMP_444, quality, 0),
              0);
    std::string file(reinterpret_cast<const char*>(bytes), size);
    tjFree(bytes);
    return file;
}

// The pixels, decoded strictly: a warning of the decoder (a restart marker out of place, data
// cut short) fails it.
std::optional<std::vector<std::uint8_t>> strictlyDecoded(const std::string& file, int width, int height) {
    const Handle handle(tjInitDecompress(), tjDestroy);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    if (tjDecompress2(handle.get(), reinterpret_cast<const unsigned char*>(file.data()), file.size(), pixels.data(), width,
                      0, height, TJPF_BGRX, TJFLAG_STOPONWARNING) != 0) {
        ADD_FAILURE() << tjGetErrorStr2(handle.get());
        return std::nullopt;
    }
    return pixels;
}

bool hasRestartIntervals(const std::string& file) { return file.find("\xff\xdd") != std::string::npos; }

TEST(TurboJpegEncoder, APictureEncodedInBandsDecodesToThePixelsOfAWholeEncoding) {
    struct Case {
        int width;
        int height;
        int quality;
        bool inBands;
    };
    // Heights that are not whole bands, a width that is not whole blocks, the screen image and
    // the thumbnail at their qualities, and a picture too short to be worth bands.
    const Case cases[] = {
        {1283, 717, 70, true}, {1280, 720, 45, true}, {320, 180, 60, true}, {17, 1001, 70, true}, {640, 24, 70, false},
    };
    TurboJpegEncoder encoder(std::make_shared<BandWorkers>(3));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.quality);
        const BgrxImage image = screenLike(c.width, c.height);
        const auto file = encoder.encode(image, c.quality);
        ASSERT_TRUE(file);
        EXPECT_EQ(hasRestartIntervals(*file), c.inBands);
        const auto decoded = strictlyDecoded(*file, c.width, c.height);
        const auto whole = strictlyDecoded(wholeFile(image, c.quality), c.width, c.height);
        ASSERT_TRUE(decoded && whole);
        EXPECT_TRUE(*decoded == *whole);
    }
}

TEST(TurboJpegEncoder, WithoutWorkersAPictureIsEncodedWhole) {
    const BgrxImage image = screenLike(1280, 720);
    TurboJpegEncoder encoder(nullptr);
    EXPECT_EQ(encoder.encode(image, 70), wholeFile(image, 70));
}

TEST(JpegBands, BandsAreWholeBlocksTwiceAsManyAsRunAtOnceAndFitOneRestartInterval) {
    EXPECT_EQ(JpegBands::rows(1280, 720, 4), 96);
    EXPECT_EQ(JpegBands::rows(1283, 717, 8), 48);
    EXPECT_EQ(JpegBands::rows(1280, 63, 8), 32);
    // A band of the widest picture: 8192 blocks a row, at most 65535 blocks an interval.
    EXPECT_EQ(JpegBands::rows(65535, 720, 4), 56);
    // One thread, or too few rows for two bands of four block rows.
    EXPECT_EQ(JpegBands::rows(1280, 720, 1), std::nullopt);
    EXPECT_EQ(JpegBands::rows(1280, 31, 8), std::nullopt);
}

TEST(JpegBands, BandsThatDoNotMakeOneFileAreNotJoined) {
    const BgrxImage top = screenLike(64, 32);
    const BgrxImage bottom = screenLike(64, 16);
    const std::string first = wholeFile(top, 70);
    const std::string last = wholeFile(bottom, 70);
    ASSERT_TRUE(JpegBands::joined({first, last}, 64, 48, 32));

    // Other quantisation tables, a band missing, bands not a whole number of blocks, a wrong
    // width, a file that is not a JPEG.
    const std::string otherTables = wholeFile(bottom, 50);
    EXPECT_FALSE(JpegBands::joined({first, otherTables}, 64, 48, 32));
    EXPECT_FALSE(JpegBands::joined({first}, 64, 48, 32));
    EXPECT_FALSE(JpegBands::joined({first, last}, 64, 44, 30));
    EXPECT_FALSE(JpegBands::joined({first, last}, 60, 48, 32));
    EXPECT_FALSE(JpegBands::joined({first, "not a picture"}, 64, 48, 32));
}

} // namespace
} // namespace tarvo
