// gtest comes before Xlib, whose macros None and Bool would break it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include "Platform/Images/AreaAverageScaler.h"
#include "Platform/X11/EwmhWorkspace.h"
#include "Platform/X11/ScreenCapturer.h"
#include "Platform/Images/TurboJpegEncoder.h"
#include "Support/DecodedJpeg.h"
#include "Support/DesktopSessionTest.h"
#include "Support/TemporaryFolder.h"
#include "Support/X11TestWindow.h"
#include "TarvoBase/AtomicFile.h"
#include "TarvoBase/Spawn.h"
#include "TarvoCore/Operator/Acts/OperatorLookPolicy.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"

namespace tarvo {
namespace {

using testing::decodedJpeg;
using testing::X11TestWindow;

// Used both as the root window's pixel value and as the colour near expects where bare desktop
// shows through.
constexpr unsigned long grey = 0x808080;

// The encoder a capture is given, each call noted, its answers made larger when a test says.
class NotingEncoder final : public JpegEncoding {
public:
    // One encode as the capture asked for it: its quality and the size of the answer, 0 when the
    // encoder gave none.
    struct Call {
        int quality;
        std::size_t bytes;
    };

    // Encodes for real, then pads the answer to one byte past screenMaxBytes for any quality in
    // oversized. This lets a test put a capture over budget without needing a picture that large.
    std::optional<std::string> encode(const BgrxImage& image, int quality) override {
        auto jpeg = real_.encode(image, quality);
        if (jpeg && oversized.contains(quality)) jpeg->resize(CapturedPicture::screenMaxBytes + 1);
        calls.push_back({quality, jpeg ? jpeg->size() : 0});
        return jpeg;
    }

    std::set<int> oversized;
    // In call order, so a test can check which quality was tried when.
    std::vector<Call> calls;

private:
    TurboJpegEncoder real_;
};

// Whether the picture's pixel is near the colour 0xRRGGBB, as far as JPEG keeps colours.
::testing::AssertionResult near(const BgrxImage& image, int x, int y, unsigned long rgb) {
    // BgrxImage stores blue, green, red and then an unused byte, so wanted is built in that order
    // from 0xRRGGBB. For 0xff0000, wanted is 0, 0, 255.
    const std::uint8_t* pixel = image.at(x, y);
    const int wanted[3] = {static_cast<int>(rgb & 0xff), static_cast<int>((rgb >> 8) & 0xff),
                           static_cast<int>((rgb >> 16) & 0xff)};
    for (int c = 0; c < 3; ++c) {
        // 24 per channel leaves room for JPEG's colour loss while keeping red, green, blue, black
        // and the 0x80 grey far apart.
        if (std::abs(pixel[c] - wanted[c]) > 24) {
            return ::testing::AssertionFailure() << "at " << x << "," << y << " BGR " << int(pixel[0]) << " "
                                                 << int(pixel[1]) << " " << int(pixel[2]);
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(ScreenCapturerRules, SizesFitTheLongSideAndNeverGrow) {
    using Size = ScreenCapturer::Size;
    // The longer side becomes the limit and the other keeps the ratio, rounded to nearest. For
    // 1512x982 at 1280, 982*1280/1512 = 831.3 gives 831, and 831*320/1280 = 207.75 gives 208. A
    // picture already within the limit keeps its size, zero becomes 1x1, and a 5000x1 strip keeps
    // a height of 1 rather than 0.
    EXPECT_EQ(ScreenCapturer::size(2560, 1440, 1280), (Size{1280, 720}));
    EXPECT_EQ(ScreenCapturer::size(1512, 982, 1280), (Size{1280, 831}));
    EXPECT_EQ(ScreenCapturer::size(1000, 500, 1280), (Size{1000, 500}));
    EXPECT_EQ(ScreenCapturer::size(0, 0, 1280), (Size{1, 1}));
    EXPECT_EQ(ScreenCapturer::size(1280, 831, 320), (Size{320, 208}));
    EXPECT_EQ(ScreenCapturer::size(5000, 1, 320), (Size{320, 1}));
}

// An encoder whose answers a test scripts by quality.
class ScriptedEncoder final : public JpegEncoding {
public:
    // Records each quality asked for. A quality with no entry or an empty one fails; any other
    // answer is that many 'j' bytes, since the capturer judges the answer by size alone.
    std::optional<std::string> encode(const BgrxImage&, int quality) override {
        qualities.push_back(quality);
        const auto answer = answers.find(quality);
        if (answer == answers.end() || !answer->second) return std::nullopt;
        return std::string(*answer->second, 'j');
    }

    std::map<int, std::optional<std::size_t>> answers;
    std::vector<int> qualities;
};

TEST(ScreenCapturerRules, TheScreenImageIsEncodedAgainOnlyOverTheBudgetAndLeftOutWhenStillOver) {
    constexpr std::size_t budget = CapturedPicture::screenMaxBytes;
    // Quality 70 comes first, and 45 is tried only when the first answer exceeds screenMaxBytes;
    // an answer exactly at the budget is kept. The image is dropped when the second is still over
    // or fails. A failed first is not retried at 45.
    const struct {
        std::string name;
        std::optional<std::size_t> first;
        std::optional<std::size_t> second;
        std::optional<std::size_t> kept;
        std::vector<int> qualities;
    } cases[] = {
        {"exactly the budget stays", budget, 10, budget, {70}},
        {"one byte over is encoded again", budget + 1, budget - 1, budget - 1, {70, 45}},
        {"still over is left out", budget + 1, budget + 1, std::nullopt, {70, 45}},
        {"a failed second leaves none", budget + 1, std::nullopt, std::nullopt, {70, 45}},
        {"a failed first is not tried again", std::nullopt, 10, std::nullopt, {70}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedEncoder encoder;
        // Only 70 and 45 are scripted, so any other quality would fail and show up in qualities.
        encoder.answers = {{70, c.first}, {45, c.second}};
        // A 2x2 picture is enough, as the scripted answers ignore the pixels.
        const auto jpeg = ScreenCapturer::screenImage(BgrxImage(2, 2), encoder);
        EXPECT_EQ(jpeg ? std::optional<std::size_t>(jpeg->size()) : std::nullopt, c.kept);
        EXPECT_EQ(encoder.qualities, c.qualities);
    }
}

// Three columns of 0, 90 and 180 shrink to two pixels of 1.5 columns each. The first is (0 +
// 0.5*90)/1.5 = 30 and the second (0.5*90 + 180)/1.5 = 150, in every channel.
TEST(AreaAverageScaler, EachPixelIsTheAverageOfWhatItCoversByHowMuch) {
    BgrxImage source(3, 1);
    const std::uint8_t values[3] = {0, 90, 180};
    for (int x = 0; x < 3; ++x) std::fill_n(source.at(x, 0), 4, values[x]);
    const BgrxImage two = AreaAverageScaler::scaled(source, 2, 1);
    EXPECT_EQ(two.pixels, (std::vector<std::uint8_t>{30, 30, 30, 30, 150, 150, 150, 150}));

    // Channel c holds c*60+17 everywhere (17, 77, 137, 197), so any size must give back exactly
    // those values. A weight set not summing to one, or one channel leaking into another, would
    // change them.
    BgrxImage flat(1917, 1079);
    for (std::size_t i = 0; i < flat.pixels.size(); ++i) flat.pixels[i] = static_cast<std::uint8_t>(i % 4 * 60 + 17);
    const BgrxImage smaller = AreaAverageScaler::scaled(flat, 1280, 720);
    ASSERT_EQ(smaller.pixels.size(), 1280u * 720u * 4u);
    for (std::size_t i = 0; i < smaller.pixels.size(); ++i) ASSERT_EQ(smaller.pixels[i], i % 4 * 60 + 17) << i;
}

// Against the average by exact fractions of what each result pixel covers: the weights are
// fixed-point, so each channel may be off by a little, but never by a neighbour's or another
// channel's value. On noise, at the screen's ratio and at an uneven one, in bands and not, and
// into the memory of the picture before, which all give the same pixels.
TEST(AreaAverageScaler, NoiseScalesToTheExactAverageWithinRoundingInBandsOrNot) {
    BgrxImage noise(1920, 1080);
    // A fixed seed, so each run scales the same noise.
    std::mt19937 random(11);
    for (std::uint8_t& byte : noise.pixels) byte = static_cast<std::uint8_t>(random());
    // Three band workers split the rows; their result must equal the unbanded one byte for byte.
    BandWorkers workers(3);
    // Only width and height are set before scale is called, so scale must size pixels itself. The
    // second size then writes over what the first left.
    BgrxImage kept;
    const std::pair<int, int> sizes[] = {{1280, 720}, {701, 333}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(::testing::Message() << width << "x" << height);
        const BgrxImage one = AreaAverageScaler::scaled(noise, width, height);
        EXPECT_EQ(AreaAverageScaler::scaled(noise, width, height, &workers).pixels, one.pixels);
        kept.width = width;
        kept.height = height;
        AreaAverageScaler::scale(noise.view(), kept, &workers);
        EXPECT_EQ(kept.pixels, one.pixels);
        // Source pixels per result pixel: 1.5 each way for 1280x720, about 2.74 across by 3.24
        // down for 701x333.
        const double across = 1920.0 / width;
        const double down = 1080.0 / height;
        // A spread sample of rows and columns, since the exact sum per pixel is slow.
        for (int y = 0; y < height; y += 37) {
            for (int x = 0; x < width; x += 13) {
                for (int c = 0; c < 4; ++c) {
                    double sum = 0;
                    // Each source row the result row touches is weighted by how much of it is
                    // covered. For 1280x720 at y=1 the span is 1.5 to 3, so row 1 weighs 0.5 and
                    // row 2 weighs 1.
                    for (int sy = static_cast<int>(y * down); sy < std::min(1080.0, (y + 1) * down); ++sy) {
                        const double rows = std::min((y + 1) * down, sy + 1.0) - std::max(y * down, double(sy));
                        for (int sx = static_cast<int>(x * across); sx < std::min(1920.0, (x + 1) * across); ++sx) {
                            const double columns = std::min((x + 1) * across, sx + 1.0) - std::max(x * across, double(sx));
                            sum += rows * columns * noise.at(sx, sy)[c];
                        }
                    }
                    // Dividing by across*down, the covered area, turns the weighted sum into the
                    // average; 2.5 is in channel units out of 255.
                    ASSERT_NEAR(one.at(x, y)[c], sum / (across * down), 2.5) << x << "," << y << " channel " << c;
                }
            }
        }
    }
}

// A 1280x720 desktop, so captures come out 1280 wide. One .desktop entry names the Secret class
// Secret Keeper with the id secret. A grey root tells bare desktop apart from blacked-out areas.
class ScreenCapturerTest : public testing::DesktopSessionTest {
protected:
    testing::DesktopSession::Options desktopOptions() const override { return {.width = 1280, .height = 720}; }

    void SetUp() override {
        DesktopSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::filesystem::create_directories(data_ / "applications");
        AtomicFile::write(data_ / "applications" / "secret.desktop",
                          "[Desktop Entry]\nType=Application\nName=Secret Keeper\nStartupWMClass=Secret\nExec=true\n");
        X11Display& x = desktop().connection();
        // The new background shows only once the root is cleared, and XSync makes sure the server
        // has done both before any capture.
        XSetWindowBackground(x.get(), x.root(), grey);
        XClearWindow(x.get(), x.root());
        XSync(x.get(), False);
        // The capturer is given encoder_, so tests can read the calls it made and make its answers
        // oversized.
        capturer_ = std::make_unique<ScreenCapturer>(desktop().display(), DesktopApplications({data_.path()}), encoder_);
    }

    std::unique_ptr<X11TestWindow> window(const X11TestWindow::Options& options) {
        auto made = std::make_unique<X11TestWindow>(desktop().connection(), options);
        EXPECT_TRUE(made->waitUntilManaged());
        // Drawn by the server once mapped; a round trip later it is there.
        XSync(desktop().connection().get(), False);
        return made;
    }

    // Runs the asynchronous capture to completion on loop_. only limits it to one application's
    // windows; excluded holds the keys of applications whose windows are blacked out.
    CapturedPicture capture(std::optional<RunningApp> only, std::set<std::string> excluded = {}) {
        return runUntilDone(loop_, capturer_->capture(std::move(only), std::move(excluded)));
    }

    // Returns the description of the OperatorPortFailure a capture throws. A capture that succeeds
    // gives (no failure), which fails the comparison with a readable value.
    std::string failure(std::optional<RunningApp> only) {
        try {
            capture(std::move(only));
        } catch (const OperatorPortFailure& failure) {
            return failure.description();
        }
        return "(no failure)";
    }

    RunLoop loop_;
    testing::TemporaryFolder data_;
    std::shared_ptr<NotingEncoder> encoder_ = std::make_shared<NotingEncoder>();
    std::unique_ptr<ScreenCapturer> capturer_;
};

TEST_F(ScreenCapturerTest, OnlyOneApplicationShowsTheVisiblePartsOfItsWindowsAndBlackElsewhere) {
    const auto painter = window({.pid = 801, .wmClass = "painter-bin", .title = "Canvas", .x = 100, .y = 100,
                                 .width = 300, .height = 200, .background = 0xff0000});
    const auto cover = window({.pid = 802, .wmClass = "Cover", .title = "Cover", .x = 300, .y = 150, .width = 200,
                               .height = 200, .background = 0x00ff00});
    // painter-bin has no desktop entry, yet picture.apps must say Painter, the name this
    // RunningApp gives for pid 801.
    const RunningApp only{"Painter", "org.example.Painter", 801, false, false, {}};

    const CapturedPicture picture = capture(only);
    EXPECT_EQ(picture.apps, std::vector<std::string>{"Painter"});
    ASSERT_TRUE(picture.screenJPEG);
    EXPECT_EQ(picture.screenWidth, 1280);
    EXPECT_EQ(picture.screenHeight, 720);
    const BgrxImage image = decodedJpeg(*picture.screenJPEG);
    ASSERT_EQ(image.width, 1280);
    EXPECT_TRUE(near(image, 150, 150, 0xff0000));
    // Under the other application's window, and off its windows: black.
    EXPECT_TRUE(near(image, 350, 250, 0x000000));
    EXPECT_TRUE(near(image, 450, 300, 0x000000));
    EXPECT_TRUE(near(image, 900, 500, 0x000000));

    // A process with no window on screen fails the capture with a message that names the
    // application.
    EXPECT_EQ(failure(RunningApp{"Nothing Here", std::nullopt, 899, false, false, {}}),
              "Nothing Here has no window on screen.");
}

TEST_F(ScreenCapturerTest, AnExcludedApplicationsVisiblePartsAreBlackAndItsNameIsLeftOut) {
    const auto secret = window({.pid = 803, .wmClass = "Secret", .title = "Vault", .x = 100, .y = 100, .width = 300,
                                .height = 200, .background = 0x0000ff});
    const auto cover = window({.pid = 804, .wmClass = "Cover", .title = "Cover", .x = 300, .y = 150, .width = 200,
                               .height = 200, .background = 0xffff00});
    const auto second = window({.pid = 804, .wmClass = "Cover", .title = "Again", .x = 700, .y = 400, .width = 100,
                                .height = 100, .background = 0xffff00});
    const auto dock = window({.pid = 805, .wmClass = "Dock", .title = "Dock", .type = "_NET_WM_WINDOW_TYPE_DOCK",
                              .x = 900, .y = 600, .width = 100, .height = 50, .background = 0x00ffff});

    // Excluding secret blacks out what shows of the Vault window, while the Cover window lying
    // over it keeps its colour, as do Cover's second window, the dock window and bare desktop.
    // elsewhere matches nothing and changes nothing.
    const CapturedPicture picture = capture(std::nullopt, {"secret", "elsewhere"});
    // Excluded applications are left out of apps; the dock window's application is listed in
    // neither capture.
    EXPECT_EQ(picture.apps, std::vector<std::string>{"Cover"});
    const BgrxImage image = decodedJpeg(*picture.screenJPEG);
    EXPECT_TRUE(near(image, 150, 150, 0x000000));
    EXPECT_TRUE(near(image, 350, 250, 0xffff00));
    EXPECT_TRUE(near(image, 750, 450, 0xffff00));
    EXPECT_TRUE(near(image, 950, 620, 0x00ffff));
    EXPECT_TRUE(near(image, 1100, 100, grey));

    // Cover appears once although it has two windows.
    EXPECT_EQ(capture(std::nullopt).apps, (std::vector<std::string>{"Cover", "Secret Keeper"}));
}

// A password manager's or the companion's own dialog shows secrets as surely as its main window.
TEST_F(ScreenCapturerTest, EveryWindowOfANeverLookedAtApplicationIsBlackDialogsToo) {
    // The companion's own id; the third window carries it only as its class.
    const std::string own(OperatorLookPolicy::ownBundleId);
    const X11TestWindow::Options rows[]{
        {.pid = 806, .wmClass = "KeePassXC", .title = "Vault", .applicationId = "org.keepassxc.KeePassXC",
         .x = 100, .y = 100, .width = 200, .height = 150, .background = 0x0000ff},
        {.pid = 806, .wmClass = "KeePassXC", .title = "Unlock", .type = "_NET_WM_WINDOW_TYPE_DIALOG",
         .applicationId = "org.keepassxc.KeePassXC", .x = 400, .y = 100, .width = 200, .height = 150,
         .background = 0x0000ff},
        {.pid = 807, .wmClass = own, .title = "Sign in", .type = "_NET_WM_WINDOW_TYPE_DIALOG", .x = 700, .y = 100,
         .width = 200, .height = 150, .background = 0x0000ff},
    };
    std::vector<std::unique_ptr<X11TestWindow>> windows;
    for (const X11TestWindow::Options& row : rows) windows.push_back(window(row));
    const auto cover = window({.pid = 808, .wmClass = "Cover", .title = "Cover", .x = 100, .y = 400, .width = 200,
                               .height = 150, .background = 0xffff00});

    // Each window's centre must be black, dialogs included, while the Cover window's centre at
    // 200,475 keeps its colour.
    const BgrxImage image = decodedJpeg(*capture(std::nullopt, OperatorLookPolicy::neverLookedAt()).screenJPEG);
    for (const X11TestWindow::Options& row : rows) {
        EXPECT_TRUE(near(image, row.x + row.width / 2, row.y + row.height / 2, 0x000000)) << *row.title;
    }
    EXPECT_TRUE(near(image, 200, 475, 0xffff00));
}

// The same fixture with no window manager, so the windows these tests make are never managed.
class ScreenCapturerWithoutWindowManagerTest : public ScreenCapturerTest {
protected:
    testing::DesktopSession::Options desktopOptions() const override {
        return {.width = 1280, .height = 720, .windowManager = false};
    }
};

TEST_F(ScreenCapturerWithoutWindowManagerTest, AnExcludedWindowNoWindowManagerListsIsBlackToo) {
    X11Display& x = desktop().connection();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x0000ff;
    const Window bar = XCreateWindow(x.get(), x.root(), 400, 20, 360, 40, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    std::string instance = "operating-bar";
    std::string wmClass = "Secret";
    // XClassHint takes non-const char pointers, hence the mutable strings. The class Secret is
    // what ties the bar to the exclusion.
    XClassHint hint{instance.data(), wmClass.data()};
    XSetClassHint(x.get(), bar, &hint);
    XMapRaised(x.get(), bar);
    XSync(x.get(), False);

    // The bar's blue must show first, proving it is captured at all; excluding secret then turns
    // the same spot black. 500,40 lies inside the bar, which spans 400 to 760 across and 20 to 60
    // down.
    EXPECT_TRUE(near(decodedJpeg(*capture(std::nullopt).screenJPEG), 500, 40, 0x0000ff));
    EXPECT_TRUE(near(decodedJpeg(*capture(std::nullopt, {"secret"}).screenJPEG), 500, 40, 0x000000));
    XDestroyWindow(x.get(), bar);
}

// Told by each key an unmanaged window gives alone: its application id, or its process's program.
TEST_F(ScreenCapturerWithoutWindowManagerTest, AnUnmanagedWindowIsToldByItsApplicationIdOrItsProgram) {
    X11Display& x = desktop().connection();
    // Makes a mapped 100x60 override-redirect window at the given left edge with one property set;
    // the points checked below lie inside it.
    const auto unmanaged = [&](int left, const char* property, const char* type, int format, const void* value, int count) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = 0x00ff00;
        const Window window = XCreateWindow(x.get(), x.root(), left, 300, 100, 60, 2, CopyFromParent, InputOutput,
                                            CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XChangeProperty(x.get(), window, XInternAtom(x.get(), property, False), XInternAtom(x.get(), type, False), format,
                        PropModeReplace, static_cast<const unsigned char*>(value), count);
        XMapRaised(x.get(), window);
        return window;
    };
    const std::string id = "org.example.Vault";
    // The id is in mixed case while the exclusion below gives it in lower case, so a match must
    // ignore case.
    const Window byId = unmanaged(100, "_GTK_APPLICATION_ID", "UTF8_STRING", 8, id.data(), static_cast<int>(id.size()));
    const long pid = getpid();
    // With format 32, Xlib reads the data as an array of long, hence a long for the pid.
    const Window byProgram = unmanaged(600, "_NET_WM_PID", "CARDINAL", 32, &pid, 1);
    XSync(x.get(), False);
    // The program name of this test's own process, which owns the second window through its
    // _NET_WM_PID.
    const std::string program = EwmhWorkspace::program(static_cast<std::int32_t>(pid));

    const BgrxImage shown = decodedJpeg(*capture(std::nullopt).screenJPEG);
    EXPECT_TRUE(near(shown, 150, 330, 0x00ff00));
    EXPECT_TRUE(near(shown, 650, 330, 0x00ff00));
    const BgrxImage hidden = decodedJpeg(*capture(std::nullopt, {"org.example.vault", program}).screenJPEG);
    EXPECT_TRUE(near(hidden, 150, 330, 0x000000));
    EXPECT_TRUE(near(hidden, 650, 330, 0x000000));
    XDestroyWindow(x.get(), byId);
    XDestroyWindow(x.get(), byProgram);
}

TEST_F(ScreenCapturerTest, ThePointerIsDrawnWhereItIs) {
    X11Display& x = desktop().connection();
    // Centres the pointer; XSync makes sure the server has moved it before the cursor image is
    // read.
    XWarpPointer(x.get(), None, x.root(), 0, 0, 0, 0, 640, 360);
    XSync(x.get(), False);
    // Whatever pointer the desktop shows: its first opaque pixel far from the background.
    const std::unique_ptr<XFixesCursorImage, decltype(&XFree)> pointer(XFixesGetCursorImage(x.get()), XFree);
    ASSERT_TRUE(pointer);
    std::optional<std::pair<int, int>> spot;
    unsigned long colour = 0;
    // Scans the cursor's ARGB pixels row by row for the first fully opaque one whose red differs
    // from the grey's 0x80 by more than 100, so grey cannot match it by chance. Its screen
    // position is the pointer's position less the hotspot, plus the pixel's column and row.
    for (int i = 0; !spot && i < pointer->width * pointer->height; ++i) {
        const unsigned long argb = pointer->pixels[i];
        const auto channelOf = [&](int shift) { return static_cast<int>((argb >> shift) & 0xff); };
        if (channelOf(24) == 0xff && std::abs(channelOf(16) - 0x80) > 100) {
            spot = std::pair{pointer->x - pointer->xhot + i % pointer->width, pointer->y - pointer->yhot + i / pointer->width};
            colour = argb & 0xffffff;
        }
    }
    ASSERT_TRUE(spot) << "the pointer has no pixel that stands out";

    const BgrxImage image = decodedJpeg(*capture(std::nullopt).screenJPEG);
    EXPECT_TRUE(near(image, spot->first, spot->second, colour));
    // Ten pixels up and left of the cursor image's corner must still be grey, so the pointer is
    // drawn only where it is.
    EXPECT_TRUE(near(image, pointer->x - pointer->xhot - 10, pointer->y - pointer->yhot - 10, grey));
}

TEST_F(ScreenCapturerTest, AScreenImageOverTheBudgetIsLeftOutAndTheThumbnailKept) {
    // Both screen qualities come back oversized, so the screen image and its dimensions are left
    // out. The thumbnail, 1280x720 scaled to 320x180, is still given.
    encoder_->oversized = {ScreenCapturer::screenQuality, ScreenCapturer::screenSecondQuality};
    const CapturedPicture picture = capture(std::nullopt);
    EXPECT_EQ(picture.screenJPEG, std::nullopt);
    EXPECT_EQ(picture.screenWidth, std::nullopt);
    EXPECT_EQ(picture.screenHeight, std::nullopt);
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 180);
    const BgrxImage thumbnail = decodedJpeg(picture.thumbnailJPEG);
    EXPECT_EQ(thumbnail.width, 320);
    EXPECT_TRUE(near(thumbnail, 100, 100, grey));
}

class ScreenCapturerNoiseTest : public ScreenCapturerTest {
protected:
    // A 1280x1024 screen whose noise, at full size, encodes above the budget at the first quality;
    // the thumbnail comes out 320 by 1024*320/1280 = 256.
    testing::DesktopSession::Options desktopOptions() const override { return {.width = 1280, .height = 1024}; }
};

TEST_F(ScreenCapturerNoiseTest, AScreenOfNoiseIsEncodedAgainUnderTheBudget) {
    X11Display& x = desktop().connection();
    // The root's image is fetched only to get an XImage in the server's format. Every pixel is
    // then overwritten with a random 24-bit colour and put back.
    XImage* noise = XGetImage(x.get(), x.root(), 0, 0, 1280, 1024, AllPlanes, ZPixmap);
    ASSERT_NE(noise, nullptr);
    std::mt19937 random(56);
    for (int y = 0; y < 1024; ++y) {
        for (int px = 0; px < 1280; ++px) XPutPixel(noise, px, y, random() & 0xffffff);
    }
    const GC gc = XCreateGC(x.get(), x.root(), 0, nullptr);
    XPutImage(x.get(), x.root(), gc, noise, 0, 0, 0, 0, 1280, 1024);
    // XSync makes sure the server has drawn the noise before the graphics context and image are
    // freed and the capture runs.
    XSync(x.get(), False);
    XFreeGC(x.get(), gc);
    XDestroyImage(noise);

    const CapturedPicture picture = capture(std::nullopt);
    // Three encodes in order: the thumbnail, then the screen at screenQuality with a real size
    // over budget, then screenSecondQuality, whose answer is the one kept.
    ASSERT_EQ(encoder_->calls.size(), 3u);
    EXPECT_EQ(encoder_->calls[0].quality, ScreenCapturer::thumbnailQuality);
    EXPECT_EQ(encoder_->calls[1].quality, ScreenCapturer::screenQuality);
    EXPECT_GT(encoder_->calls[1].bytes, CapturedPicture::screenMaxBytes);
    EXPECT_EQ(encoder_->calls[2].quality, ScreenCapturer::screenSecondQuality);
    ASSERT_TRUE(picture.screenJPEG);
    EXPECT_LE(picture.screenJPEG->size(), CapturedPicture::screenMaxBytes);
    EXPECT_EQ(picture.screenJPEG->size(), encoder_->calls[2].bytes);
    const BgrxImage image = decodedJpeg(*picture.screenJPEG);
    EXPECT_EQ(image.width, 1280);
    EXPECT_EQ(image.height, 1024);
    EXPECT_EQ(picture.screenWidth, 1280);
    EXPECT_EQ(picture.screenHeight, 1024);
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 256);
}

TEST_F(ScreenCapturerTest, WithoutAScreenTheCaptureSaysNoScreenIsConnected) {
    // A picture first, so the capturer keeps its connection, its shared memory and its images.
    capture(std::nullopt);
    // Stopping the server leaves the capturer with a dead connection. Each capture must then fail
    // with the same message, twice in a row. A capturer made afterwards with an empty display name
    // fails the same way.
    ASSERT_TRUE(desktop().stopXServer()) << "another server took the display number";
    EXPECT_EQ(failure(std::nullopt), "No screen is connected to this Mac.");
    EXPECT_EQ(failure(std::nullopt), "No screen is connected to this Mac.");
    capturer_ = std::make_unique<ScreenCapturer>("", DesktopApplications({}), encoder_);
    EXPECT_EQ(failure(std::nullopt), "No screen is connected to this Mac.");
}

} // namespace
} // namespace tarvo
