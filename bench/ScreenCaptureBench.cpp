// Times the operator's whole screen capture of a 1920x1080 Xvfb screen (grab, pointer, scale,
// thumbnail, both JPEGs) beside a bare XShmGetImage into a segment made once and reused, the two
// taking turns in one loop, and each step of the capture alone (the scale and the JPEG on one
// thread and in bands), with a bare XGetImage of the same screen. The bare grabs are Xlib's own
// calls, nothing of the project's. The screen shows a desktop-like
// picture: bands of colour, windows and lines of text.
//
//   build/bench/screen_capture_bench [--rounds N]

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <fmt/format.h>

#include "BenchDesktop.h"
#include "BenchFlags.h"
#include "Platform/Xdg/XdgDataFolders.h"
#include "Platform/Images/AreaAverageScaler.h"
#include "Platform/Images/BandWorkers.h"
#include "Platform/X11/ScreenCapturer.h"
#include "Platform/Images/TurboJpegEncoder.h"
#include "Platform/X11/X11ScreenGrabber.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoCore/Operator/Acts/OperatorLookPolicy.h"
#include "TarvoBase/Spawn.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each call is timed on its own in milliseconds; after sorting, index size / 2 is taken, so with
// 50 rounds the 26th smallest time is returned.
template <class Work>
double medianOf(int rounds, Work work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::ranges::sort(times);
    return times[times.size() / 2];
}

// Bands of colour, a few windows' worth of panels, and lines of text, as a desktop shows.
void paintADesktop(tarvo::X11Display& x) {
    Display* d = x.get();
    const GC gc = XCreateGC(d, x.root(), 0, nullptr);
    // 270 stripes, 4 pixels high; the colour is the stripe index times 0x010203 masked by 0x3f5f7f
    // (multiplication binds first), e.g. y = 8 gives stripe 2 and 0x020406.
    for (int y = 0; y < 1080; y += 4) {
        XSetForeground(d, gc, static_cast<unsigned long>((y / 4) * 0x010203 & 0x3f5f7f));
        XFillRectangle(d, x.root(), gc, 0, y, 1920, 4);
    }
    const int panels[][4] = {{80, 60, 900, 640}, {700, 200, 1000, 760}, {1300, 90, 560, 400}};
    for (const auto& panel : panels) {
        XSetForeground(d, gc, 0xf4f4f4);
        XFillRectangle(d, x.root(), gc, panel[0], panel[1], static_cast<unsigned>(panel[2]), static_cast<unsigned>(panel[3]));
        XSetForeground(d, gc, 0x2a6fdb);
        XFillRectangle(d, x.root(), gc, panel[0], panel[1], static_cast<unsigned>(panel[2]), 28);
        for (int line = 0; line * 18 + 50 < panel[3]; ++line) {
            XSetForeground(d, gc, line % 5 == 0 ? 0xc0392b : 0x222222);
            const std::string text = fmt::format("{:03} The quick brown fox jumps over the lazy dog; operator line", line);
            XDrawString(d, x.root(), gc, panel[0] + 12, panel[1] + 50 + line * 18, text.data(), static_cast<int>(text.size()));
        }
    }
    // Waits until the server has drawn everything, so the first timed grab sees the finished
    // picture.
    XSync(d, False);
    XFreeGC(d, gc);
}

// A shared-memory segment made once, as fast a grab as Xlib has.
class BareSegment {
public:
    // The image is made without data; a segment of bytes_per_line × height is attached to this
    // process and then to the server. XSync makes sure the server has attached before IPC_RMID
    // marks the segment for removal, which takes place once both sides have detached.
    BareSegment(Display* display, int width, int height) : display_(display) {
        const int screen = DefaultScreen(display);
        image_ = XShmCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                                 ZPixmap, nullptr, &info_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        info_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(height),
                             IPC_CREAT | 0600);
        info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
        info_.readOnly = False;
        attached_ = XShmAttach(display, &info_) == True;
        XSync(display, False);
        shmctl(info_.shmid, IPC_RMID, nullptr);
    }
    // The data pointer is cleared before XDestroyImage so that it does not try to free the shared
    // memory, which shmdt releases instead.
    ~BareSegment() {
        if (attached_) XShmDetach(display_, &info_);
        image_->data = nullptr;
        XDestroyImage(image_);
        shmdt(info_.shmaddr);
    }
    BareSegment(const BareSegment&) = delete;
    BareSegment& operator=(const BareSegment&) = delete;

    bool attached() const { return attached_; }
    // Copies the root window into the same segment on every call, with no allocation.
    void grab() { XShmGetImage(display_, DefaultRootWindow(display_), image_, 0, 0, AllPlanes); }

private:
    Display* display_;
    XShmSegmentInfo info_{};
    XImage* image_ = nullptr;
    bool attached_ = false;
};

} // namespace

int main(int argc, char** argv) {
    const tarvo::bench::BenchFlags flags(argc, argv, "screen_capture_bench [--rounds R]", {{"--rounds", "50"}});
    const int rounds = flags.count("--rounds", 1);
    const auto desktop = tarvo::bench::desktopOrExit({.width = 1920, .height = 1080});
    paintADesktop(desktop->connection());
    const tarvo::EwmhWorkspace::Area screen{0, 0, 1920, 1080};

    // A connection of its own for the bare grabs.
    const auto bareDisplay = tarvo::X11Display::open(desktop->display());
    BareSegment bare(bareDisplay->get(), 1920, 1080);
    // False when XShmAttach failed; the heading then marks the bare row as void, while the ratios
    // below still divide by its time.
    const bool shared = bare.attached();
    const double shm = medianOf(rounds, [&] { bare.grab(); });
    const double plain = medianOf(rounds, [&] {
        XDestroyImage(XGetImage(bareDisplay->get(), bareDisplay->root(), 0, 0, 1920, 1080, AllPlanes, ZPixmap));
    });
    const auto grabber = tarvo::X11ScreenGrabber::open(desktop->display());
    std::optional<tarvo::BgrxImage::View> grabbed;
    // The view from the last round feeds both scale measurements.
    const double inPlace = medianOf(rounds, [&] { grabbed = grabber->grabInPlace(screen); });
    tarvo::BgrxImage image;
    const double scaleOne = medianOf(rounds, [&] { image = tarvo::AreaAverageScaler::scaled(*grabbed, 1280, 720); });
    const auto workers = tarvo::BandWorkers::shared();
    const double scale = medianOf(rounds, [&] { image = tarvo::AreaAverageScaler::scaled(*grabbed, 1280, 720, workers.get()); });
    const double thumbnail = medianOf(rounds, [&] { tarvo::AreaAverageScaler::scaled(image, 320, 180, workers.get()); });
    // A null worker pool encodes the whole image on one thread; the second encoder splits the work
    // among the shared band workers.
    tarvo::TurboJpegEncoder whole(nullptr);
    tarvo::TurboJpegEncoder banded(workers);
    std::size_t wholeBytes = 0;
    std::size_t bandedBytes = 0;
    // Quality 70; the byte counts kept are those of the last round.
    const double jpegWhole = medianOf(rounds, [&] { wholeBytes = whole.encode(image, 70)->size(); });
    const double jpegBanded = medianOf(rounds, [&] { bandedBytes = banded.encode(image, 70)->size(); });

    // The capture and the bare grab take turns in one loop, so that both meet the same load. The
    // capture leaves out what the operator's look leaves out, with this computer's applications
    // as the companion reads them.
    tarvo::RunLoop loop;
    const tarvo::DesktopApplications installed(tarvo::xdgDataFolders(
        std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), std::getenv("XDG_DATA_DIRS")));
    tarvo::ScreenCapturer capturer(desktop->display(), installed, std::make_shared<tarvo::TurboJpegEncoder>());
    tarvo::CapturedPicture picture;
    std::vector<double> bareTimes;
    // In each round the bare grab runs first and its time is kept separately, then the whole
    // capture runs on the loop until it is done.
    const double capture = medianOf(rounds, [&] {
        const auto start = Clock::now();
        bare.grab();
        bareTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        picture = tarvo::runUntilDone(loop, capturer.capture(std::nullopt, tarvo::OperatorLookPolicy::neverLookedAt()));
    });
    // The same size / 2 median as medianOf.
    std::ranges::sort(bareTimes);
    const double bareInLoop = bareTimes[bareTimes.size() / 2];

    std::cout << fmt::format("screen 1920x1080, median of {} ({})\n\n", rounds,
                             shared ? "shared memory" : "no shared memory: the bare XShm row is void");
    std::cout << "| step | ms | x bare XShmGetImage |\n|---|---|---|\n";
    // The second column divides by the reused-segment grab, e.g. 4.0 ms against 0.5 ms prints 8.0.
    const auto row = [&](const std::string& step, double ms) {
        std::cout << fmt::format("| {} | {:.2f} | {:.1f} |\n", step, ms, ms / shm);
    };
    row("bare XShmGetImage of the root into a reused segment", shm);
    row("bare XGetImage of the root", plain);
    row("the capturer's grab in place", inPlace);
    row("area-average scale to 1280x720 on one thread", scaleOne);
    row(fmt::format("area-average scale to 1280x720 in bands, {} at once", workers->atOnce()), scale);
    row("thumbnail 320x180 from it, in bands", thumbnail);
    row(fmt::format("JPEG 4:4:4 at 70 of the 1280 image whole ({} bytes)", wholeBytes), jpegWhole);
    row(fmt::format("JPEG 4:4:4 at 70 of the 1280 image in bands ({} bytes)", bandedBytes), jpegBanded);
    // The screen JPEG is optional; 0 is printed when the capture holds none.
    std::cout << fmt::format("\nthe whole capture (screen {} bytes, thumbnail {} bytes) and the bare grab in one loop:\n\n",
                             picture.screenJPEG ? picture.screenJPEG->size() : 0, picture.thumbnailJPEG.size());
    std::cout << "| step | ms | x bare XShmGetImage of the same loop |\n|---|---|---|\n";
    std::cout << fmt::format("| bare XShmGetImage of the root into a reused segment | {:.2f} | 1.0 |\n", bareInLoop);
    // The whole capture is compared with the bare grab taken in the same rounds rather than with
    // the earlier standalone one.
    std::cout << fmt::format("| whole capture | {:.2f} | {:.1f} |\n", capture, capture / bareInLoop);
    std::cout << "\ngoal: whole capture under 20 ms and within 10x the bare XShm grab\n";
    return 0;
}
