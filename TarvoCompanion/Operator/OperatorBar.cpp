/*
 * Drives the operating bar's surface: it fades and slides the bar on run-loop timers and keeps the
 * shown flag that the step executor reads. `show` wires the surface's Stop and visibility
 * callbacks once, places the bar and starts a fade-in. `hide` clears the flag at once and fades
 * out. `animate` owns the single repeating frame timer, and each new animation replaces the last.
 * The desktop's visibility reports, through `visibilityChanged`, decide when the bar counts as
 * shown, and a one-second timer logs when no such report arrives.
 */
#include "TarvoCompanion/Operator/OperatorBar.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "TarvoBase/PlainLog.h"
#include "TarvoBase/RunLoop.h"

namespace tarvo {
namespace {

// The progress a timing curve gives at `time` (both 0 to 1): the curve's x is the time, found by
// halving, its y the progress.
double eased(const TarvoMotion::Curve& curve, double time) {
    if (time <= 0) return 0;
    if (time >= 1) return 1;
    const auto bezier = [](double first, double second, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * first + 3 * u * t * t * second + t * t * t;
    };
    double low = 0, high = 1, t = time;
    // The curve runs from (0,0) to (1,1) with control points (x1,y1) and (x2,y2). Forty halvings
    // narrow t to within 2^-40 of the t whose x is `time`, which relies on x rising with t. With
    // easeIn, t = 0.5 gives x = 0.6575 and y = 0.5, so the bar is halfway at about 66% of the
    // fade.
    for (int step = 0; step < 40; ++step) {
        t = (low + high) / 2;
        if (bezier(curve.x1, curve.x2, t) < time) {
            low = t;
        } else {
            high = t;
        }
    }
    return bezier(curve.y1, curve.y2, t);
}

OperatorBarSurface::Frame between(const OperatorBarSurface::Frame& from, const OperatorBarSurface::Frame& to,
                                  double progress) {
    // A straight-line mix of alpha and origin, with origins rounded to whole pixels: halfway from
    // y 100 to y 92 lands on 96.
    const auto mix = [progress](double a, double b) { return a + (b - a) * progress; };
    return {.alpha = mix(from.alpha, to.alpha),
            .origin = {static_cast<int>(std::lround(mix(from.origin.x, to.origin.x))),
                       static_cast<int>(std::lround(mix(from.origin.y, to.origin.y)))}};
}

OperatorBarSurface::Origin raised(OperatorBarSurface::Origin origin) {
    // Subtracts `slide` from y, so a fade-in starts 8 px above the bar's place and a fade-out ends
    // 8 px above where the bar stands.
    return {origin.x, origin.y - OperatorBar::slide};
}

} // namespace

OperatorBar::OperatorBar(std::shared_ptr<OperatorBarSurface> surface) : surface_(std::move(surface)) {}

OperatorBar::~OperatorBar() {
    // Both timers' callbacks capture `this`, so cancelling them keeps a pending frame or the
    // one-second limit from running on a destroyed bar. The surface callbacks also capture `this`,
    // and they were set only once `made_` was true.
    animation_.invalidate();
    screenLimit_.invalidate();
    if (made_) {
        surface_->onStop = nullptr;
        surface_->onVisibility = nullptr;
    }
}

void OperatorBar::show(std::function<void()> onStop) {
    // Stored before the display check, so the Stop action is always the latest one, even when this
    // show draws nothing.
    onStop_ = std::move(onStop);
    wanted_ = true;
    if (!surface_ || !surface_->canShow()) {
        // Logged once for the bar's whole life.
        if (!saidNoDisplay_) PlainLog::write("tarvo: the operating bar cannot be shown: there is no display");
        saidNoDisplay_ = true;
        return;
    }
    if (!made_) {
        made_ = true;
        // The button runs whatever action the latest show left, so a new run needs no new window.
        surface_->onStop = [this] { onStop_(); };
        surface_->onVisibility = [this](bool visible) { visibilityChanged(visible); };
    }
    // Where the surface says the bar belongs, or else where it already is.
    const OperatorBarSurface::Origin origin = surface_->place().value_or(surface_->frame().origin);
    const bool reduceMotion = surface_->look().reduceMotion;
    // A hidden bar starts transparent and raised, so the fade-in slides it down. A bar caught mid
    // fade-out instead fades back from where it stands.
    if (!surface_->isVisible() && !reduceMotion) surface_->setFrame({.alpha = 0, .origin = raised(origin)});
    surface_->orderFront();
    // A bar already on screen may get no further visibility report, so the flag is set here.
    // Otherwise the flag waits for `visibilityChanged`, under a limit that is armed only once.
    if (onScreen_) {
        shownFlag_.set(true);
    } else if (!awaitingScreen_) {
        awaitingScreen_ = true;
        screenLimit_ = RunLoop::current().schedule(mapLimit, [this] {
            awaitingScreen_ = false;
            PlainLog::error("tarvo: the desktop did not put the operating bar on screen within 1 s");
        });
    }
    const OperatorBarSurface::Frame shownFrame{.alpha = 1, .origin = origin};
    if (reduceMotion) {
        animation_.invalidate();
        surface_->setFrame(shownFrame);
    } else {
        animate(shownFrame, easeOut, [] {});
    }
}

void OperatorBar::hide() {
    wanted_ = false;
    // Cleared before any fade, so steps stop acting during the fade-out rather than after it.
    shownFlag_.set(false);
    stopWaitingForTheScreen();
    // A bar never made, or already off screen, has nothing to fade.
    if (!made_ || !surface_->isVisible()) return;
    if (surface_->look().reduceMotion) {
        animation_.invalidate();
        surface_->orderOut();
        return;
    }
    const OperatorBarSurface::Frame current = surface_->frame();
    animate({.alpha = 0, .origin = raised(current.origin)}, easeIn, [this] {
        // Orders the bar out only if nothing showed it again in the meantime.
        if (!shownFlag_.shown()) surface_->orderOut();
    });
}

Task<bool> OperatorBar::isShown() { co_return shownFlag_.shown(); }

void OperatorBar::animate(OperatorBarSurface::Frame to, const TarvoMotion::Curve& curve,
                          std::function<void()> completion) {
    // Only one animation runs at a time: a new one cancels the old, including its completion, and
    // starts from wherever the old one left the frame.
    animation_.invalidate();
    RunLoop& loop = RunLoop::current();
    const OperatorBarSurface::Frame from = surface_->frame();
    const auto start = loop.clock().now();
    animation_ = loop.scheduleRepeating(frameInterval, [this, &loop, from, to, curve, start,
                                                        completion = std::move(completion)] {
        const double elapsed = std::chrono::duration<double>(loop.clock().now() - start).count();
        // At 16 ms ticks, the 0.18 s fade takes about twelve frames; 90 ms elapsed gives time 0.5.
        // Clamping makes the last frame land exactly on `to`.
        const double time = std::clamp(elapsed / fadeSeconds, 0.0, 1.0);
        surface_->setFrame(between(from, to, eased(curve, time)));
        if (time < 1) return;
        // The timer is stopped before the completion runs, so a completion that starts a new
        // animation keeps it.
        animation_.invalidate();
        completion();
    });
}

// The bar counts as shown whenever it is wanted and on screen: also again after something covered
// it, or after it came on screen later than it should have.
void OperatorBar::visibilityChanged(bool visible) {
    onScreen_ = visible;
    shownFlag_.set(wanted_ && visible);
    // Any report ends the one-second wait, whether it says on screen or off.
    stopWaitingForTheScreen();
    // A covered window is still there to fade; one taken off screen is not.
    if (!visible && !surface_->isVisible()) animation_.invalidate();
}

void OperatorBar::stopWaitingForTheScreen() {
    // Clearing the flag lets the next show that finds the bar off screen arm a fresh limit.
    awaitingScreen_ = false;
    screenLimit_.invalidate();
}

} // namespace tarvo
