/*
 * Builds and runs the bar that shows the companion is in control: an override-redirect window with
 * rounded corners, centred near the top of the work area, carrying a dot, a message and a stop
 * label. `make` creates the window lazily on the desktop's current connection, and it is kept
 * until that connection is lost or the window is destroyed; `forget` then clears the state so that
 * the next call builds it again. Events reach `handle` on the loop through an X11EventThread
 * watch. It redraws on exposure, reports visibility through `onVisibility`, and posts `onStop`
 * when a left click is pressed and released on the stop label. Colours come from the light or dark
 * palette, as the colour scheme says.
 */
#include "Platform/X11/X11OperatorBarSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include "Platform/X11/X11DesktopLook.h"
#include "Platform/X11/X11Monitors.h"
#include "Platform/X11/X11Property.h"
#include "TarvoBase/BundleIdentifier.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoDesign/Tokens/TarvoPalette.h"

namespace tarvo {
namespace {

constexpr const char* message = "Tarvo is operating this Mac";
constexpr const char* stopLabel = "Stop";
// The bar's two type sizes, at medium and semibold weight; fontconfig falls back to the nearest
// face there is.
constexpr const char* messageFontName = "DejaVu Sans:pixelsize=13:weight=medium";
constexpr const char* stopFontName = "DejaVu Sans:pixelsize=12.5:weight=semibold";

struct Area {
    int x, y, width, height;
};

// The work area of the current desktop as the window manager keeps it, else the primary
// monitor (the first when none is primary), else the whole screen.
Area workArea(X11Display& display) {
    // _NET_WORKAREA holds four cardinals (x, y, width, height) for each desktop, and
    // _NET_CURRENT_DESKTOP picks which four apply.
    const auto area = X11Property::read(display, display.root(), "_NET_WORKAREA", XA_CARDINAL).items<long>();
    const auto desktop = X11Property::read(display, display.root(), "_NET_CURRENT_DESKTOP", XA_CARDINAL).items<long>();
    const std::size_t index = desktop.size() == 1 ? static_cast<std::size_t>(desktop[0]) : 0;
    // With eight values, desktop 1 gives first = 4, while desktop 2 falls back to the first
    // desktop's four at 0, since 8 < 12.
    const std::size_t first = area.size() >= 4 * (index + 1) ? 4 * index : 0;
    // An area with zero width or height is passed over, and the monitors decide instead.
    if (area.size() >= first + 4 && area[first + 2] > 0 && area[first + 3] > 0) {
        return {static_cast<int>(area[first]), static_cast<int>(area[first + 1]), static_cast<int>(area[first + 2]),
                static_cast<int>(area[first + 3])};
    }
    const X11Monitors monitors = X11Monitors::read(display.get(), display.root());
    if (const XRRMonitorInfo* chosen = monitors.main()) {
        return {chosen->x, chosen->y, chosen->width, chosen->height};
    }
    return {0, 0, DisplayWidth(display.get(), display.screen()), DisplayHeight(display.get(), display.screen())};
}

void setAtoms(X11Display& display, Window window, const char* name, const std::vector<const char*>& values) {
    std::vector<Atom> atoms;
    for (const char* value : values) atoms.push_back(display.atom(value));
    // Format-32 property data goes to Xlib as an array of C longs, which the Atom vector matches.
    XChangeProperty(display.get(), window, display.atom(name), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

void setCardinals(X11Display& display, Window window, const char* name, const std::vector<long>& values) {
    // The values are longs because Xlib takes format-32 data as longs, whatever their width on the
    // wire.
    XChangeProperty(display.get(), window, display.atom(name), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

// A colour of the palette as Xft draws it, freed when it goes.
class Colour {
public:
    Colour(Display* display, const TarvoColour& colour) : display_(display) {
        const auto channel = [](double value) {
            // Each channel is clamped to 0..1 and scaled to XRender's 16-bit range: 0.5 gives
            // lround(32767.5) = 32768.
            return static_cast<unsigned short>(std::lround(std::clamp(value, 0.0, 1.0) * 65535));
        };
        const XRenderColor wanted{channel(colour.red), channel(colour.green), channel(colour.blue),
                                  channel(colour.alpha)};
        // When the allocation fails, `allocated_` stays false and the destructor frees nothing.
        allocated_ = XftColorAllocValue(display, visual(), colormap(), &wanted, &colour_);
    }
    ~Colour() {
        if (allocated_) XftColorFree(display_, visual(), colormap(), &colour_);
    }
    Colour(const Colour&) = delete;
    Colour& operator=(const Colour&) = delete;

    XftColor* xft() { return &colour_; }
    unsigned long pixel() const { return colour_.pixel; }

private:
    Visual* visual() const { return DefaultVisual(display_, DefaultScreen(display_)); }
    Colormap colormap() const { return DefaultColormap(display_, DefaultScreen(display_)); }

    Display* display_;
    XftColor colour_{};
    bool allocated_ = false;
};

// The four quarter circles and two bands of a rounded rectangle, filled with `gc`.
void fillRounded(Display* display, Drawable target, GC gc, int w, int h, int r) {
    // Two bands cover the cross inside the corners, and a circle of diameter 2r at each corner
    // rounds it. With w 300, h 40 and r 10, the bands are 280×40 and 300×20, and the circles sit
    // at x 0 and 280, y 0 and 20.
    const int d = 2 * r;
    XFillRectangle(display, target, gc, r, 0, static_cast<unsigned>(w - d), static_cast<unsigned>(h));
    XFillRectangle(display, target, gc, 0, r, static_cast<unsigned>(w), static_cast<unsigned>(h - d));
    const int corners[4][2] = {{0, 0}, {w - d, 0}, {0, h - d}, {w - d, h - d}};
    for (const auto& corner : corners) {
        XFillArc(display, target, gc, corner[0], corner[1], static_cast<unsigned>(d), static_cast<unsigned>(d), 0,
                 360 * 64);
    }
}

} // namespace

// What the window is drawn with, released when it goes.
struct X11OperatorBarSurface::Drawing {
    Display* display;
    GC gc;
    XftDraw* draw;
    XftFont* messageFont;
    XftFont* stopFont;

    // A font that fails to open is left null, and `draw` then skips that text.
    Drawing(Display* display, Window window)
        : display(display), gc(XCreateGC(display, window, 0, nullptr)),
          draw(XftDrawCreate(display, window, DefaultVisual(display, DefaultScreen(display)),
                             DefaultColormap(display, DefaultScreen(display)))),
          messageFont(XftFontOpenName(display, DefaultScreen(display), messageFontName)),
          stopFont(XftFontOpenName(display, DefaultScreen(display), stopFontName)) {}
    ~Drawing() {
        if (stopFont) XftFontClose(display, stopFont);
        if (messageFont) XftFontClose(display, messageFont);
        if (draw) XftDrawDestroy(draw);
        XFreeGC(display, gc);
    }
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
};

X11OperatorBarSurface::X11OperatorBarSurface(std::shared_ptr<X11EventConnection> desktop, ColourScheme colourScheme)
    : desktop_(std::move(desktop)), colourScheme_(std::move(colourScheme)) {}

X11OperatorBarSurface::~X11OperatorBarSurface() {
    // The watch goes first, so no event reaches the surface while it is being torn down. On a lost
    // connection only the local drawing state is released, and no window is destroyed on the
    // server.
    watch_.reset();
    if (window_ == None || events_->display().lost()) {
        drawing_.reset();
        return;
    }
    // The GC and Xft state go before the window they were made for.
    drawing_.reset();
    XDestroyWindow(events_->display().get(), window_);
    XFlush(events_->display().get());
}

bool X11OperatorBarSurface::canShow() const {
    // Once a window exists, only the connection it was made on counts; before that, the desktop's
    // current connection is asked, which may reopen the display.
    const std::shared_ptr<X11EventThread> events = window_ != None ? events_ : desktop_ ? desktop_->current() : nullptr;
    return events && !events->lost() && !events->display().lost();
}

bool X11OperatorBarSurface::make() {
    if (window_ != None) return true;
    if (!canShow()) return false;
    events_ = desktop_->current();
    X11Display& display = events_->display();
    // No window manager stacks it: one puts a full-screen window above every window it manages,
    // its "above" ones too, and the bar must stay in sight over everything.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display.get(), display.screen());
    // Exposure drives redraws, StructureNotify gives map, unmap and destroy, the buttons serve the
    // stop label, and visibility tells when the bar is covered; `handle` reads all of them.
    attributes.event_mask =
        ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | VisibilityChangeMask;
    // The window is created at the last known origin with the fixed size; `place` and `setFrame`
    // move it later.
    window_ = XCreateWindow(display.get(), display.root(), frame_.origin.x, frame_.origin.y, width, height, 0,
                            CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    markTheWindow();
    cutTheCorners();
    drawing_ = std::make_unique<Drawing>(display.get(), window_);
    // The loss callback clears the window state and reports the bar as not shown.
    watch_ = events_->watch(
        window_, [this](const XEvent& event) { handle(event); },
        [this] {
            forget();
            if (onVisibility) onVisibility(false);
        });
    // Listening before the look is first read, no change is missed between the two.
    colourWatch_ = colourScheme_.follow([this](bool dark) { colourSchemeChanged(dark); });
    return true;
}

// Who the window is, for those that list or capture the desktop's windows.
void X11OperatorBarSurface::markTheWindow() const {
    X11Display& display = events_->display();
    Display* x = display.get();
    std::string className(bundleIdentifier);
    std::string instanceName = "operating-bar";
    // XClassHint takes non-const char pointers, so both names are held in local strings for the
    // call.
    XClassHint classHint{instanceName.data(), className.data()};
    XSetClassHint(x, window_, &classHint);
    XStoreName(x, window_, "Tarvo");

    setCardinals(display, window_, "_NET_WM_PID", {static_cast<long>(getpid())});
    // What a compositing manager goes by for a window no window manager manages.
    setAtoms(display, window_, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_NOTIFICATION"});
}

void X11OperatorBarSurface::cutTheCorners() const {
    Display* x = events_->display().get();
    // In this one-bit mask, 0 clears everything, and the rounded shape is then set to 1, so only
    // that shape stays in the window's bounding region.
    const Pixmap mask = XCreatePixmap(x, window_, width, height, 1);
    const GC gc = XCreateGC(x, mask, 0, nullptr);
    XSetForeground(x, gc, 0);
    XFillRectangle(x, mask, gc, 0, 0, width, height);
    XSetForeground(x, gc, 1);
    fillRounded(x, mask, gc, width, height, cornerRadius);
    XShapeCombineMask(x, window_, ShapeBounding, 0, 0, mask, ShapeSet);
    XFreeGC(x, gc);
    XFreePixmap(x, mask);
}

std::optional<X11OperatorBarSurface::Origin> X11OperatorBarSurface::place() {
    if (!make()) return std::nullopt;
    const Area area = workArea(events_->display());
    // The bar is centred horizontally and sits `gap` below the area's top: a 1920-wide area at x 0
    // with a bar 400 wide gives x 760.
    frame_.origin = {area.x + (area.width - width) / 2, area.y + gap};
    XMoveWindow(events_->display().get(), window_, frame_.origin.x, frame_.origin.y);
    XFlush(events_->display().get());
    return frame_.origin;
}

OperatorBarSurface::Look X11OperatorBarSurface::look() {
    if (!make()) return {};
    const Look look{.dark = colourScheme_.prefersDark(), .reduceMotion = X11DesktopLook::reducesMotion(events_->display())};
    // A redraw happens only when the scheme differs and a window exists; `dark_` is updated either
    // way, so a later window draws with it.
    if (look.dark != dark_ && window_ != None) {
        dark_ = look.dark;
        draw();
    }
    dark_ = look.dark;
    return look;
}

void X11OperatorBarSurface::colourSchemeChanged(bool dark) {
    // A notice repeating the current scheme causes no redraw.
    if (dark == dark_) return;
    dark_ = dark;
    draw();
}

void X11OperatorBarSurface::setFrame(Frame frame) {
    if (!make()) return;
    Display* x = events_->display().get();
    // Only a real move is sent. The opacity below scales alpha 0..1 to 0..0xffffffff, so 0.5 gives
    // 2147483648.
    if (frame.origin != frame_.origin) XMoveWindow(x, window_, frame.origin.x, frame.origin.y);
    // A compositing manager fades the window by this; without one it only moves.
    setCardinals(events_->display(), window_, "_NET_WM_WINDOW_OPACITY",
                 {static_cast<long>(std::lround(std::clamp(frame.alpha, 0.0, 1.0) * 0xffffffffUL))});
    XFlush(x);
    frame_ = frame;
}

void X11OperatorBarSurface::orderFront() {
    if (!make()) return;
    X11Display& display = events_->display();
    if (!visible_) {
        covered_ = false;
        // The map request's serial is kept so that a still-queued UnmapNotify from before this map
        // is not taken as the bar being hidden.
        mapSerial_ = NextRequest(display.get());
        XMapRaised(display.get(), window_);
    } else {
        XRaiseWindow(display.get(), window_);
    }
    visible_ = true;
    XFlush(display.get());
}

void X11OperatorBarSurface::orderOut() {
    // Nothing is hidden without a window, or once its connection is lost.
    if (window_ == None || !canShow()) return;
    XUnmapWindow(events_->display().get(), window_);
    XFlush(events_->display().get());
    visible_ = false;
}

void X11OperatorBarSurface::forget() {
    // Every handle on the old window is dropped, but the window itself is not destroyed here: this
    // runs when it is already gone or its connection is lost.
    colourWatch_.reset();
    watch_.reset();
    drawing_.reset();
    window_ = None;
    visible_ = false;
}

void X11OperatorBarSurface::handle(const XEvent& event) {
    switch (event.type) {
    case Expose:
        // Only the last of a series of exposures redraws, and it paints the whole window once.
        if (event.xexpose.count == 0) draw();
        break;
    case MapNotify:
        if (onVisibility) onVisibility(true);
        break;
    case UnmapNotify:
        // An unmap whose serial comes before the latest map belongs to an earlier showing and is
        // ignored.
        if (event.xunmap.serial < mapSerial_) break;
        visible_ = false;
        covered_ = false;
        if (onVisibility) onVisibility(false);
        break;
    case DestroyNotify:
        // A destroy notice for any window other than the current one is ignored.
        if (event.xdestroywindow.window != window_) break;
        // The window is gone with everything drawn on it; the next show makes a new one.
        forget();
        if (onVisibility) onVisibility(false);
        break;
    case VisibilityNotify:
        // Covering is tracked only while the bar is meant to be shown.
        if (visible_) coveredChanged(event.xvisibility.state != VisibilityUnobscured);
        break;
    case ButtonPress:
        // The press is remembered only when it lands on the stop label, so a click counts only
        // when both the press and the release are on it.
        if (event.xbutton.button == Button1) stopPressed_ = onStopButton(event.xbutton.x);
        break;
    case ButtonRelease:
        if (event.xbutton.button != Button1) break;
        // `onStop` is posted rather than called, so it runs on the loop after `handle` has
        // returned.
        if (stopPressed_ && onStopButton(event.xbutton.x) && onStop) RunLoop::current().post(onStop);
        stopPressed_ = false;
        break;
    default: break;
    }
}

// A covered bar is not on screen for the user, whatever covers it: it rises again, and is on
// screen once nothing covers it any more.
void X11OperatorBarSurface::coveredChanged(bool covered) {
    if (covered) {
        // The bar raises itself again every time it is reported covered, even when that was
        // already known.
        XRaiseWindow(events_->display().get(), window_);
        XFlush(events_->display().get());
    }
    // A repeated notice of the same state reports nothing new.
    if (covered == covered_) return;
    covered_ = covered;
    if (onVisibility) onVisibility(!covered);
}

// The hit area runs from `spacing` left of the label to half the padding short of the right edge.
// With width 400, padding 16, the label at 350 and spacing 8, x must be in [342, 392).
bool X11OperatorBarSurface::onStopButton(int x) const { return x >= stopLeft_ - spacing && x < width - padding / 2; }

void X11OperatorBarSurface::draw() {
    // There is nothing to draw before the window exists or after its connection is lost.
    if (!drawing_ || !canShow()) return;
    Display* x = events_->display().get();
    const TarvoPalette& palette = dark_ ? TarvoPalette::dark : TarvoPalette::light;
    // The colours are allocated for this one paint and freed when it returns.
    Colour surface(x, palette.surface), line(x, palette.line), accent(x, palette.accent), ink(x, palette.ink);
    const GC gc = drawing_->gc;

    // The line colour fills the whole rounded shape, then the surface colour fills the same shape
    // inset by one pixel, which leaves a one-pixel outline.
    XSetForeground(x, gc, line.pixel());
    fillRounded(x, window_, gc, width, height, cornerRadius);
    XSetForeground(x, gc, surface.pixel());
    XFillRectangle(x, window_, gc, cornerRadius, 1, width - 2 * cornerRadius, height - 2);
    XFillRectangle(x, window_, gc, 1, cornerRadius, width - 2, height - 2 * cornerRadius);
    // The inset corner circles are two pixels smaller so that they stay inside the outline: radius
    // 10 gives circles of 18 starting one pixel in.
    const int inner = 2 * cornerRadius - 2;
    const int corners[4][2] = {{1, 1}, {width - 1 - inner, 1}, {1, height - 1 - inner},
                               {width - 1 - inner, height - 1 - inner}};
    for (const auto& corner : corners) XFillArc(x, window_, gc, corner[0], corner[1], inner, inner, 0, 360 * 64);

    XSetForeground(x, gc, accent.pixel());
    // The accent dot sits at the left padding, centred vertically.
    XFillArc(x, window_, gc, padding, (height - dotSize) / 2, dotSize, dotSize, 0, 360 * 64);

    // The font's full height is centred, then offset by the ascent to reach the baseline: height
    // 40 with ascent 12 and descent 3 gives 25/2 + 12 = 24.
    const auto baseline = [](const XftFont* font) { return (height - (font->ascent + font->descent)) / 2 + font->ascent; };
    if (XftFont* font = drawing_->messageFont) {
        XftDrawStringUtf8(drawing_->draw, ink.xft(), font, padding + dotSize + spacing, baseline(font),
                          reinterpret_cast<const FcChar8*>(message), static_cast<int>(std::strlen(message)));
    }
    if (XftFont* font = drawing_->stopFont) {
        XGlyphInfo extents{};
        XftTextExtentsUtf8(x, font, reinterpret_cast<const FcChar8*>(stopLabel),
                           static_cast<int>(std::strlen(stopLabel)), &extents);
        // The label is right-aligned against the padding by its advance width, and its left edge
        // is kept for hit-testing in `onStopButton`.
        stopLeft_ = width - padding - extents.xOff;
        XftDrawStringUtf8(drawing_->draw, accent.xft(), font, stopLeft_, baseline(font),
                          reinterpret_cast<const FcChar8*>(stopLabel), static_cast<int>(std::strlen(stopLabel)));
    }
    // The drawing requests are flushed so they reach the server without waiting for another
    // request.
    XFlush(x);
}

} // namespace tarvo
