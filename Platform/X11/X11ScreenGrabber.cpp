/*
 * Takes pictures of the root window as BGRX images. It uses a shared-memory segment that is
 * attached to the server and kept while the size stays the same, or a plain image request once
 * sharing has failed. Pixels in the usual 32-bit little-endian layout are copied as rows, and any
 * other layout is converted pixel by pixel through its colour masks. Each grab checks the
 * connection's lost state before and after its request. Afterwards the pointer's picture from
 * XFixes can be blended on top of a grab.
 */
#include "Platform/X11/X11ScreenGrabber.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "Platform/X11/X11Free.h"
#include "Platform/X11/X11Image.h"
#include "Platform/X11/X11Monitors.h"

namespace tarvo {
namespace {

int shiftOf(unsigned long mask) { return mask == 0 ? 0 : std::countr_zero(mask); }

// Scales a masked field to 0..255: for mask 0xf800 the top is 31, so a field of 31 gives 31×255/31
// = 255 and a field of 16 gives 16×255/31 = 131.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    const unsigned long value = (pixel & mask) >> shiftOf(mask);
    const unsigned long top = mask >> shiftOf(mask);
    return static_cast<std::uint8_t>(value * 255 / top);
}

// The usual 32-bit layout, which is ours.
bool isUsual(const XImage* image) {
    // The same byte order as BgrxImage: blue, green, red, then the unused byte, so rows can be
    // copied as they are.
    return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
           image->green_mask == 0xff00 && image->blue_mask == 0xff;
}

// The image's pixels in our own order: a row copy in the usual 32-bit layout, else pixel by pixel.
BgrxImage converted(XImage* image) {
    BgrxImage picture(image->width, image->height);
    if (isUsual(image)) {
        // Only width×4 bytes of each row are copied, since the source's bytes_per_line may be
        // longer with padding.
        const std::size_t row = static_cast<std::size_t>(image->width) * BgrxImage::bytesPerPixel;
        for (int y = 0; y < image->height; ++y) {
            std::memcpy(picture.at(0, y), image->data + static_cast<std::size_t>(y) * static_cast<std::size_t>(image->bytes_per_line), row);
        }
        return picture;
    }
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            std::uint8_t* out = picture.at(x, y);
            out[0] = channel(pixel, image->blue_mask);
            out[1] = channel(pixel, image->green_mask);
            out[2] = channel(pixel, image->red_mask);
            out[3] = 0;
        }
    }
    return picture;
}

} // namespace

// A shared-memory segment with the image the server writes into it.
struct X11ScreenGrabber::Segment {
    Display* display = nullptr;
    XShmSegmentInfo info{};
    XImage* image = nullptr;
    // Set only after the server accepted the attach, so the destructor detaches only a segment the
    // server holds.
    bool attached = false;

    Segment() { info.shmaddr = nullptr; }
    ~Segment() {
        // Detached from the server first, then the image shell is destroyed and the memory
        // unmapped from this process.
        if (attached) XShmDetach(display, &info);
        if (image) {
            // The pixels are the segment's, not Xlib's to free.
            image->data = nullptr;
            XDestroyImage(image);
        }
        if (info.shmaddr) shmdt(info.shmaddr);
    }
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;
};

std::unique_ptr<X11ScreenGrabber> X11ScreenGrabber::open(const std::string& displayName) {
    auto display = X11Display::open(displayName);
    if (!display) return nullptr;
    return std::unique_ptr<X11ScreenGrabber>(new X11ScreenGrabber(std::move(display)));
}

X11ScreenGrabber::X11ScreenGrabber(std::shared_ptr<X11Display> display) : display_(std::move(display)) {
    // Shared memory is tried only when the server offers the extension. A failed attach later
    // turns it off for this grabber.
    canShare_ = XShmQueryExtension(display_->get()) == True;
    int eventBase = 0;
    int errorBase = 0;
    // This answer decides whether drawPointer does anything.
    hasFixes_ = XFixesQueryExtension(display_->get(), &eventBase, &errorBase) == True;
}

X11ScreenGrabber::~X11ScreenGrabber() = default;

std::optional<EwmhWorkspace::Area> X11ScreenGrabber::mainMonitor() const {
    Display* x = display_->get();
    // A lost connection gives no monitor.
    if (display_->lost()) return std::nullopt;
    int eventBase = 0;
    int errorBase = 0;
    // Without RandR the server tells no monitors, so the whole default screen is the answer.
    if (!XRRQueryExtension(x, &eventBase, &errorBase)) {
        return EwmhWorkspace::Area{0, 0, DisplayWidth(x, display_->screen()), DisplayHeight(x, display_->screen())};
    }
    const X11Monitors monitors = X11Monitors::read(x, display_->root());
    const XRRMonitorInfo* main = monitors.main();
    // No monitor, or a read that lost the connection, gives none. So does a monitor with no size
    // below.
    if (!main || display_->lost()) return std::nullopt;
    if (main->width < 1 || main->height < 1) return std::nullopt;
    return EwmhWorkspace::Area{main->x, main->y, main->width, main->height};
}

X11ScreenGrabber::Segment* X11ScreenGrabber::segmentFor(int width, int height) {
    // A grab of the same size reuses the segment. Any other size drops it and makes a new one.
    if (segment_ && segment_->image->width == width && segment_->image->height == height) return segment_.get();
    // Freed first, so a failed make below leaves no segment and sharedMemory() then reports false.
    segment_.reset();
    Display* x = display_->get();
    auto made = std::make_unique<Segment>();
    made->display = x;
    // Made with no pixels. Its bytes_per_line sizes the segment: 1920 px × 4 bytes × 1080 rows =
    // 8,294,400 bytes in the usual layout.
    made->image = XShmCreateImage(x, DefaultVisual(x, display_->screen()), static_cast<unsigned>(DefaultDepth(x, display_->screen())),
                                  ZPixmap, nullptr, &made->info, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!made->image) return nullptr;
    made->info.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(made->image->bytes_per_line) * static_cast<std::size_t>(height),
                              IPC_CREAT | 0600);
    // On failure `made` goes away with no address and no attach, so its destructor only destroys
    // the image.
    if (made->info.shmid < 0) return nullptr;
    void* address = shmat(made->info.shmid, nullptr, 0);
    // shmat reports failure as (void*)-1, not null. The id is removed here because nothing will
    // attach it.
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(made->info.shmid, IPC_RMID, nullptr);
        return nullptr;
    }
    // The image's pixels point into the segment, which is why the destructor clears image->data
    // before destroying it.
    made->info.shmaddr = made->image->data = static_cast<char*>(address);
    made->info.readOnly = False;
    // The attach runs through checked, whose errors tell whether the server took the segment.
    const auto errors = display_->checked([&](Display* d) { XShmAttach(d, &made->info); });
    // Gone as soon as both sides have let go of it, even if this process is killed.
    shmctl(made->info.shmid, IPC_RMID, nullptr);
    if (!errors.empty() || display_->lost()) {
        // A server that cannot reach this process's memory (another machine, another namespace).
        canShare_ = false;
        return nullptr;
    }
    made->attached = true;
    segment_ = std::move(made);
    return segment_.get();
}

std::optional<BgrxImage> X11ScreenGrabber::grab(const EwmhWorkspace::Area& area) {
    const auto view = grabInPlace(area);
    if (!view) return std::nullopt;
    // Copied row by row into an image of its own so it outlives the next grab; only width×4 bytes
    // of each source row are taken.
    BgrxImage copy(view->width, view->height);
    for (int y = 0; y < view->height; ++y) {
        std::memcpy(copy.at(0, y), view->at(0, y), static_cast<std::size_t>(view->width) * BgrxImage::bytesPerPixel);
    }
    return copy;
}

std::optional<BgrxImage::View> X11ScreenGrabber::grabInPlace(const EwmhWorkspace::Area& area) {
    if (display_->lost()) return std::nullopt;
    // The plain request is used when sharing is off or no segment can be made, and a failed make
    // may have just turned sharing off.
    Segment* segment = canShare_ ? segmentFor(area.width, area.height) : nullptr;
    if (segment) {
        // The request waits for its answer, and an error comes back in the answer's place, so
        // nothing is left to wait for: the record holds this request's error when it failed.
        const Bool taken = XShmGetImage(display_->get(), display_->root(), segment->image, area.x, area.y, AllPlanes);
        if (!taken || display_->lost()) {
            // The failed request's error is taken out of the display's record here.
            display_->takeErrors();
            return std::nullopt;
        }
        XImage* image = segment->image;
        // In the usual layout the view points straight into the segment, with the segment's row
        // stride.
        if (isUsual(image)) {
            return BgrxImage::View{reinterpret_cast<std::uint8_t*>(image->data), image->width, image->height,
                                   static_cast<std::size_t>(image->bytes_per_line)};
        }
        // Other layouts are converted into converted_, and the view points into it until the next
        // grab.
        converted_ = converted(image);
        return converted_.view();
    }
    auto plain = grabWithoutSharedMemory(area);
    if (!plain) return std::nullopt;
    converted_ = std::move(*plain);
    return converted_.view();
}

std::optional<BgrxImage> X11ScreenGrabber::grabWithoutSharedMemory(const EwmhWorkspace::Area& area) {
    if (display_->lost()) return std::nullopt;
    X11Image image;
    // Any error of the request is collected by checked. The image, the error list and the lost
    // state must all pass.
    const auto errors = display_->checked([&](Display* d) {
        image.reset(XGetImage(d, display_->root(), area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap));
    });
    if (!image || !errors.empty() || display_->lost()) return std::nullopt;
    return converted(image.get());
}

void X11ScreenGrabber::drawPointer(const BgrxImage::View& image, const EwmhWorkspace::Area& area) const {
    if (!hasFixes_ || display_->lost()) return;
    const X11Owned<XFixesCursorImage> cursor(XFixesGetCursorImage(display_->get()));
    if (!cursor) return;
    // The cursor's top-left in the picture is its screen position, minus the hot spot, minus the
    // grab's origin. For example, a pointer at (500, 300) with hot spot (4, 4) and area origin (0,
    // 0) lands at (496, 296).
    const int left = cursor->x - cursor->xhot - area.x;
    const int top = cursor->y - cursor->yhot - area.y;
    for (int cy = 0; cy < cursor->height; ++cy) {
        const int y = top + cy;
        // Rows and columns outside the picture are skipped, so a pointer partly off the grab is
        // clipped.
        if (y < 0 || y >= image.height) continue;
        for (int cx = 0; cx < cursor->width; ++cx) {
            const int x = left + cx;
            if (x < 0 || x >= image.width) continue;
            // Premultiplied ARGB, one pixel to a long.
            const unsigned long argb = cursor->pixels[static_cast<std::size_t>(cy) * cursor->width + static_cast<std::size_t>(cx)];
            const unsigned alpha = (argb >> 24) & 0xff;
            // Fully transparent cursor pixels leave the picture untouched.
            if (alpha == 0) continue;
            std::uint8_t* out = image.at(x, y);
            for (int c = 0; c < 3; ++c) {
                // Index c = 0, 1, 2 is blue, green, red both in the cursor's ARGB long and in the
                // BGRX pixel, so one index serves both.
                const unsigned source = (argb >> (8 * c)) & 0xff;
                // Premultiplied source-over: the source plus the picture scaled by 255 − alpha,
                // capped at 255. For example, source 128, alpha 128 and picture 200 give 128 +
                // 200×127/255 = 128 + 99 = 227.
                out[c] = static_cast<std::uint8_t>(std::min(255u, source + out[c] * (255 - alpha) / 255));
            }
        }
    }
}

} // namespace tarvo
