#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/AtSpi/AtSpiElement.h"
#include "TarvoCore/Geometry/Point.h"
#include "TarvoCore/Geometry/Size.h"
#include "TarvoCore/Operator/Accessibility/AXElementSource.h"

namespace tarvo {

// The elements of the accessibility bus read by the attribute names the core knows, so the
// walk, the reader and the actor ask one thing whatever the toolkit. On the accessibility
// worker's thread only. Every read that fails, or finds a value of another kind, is absent, and
// so is every read of a stale element (one of a connection since lost), which no act reaches.
//
// Text: "AXRole" and "AXSubrole" (the toolkit's role in the core's names), "AXTitle" (the name),
// "AXDescription", "AXValue" (the text, or else the value's), "AXShownText" (the text only).
// Truth values: "AXEnabled", "AXFocused". Elements: "AXParent", "AXWindow" (the nearest window
// or dialog above), "AXFocusedWindow" (the application's active window), "AXMainWindow" (its
// first showing frame), "AXFocusedUIElement" (the focused element of the application, looked
// for within the walk's limits). Lists: "AXChildren", "AXWindows". "AXPosition" and "AXSize" are the
// extents on the screen.
//
// A window's words are bounded as they are read, so a window with huge labels cannot take the
// companion's memory: each text is kept to `stringUnits` UTF-16 units (a text value is read no
// further from the application), and once the texts kept add up to `walkBytes`, the rest read as
// absent. A name or description longer than `nameUnits` is cut there and ends in "…", so one
// huge label leaves room for the controls after it.
//
// A walk's time is bounded the same way: past `deadline` every read is absent and every list
// empty, so the walk ends with what it has and `cutShort` says so; and a list of children is
// read no further than `mostChildren`, since a walk never takes more than that of one element.
class AXUISource final : public AXElementSource<AtSpiElement> {
public:
    // How far the search for the focused element looks: the walk's own limits.
    static constexpr int focusSearchDepth = 14;
    static constexpr int focusSearchNodes = 2000;
    static constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();

    using Deadline = std::chrono::steady_clock::time_point;

    explicit AXUISource(std::size_t stringUnits = unbounded, std::size_t walkBytes = unbounded,
                        Deadline deadline = Deadline::max(), std::size_t mostChildren = unbounded,
                        std::size_t nameUnits = unbounded)
        : stringUnits_(stringUnits), bytesLeft_(walkBytes), deadline_(deadline), mostChildren_(mostChildren),
          nameUnits_(nameUnits) {}

    // What ends a name or description cut at `nameUnits`.
    static constexpr std::string_view cutMark = "\u2026";

    // A read found the deadline passed.
    bool cutShort() const { return cutShort_; }

    std::optional<std::string> string(std::string_view attribute, const AtSpiElement& element) override;
    std::vector<AtSpiElement> children(const AtSpiElement& element) override;
    std::optional<bool> boolean(std::string_view attribute, const AtSpiElement& element) override;

    std::optional<AtSpiElement> element(std::string_view attribute, const AtSpiElement& of);
    std::vector<AtSpiElement> elements(std::string_view attribute, const AtSpiElement& of);
    std::optional<Point> point(std::string_view attribute, const AtSpiElement& of);
    std::optional<Size> size(std::string_view attribute, const AtSpiElement& of);

    // The application of process `pid` on the bus, read afresh on every call.
    std::optional<AtSpiElement> application(std::int32_t pid);

    // How a press ended: the step it stopped at, and that call's own error when it gave one. Only
    // the action's call asks the app to act: every step before it ends with nothing pressed, and
    // an action whose call failed (no answer in time, the app or the bus gone) may have been done.
    struct Pressing {
        enum class Step { pressed, stale, noAction, noActions, stateUnread, disabled, declined, unanswered };
        Step step = Step::pressed;
        std::string error;
    };
    // By the element's own action: the first of "click", "press" and "activate" it has, else
    // its first; never while the element is disabled, read afresh right before.
    Pressing press(const AtSpiElement& element);
    // The number of characters of the element's text; nothing when it shows none.
    std::optional<std::int64_t> characterCount(const AtSpiElement& element);
    // Whether the toolkit took the request.
    bool focus(const AtSpiElement& element);

private:
    // `read` cut to the bound and counted against the walk's bytes.
    std::optional<std::string> kept(std::optional<std::string> read);
    // A name or description, cut and marked where it is longer than `nameUnits`.
    std::optional<std::string> keptName(std::optional<std::string> read);

    // Whether the deadline has passed; noted once it has.
    bool overdue();

    std::size_t stringUnits_;
    std::size_t bytesLeft_;
    Deadline deadline_;
    std::size_t mostChildren_;
    std::size_t nameUnits_;
    bool cutShort_ = false;

    std::optional<AtSpiElement> window(const AtSpiElement& of);
    std::optional<AtSpiElement> focusedWindow(const AtSpiElement& application);
    std::optional<AtSpiElement> mainWindow(const AtSpiElement& application);
    std::optional<AtSpiElement> focusedElement(const AtSpiElement& application);
    std::optional<AtSpiElement> applicationAmong(const AtSpiElement& desktop, std::int32_t pid);
};

} // namespace tarvo
