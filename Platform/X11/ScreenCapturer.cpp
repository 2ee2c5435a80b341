/*
 * Takes one picture of the main monitor on a worker thread. `capture` hands the shared `State` to
 * `onWorker`, and `State::take`, holding `turn`, does the rest in order: it reconnects if needed
 * and reads the managed windows. It then paints the black-out mask window by window, adds the
 * unmanaged windows, and grabs the monitor. Last, it blacks masked pixels, draws the pointer,
 * scales to a screen image and a thumbnail, and encodes both as JPEG. The grabber, the
 * unmanaged-window connection and both image buffers live in `State` between pictures, so each
 * picture reuses them. `size` and `screenImage` are the static helpers for fitted sizes and the
 * byte-budgeted screen JPEG.
 */
#include "Platform/X11/ScreenCapturer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "Platform/Images/AreaAverageScaler.h"
#include "Platform/Images/BandWorkers.h"
#include "Platform/X11/EwmhWorkspace.h"
#include "Platform/X11/X11ScreenGrabber.h"
#include "Platform/X11/X11UnmanagedWindows.h"
#include "TarvoBase/OnWorker.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"

namespace tarvo {
namespace {

using Area = EwmhWorkspace::Area;

OperatorPortFailure failure(std::string_view sentence) { return OperatorPortFailure(std::string(sentence)); }

// Where the area lies on the monitor, in the picture's own coordinates.
std::optional<Area> onMonitor(const Area& area, const Area& monitor) {
    // Intersects the two rectangles in root coordinates, then shifts the result to the monitor's
    // origin. Example: monitor at x 1920 with width 1920, window at x 1800 with width 400: left is
    // 1920 and right is 2200, so the part is x 0, width 280.
    const int left = std::max(area.x, monitor.x);
    const int top = std::max(area.y, monitor.y);
    const int right = std::min(area.x + area.width, monitor.x + monitor.width);
    const int bottom = std::min(area.y + area.height, monitor.y + monitor.height);
    // A window that only touches the monitor's edge, or lies wholly off it, gives nothing, and
    // callers then skip it.
    if (right <= left || bottom <= top) return std::nullopt;
    return Area{left - monitor.x, top - monitor.y, right - left, bottom - top};
}

// Which pixels the picture leaves black, painted window by window from the bottom up, so that
// a window covers the parts of those below it.
class BlackOut {
public:
    // With `everything`, the whole monitor starts black, so windows painted clear later uncover
    // only themselves; `take` uses this when a single process is shown.
    BlackOut(const Area& monitor, bool everything) : monitor_(monitor), any_(false) {
        if (everything) paint(monitor, true);
    }

    void paint(const Area& window, bool black) {
        // Clearing needs no work while nothing is black yet, so the mask is never made for a
        // picture that hides nothing.
        if (!black && !any_) return;
        const auto part = onMonitor(window, monitor_);
        if (!part) return;
        // Made once something is black: most pictures leave nothing out.
        if (!any_) black_.resize(static_cast<std::size_t>(monitor_.width) * static_cast<std::size_t>(monitor_.height));
        any_ = true;
        for (int y = part->y; y < part->y + part->height; ++y) {
            // The mask has one byte per monitor pixel, row after row; `part` is already
            // monitor-relative, so it indexes the mask directly.
            auto row = black_.begin() + static_cast<std::ptrdiff_t>(y) * monitor_.width;
            std::fill(row + part->x, row + part->x + part->width, black ? 1 : 0);
        }
    }

    // The image must be at least the monitor's size, since the mask is walked by the monitor's
    // width and height. Every byte of a black pixel is zeroed, the padding byte included.
    void apply(const BgrxImage::View& image) const {
        if (!any_) return;
        for (int y = 0; y < monitor_.height; ++y) {
            const std::uint8_t* black = black_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(monitor_.width);
            std::uint8_t* row = image.at(0, y);
            for (int x = 0; x < monitor_.width; ++x) {
                if (black[x]) std::fill_n(row + static_cast<std::ptrdiff_t>(x) * BgrxImage::bytesPerPixel, BgrxImage::bytesPerPixel, 0);
            }
        }
    }

private:
    Area monitor_;
    // Empty until the first black paint; afterwards a nonzero byte marks a pixel to black out.
    std::vector<std::uint8_t> black_;
    // False means `black_` was never made, and both `paint(…, false)` and `apply` return at once.
    bool any_;
};

// `image` made to fit `longSide` into `fitted`, whose memory the next picture takes again.
void fit(const BgrxImage::View& image, std::int64_t longSide, BandWorkers& workers, BgrxImage& fitted) {
    // The target size never exceeds the source, and each side is at least 1. It is set on `fitted`
    // before the scaler fills it from `image`.
    const ScreenCapturer::Size to = ScreenCapturer::size(image.width, image.height, longSide);
    fitted.width = static_cast<int>(to.width);
    fitted.height = static_cast<int>(to.height);
    AreaAverageScaler::scale(image, fitted, &workers);
}

} // namespace

// Windows no window manager lists (menus, and the operating bar where none runs) lie above the
// managed ones; an excluded application's are black too.
void blackOutUnmanaged(const std::vector<EwmhWorkspace::Client>& unmanaged,
                       const std::vector<DesktopApplications::Entry>& entries, const std::set<std::string>& excluded,
                       BlackOut& blackOut) {
    // Only black is painted here, never clear: an unmanaged window of an application that is not
    // excluded keeps whatever the managed windows left under it.
    for (const EwmhWorkspace::Client& window : unmanaged) {
        if (EwmhWorkspace::isAmong(window, entries, excluded)) blackOut.paint(window.area, true);
    }
}

// Shared through `shared_ptr` with each worker lambda, so a picture still in flight keeps it alive
// after its `ScreenCapturer` is gone.
struct ScreenCapturer::State {
    State(std::string displayName, DesktopApplications applications, std::shared_ptr<JpegEncoding> encoder)
        : displayName(std::move(displayName)), applications(std::move(applications)), encoder(std::move(encoder)) {}

    const std::string displayName;
    const DesktopApplications applications;
    const std::shared_ptr<JpegEncoding> encoder;
    const std::shared_ptr<BandWorkers> workers = BandWorkers::shared();
    // Held for the whole of `take`: the grabber, the unmanaged-window connection and the two image
    // buffers serve one picture at a time.
    std::mutex turn;
    std::unique_ptr<X11ScreenGrabber> grabber;
    std::unique_ptr<X11UnmanagedWindows> unmanaged;
    // The last picture's screen image and thumbnail.
    BgrxImage image;
    BgrxImage thumbnail;

    // Under `turn`.
    X11ScreenGrabber& connected() {
        // An empty display name fails at once, without trying to connect.
        if (displayName.empty()) throw failure(noScreenSentence);
        // A missing or lost connection is opened again; if that open fails, `grabber` is left
        // empty and the next line throws.
        if (!grabber || grabber->display().lost()) grabber = X11ScreenGrabber::open(displayName);
        if (!grabber) throw failure(noScreenSentence);
        return *grabber;
    }

    // The unmanaged windows on screen, over a connection made again when it was lost. A picture
    // that cannot tell them is not taken: one of them may be an excluded application's.
    std::vector<EwmhWorkspace::Client> unmanagedWindows(Window root) {
        // The first attempt uses the kept connection. If its read fails, the connection is dropped
        // and one fresh connection is tried. If opening fails, the loop stops and the picture is
        // refused.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!unmanaged) unmanaged = X11UnmanagedWindows::open(displayName);
            if (!unmanaged) break;
            if (auto windows = unmanaged->read(root)) return std::move(*windows);
            unmanaged.reset();
        }
        throw failure(noScreenSentence);
    }

    CapturedPicture take(const std::optional<RunningApp>& only, const std::set<std::string>& excluded) {
        const std::lock_guard hold(turn);
        X11ScreenGrabber& screen = connected();
        const auto monitor = screen.mainMonitor();
        if (!monitor) throw failure(noScreenSentence);

        // `names` maps each pid to its application name; `emplace` keeps the first name when a pid
        // appears twice.
        const EwmhWorkspace::Reading windows = EwmhWorkspace::read(screen.display());
        const auto entries = applications.list();
        std::map<std::int32_t, std::string> names;
        for (const RunningApp& app : EwmhWorkspace::apps(windows, entries)) names.emplace(app.pid, app.name);

        CapturedPicture picture;
        BlackOut blackOut(*monitor, only.has_value());
        std::set<std::string> shown;
        bool anyOfOnly = false;
        // Windows are painted in the order `clients` gives, so a later window's paint overrides an
        // earlier one's where they overlap.
        for (const EwmhWorkspace::Client& window : windows.clients) {
            if (!window.onScreen()) continue;
            if (only) {
                // Windows of the shown process are cleared and all others are blackened, so
                // another window lying over it hides that part of it.
                const bool its = window.pid == only->pid;
                anyOfOnly = anyOfOnly || its;
                blackOut.paint(window.area, !its);
                continue;
            }
            // An excluded application's windows are blackened. Only normal windows with a known
            // pid name a shown application.
            const bool left = EwmhWorkspace::isAmong(window, entries, excluded);
            blackOut.paint(window.area, left);
            if (!left && window.normal && window.pid && names.contains(*window.pid)) shown.insert(names.at(*window.pid));
        }
        // Refused when the process has no window on screen at all, rather than sending an
        // all-black picture.
        if (only && !anyOfOnly) throw failure(only->name + std::string(noWindowTail));
        // Unmanaged windows are read only when excluding, and a failure to read them throws before
        // any grab.
        if (!only) blackOutUnmanaged(unmanagedWindows(screen.display().root()), entries, excluded, blackOut);
        // `shown` is a `std::set`, so the names come out sorted and without repeats.
        picture.apps = only ? std::vector<std::string>{only->name} : std::vector<std::string>(shown.begin(), shown.end());

        // The view points into the grabber's memory. The mask is applied before the pointer is
        // drawn, so the pointer stays visible over black areas.
        const std::optional<BgrxImage::View> grabbed = screen.grabInPlace(*monitor);
        // A lost connection is reported as no screen; any other failed grab is reported as
        // refused.
        if (!grabbed) throw failure(screen.display().lost() ? noScreenSentence : refusedSentence);
        blackOut.apply(*grabbed);
        screen.drawPointer(*grabbed, *monitor);

        fit(*grabbed, CapturedPicture::screenLongSide, *workers, image);
        // The thumbnail is scaled from the already fitted screen image, not from the full grab.
        fit(image.view(), thumbnailLongSide, *workers, thumbnail);
        auto thumbnailJPEG = encoder->encode(thumbnail, thumbnailQuality);
        // A thumbnail that cannot be encoded fails the whole picture.
        if (!thumbnailJPEG) throw failure(notSmallEnoughSentence);
        picture.thumbnailJPEG = std::move(*thumbnailJPEG);
        picture.width = thumbnail.width;
        picture.height = thumbnail.height;
        // A missing screen JPEG does not fail the picture; it is returned without the screen
        // sizes.
        picture.screenJPEG = screenImage(image, *encoder);
        if (picture.screenJPEG) {
            picture.screenWidth = image.width;
            picture.screenHeight = image.height;
        }
        return picture;
    }
};

ScreenCapturer::ScreenCapturer(std::string displayName, DesktopApplications applications,
                               std::shared_ptr<JpegEncoding> encoder)
    : state_(std::make_shared<State>(std::move(displayName), std::move(applications), std::move(encoder))) {}

ScreenCapturer::~ScreenCapturer() = default;

Task<CapturedPicture> ScreenCapturer::capture(std::optional<RunningApp> only, std::set<std::string> excludingBundleIds) {
    // The lambda copies `state_` and takes `only` and the exclusions by move, so the worker owns
    // everything it touches.
    auto work = [state = state_, only = std::move(only), excluded = std::move(excludingBundleIds)] {
        return state->take(only, excluded);
    };
    co_return co_await onWorker(work);
}

// The scale is capped at 1, so smaller displays keep their size. Example: 2560×1440 with long side
// 320 gives scale 0.125 and 320×180. 1000×10 gives scale 0.32 and 320×3. Zero or negative sides
// count as 1, and a long side of 0 gives 1×1.
ScreenCapturer::Size ScreenCapturer::size(std::int64_t displayWidth, std::int64_t displayHeight, std::int64_t longSide) {
    const std::int64_t width = std::max<std::int64_t>(displayWidth, 1);
    const std::int64_t height = std::max<std::int64_t>(displayHeight, 1);
    const double scale = std::min(static_cast<double>(longSide) / static_cast<double>(std::max(width, height)), 1.0);
    const auto side = [&](std::int64_t length) {
        return std::max<std::int64_t>(std::llround(static_cast<double>(length) * scale), 1);
    };
    return {side(width), side(height)};
}

std::optional<std::string> ScreenCapturer::screenImage(const BgrxImage& image, JpegEncoding& encoder) {
    std::optional<std::string> jpeg = encoder.encode(image, screenQuality);
    // A failed first encoding is returned as nothing at once. A first JPEG within `screenMaxBytes`
    // is returned as it is.
    if (!jpeg || jpeg->size() <= CapturedPicture::screenMaxBytes) return jpeg;
    jpeg = encoder.encode(image, screenSecondQuality);
    // A second JPEG still over the budget gives nothing; a failed second encoding is already
    // nothing.
    if (jpeg && jpeg->size() > CapturedPicture::screenMaxBytes) return std::nullopt;
    return jpeg;
}

} // namespace tarvo
