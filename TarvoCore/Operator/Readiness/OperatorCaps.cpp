/*
 * Turns one round of system readings into an OperatorCaps. From it the code derives the gaps that
 * stop operating, overall and for one capability class, plus the heartbeat JSON and a log line.
 * Each gap helper maps one optional reading to an "unknown" gap when absent, a specific gap when
 * it says no, and nothing when it says yes. The two gaps() overloads call these helpers in their
 * own orders, and the wire leaves unknown fields out.
 */
#include "TarvoCore/Operator/Readiness/OperatorCaps.h"

#include <algorithm>

#include "TarvoBase/TarvoLoggers.h"
#include "TarvoCore/Operator/Readiness/OperatorSystemReadings.h"

namespace tarvo {
namespace {

// One gap when the reading is unknown, another when it is false, none when it is true.
std::optional<OperatorGap> gapUnlessTrue(std::optional<bool> reading, OperatorGap unknown, OperatorGap no) {
    if (!reading) return unknown;
    if (!*reading) return no;
    return std::nullopt;
}

// A session value that is present but not a boolean reads as absent.
std::optional<bool> sessionBool(const Json& session, std::string_view key) {
    const auto found = session.find(std::string(key));
    if (found == session.end() || !found->is_boolean()) return std::nullopt;
    return found->get<bool>();
}

template <class T>
void putKnown(Json& wire, const char* key, const std::optional<T>& value) {
    // Only a present value is written, so an unknown field leaves no key in the JSON.
    if (value) wire[key] = *value;
}

void putWhenTrue(Json& wire, const char* key, std::optional<bool> value) {
    // False and unknown are both left out; only a known true writes the key.
    if (value == true) wire[key] = true;
}

} // namespace

OperatorCaps OperatorCaps::read(bool enabled, const OperatorSystemReadings& from) {
    OperatorCaps caps{.enabled = enabled};
    caps.accessibility = from.accessibilityTrusted();
    caps.screenRecording = from.screenCaptureAllowed();
    caps.postEvent = from.postEventAllowed();
    caps.osSupported = from.osSupported();
    // A session that is missing, or is not an object, leaves both session fields unknown. They
    // later show as lockUnknown and consoleUnknown.
    if (const auto session = from.sessionDictionary(); session && session->is_object()) {
        // The lock key is left out of the dictionary while the screen is unlocked.
        caps.sessionLocked = sessionBool(*session, OperatorSystemReadings::lockedKey).value_or(false);
        // Unlike the lock key, a missing console key stays unknown.
        caps.onConsole = sessionBool(*session, OperatorSystemReadings::onConsoleKey);
    }
    if (const auto displays = from.displays()) {
        caps.displayCount = displays->count;
        caps.mainDisplayPixels = displays->mainPixels;
    }
    caps.displayAsleep = from.displaysAsleep();
    caps.fullDiskAccess = from.fullDiskAccess();
    caps.idleSeconds = from.idleSeconds();
    caps.acPower = from.acPower();
    // Both are set true on every reading. So for the files class, caps made here alone never give
    // the Full Disk Access presence gap.
    caps.folderConsent = true;
    caps.filesInFolder = true;
    return caps;
}

std::vector<OperatorGap> OperatorCaps::gaps() const {
    std::vector<OperatorGap> found;
    // switchedOff goes first, then the helpers in the order of allOperatorGaps; each helper gives
    // at most one gap.
    if (!enabled) found.push_back(OperatorGap::switchedOff);
    for (const auto gap : {osGap(), accessibilityGap(), screenRecordingGap(), postEventGap(), lockGap(), consoleGap(),
                           displayGap()}) {
        if (gap) found.push_back(*gap);
    }
    return found;
}

std::vector<MacClassGap> OperatorCaps::gaps(MacCapabilityClass forClass, bool filesWhileLocked) const {
    std::vector<MacClassGap> found;
    const auto addBase = [&found](std::optional<OperatorGap> gap) {
        if (gap) found.push_back(MacClassGap::base(*gap));
    };
    if (!enabled) addBase(OperatorGap::switchedOff);
    addBase(osGap());
    if (forClass == MacCapabilityClass::files) {
        // A gap is added only when neither folder consent nor Full Disk Access is known true. Full
        // Disk Access false gives fullDiskAccessOff; unknown gives fullDiskAccessUnknown.
        if (folderConsent != true && fullDiskAccess != true) {
            found.push_back(MacClassGap::presence(fullDiskAccess ? MacPresenceGap::fullDiskAccessOff
                                                                  : MacPresenceGap::fullDiskAccessUnknown));
        }
        // Returning here also skips the display-asleep check below, so with filesWhileLocked the
        // files class ignores both the lock and a sleeping display.
        if (filesWhileLocked) return found;
        addBase(lockGap());
    } else {
        addBase(accessibilityGap());
        addBase(screenRecordingGap());
        if (forClass != MacCapabilityClass::screen) addBase(postEventGap());
        addBase(lockGap());
        addBase(consoleGap());
        addBase(displayGap());
    }
    // A sleeping display is a presence gap for every class. This includes files when
    // filesWhileLocked is false.
    if (displayAsleep == true) found.push_back(MacClassGap::presence(MacPresenceGap::displayAsleep));
    return found;
}

Json OperatorCaps::wire() const {
    Json wire = Json::object();
    wire["enabled"] = enabled;
    putKnown(wire, "accessibility", accessibility);
    putKnown(wire, "screenRecording", screenRecording);
    putKnown(wire, "postEvent", postEvent);
    putKnown(wire, "sessionLocked", sessionLocked);
    putKnown(wire, "onConsole", onConsole);
    putKnown(wire, "osSupported", osSupported);
    putKnown(wire, "displayCount", displayCount);
    if (mainDisplayPixels) {
        wire["mainDisplayPixels"] = {{"width", mainDisplayPixels->width}, {"height", mainDisplayPixels->height}};
    }
    putKnown(wire, "displayAsleep", displayAsleep);
    putKnown(wire, "fullDiskAccess", fullDiskAccess);
    // Idle seconds below zero are sent as 0: -3 becomes 0, and 45 stays 45.
    if (idleSeconds) wire["idleSeconds"] = std::max<std::int64_t>(*idleSeconds, 0);
    // The field acPower is sent under the key "onAC".
    putKnown(wire, "onAC", acPower);
    putKnown(wire, "keepAwake", keepAwake);
    putKnown(wire, "stepKinds", stepKinds);
    putWhenTrue(wire, "willSleep", willSleep);
    putWhenTrue(wire, "screenRecordingNeedsClick", screenRecordingNeedsClick);
    putWhenTrue(wire, "folderConsent", folderConsent);
    putWhenTrue(wire, "filesInFolder", filesInFolder);
    return wire;
}

std::optional<OperatorGap> OperatorCaps::osGap() const {
    return gapUnlessTrue(osSupported, OperatorGap::osUnknown, OperatorGap::osTooOld);
}

std::optional<OperatorGap> OperatorCaps::accessibilityGap() const {
    return gapUnlessTrue(accessibility, OperatorGap::accessibilityUnknown, OperatorGap::accessibilityOff);
}

std::optional<OperatorGap> OperatorCaps::screenRecordingGap() const {
    return gapUnlessTrue(screenRecording, OperatorGap::screenRecordingUnknown, OperatorGap::screenRecordingOff);
}

// Posting events is only asked about once Accessibility is on: before that, the one thing to
// fix is Accessibility.
std::optional<OperatorGap> OperatorCaps::postEventGap() const {
    if (accessibility != true) return std::nullopt;
    return gapUnlessTrue(postEvent, OperatorGap::postEventsUnknown, OperatorGap::cannotPostEvents);
}

std::optional<OperatorGap> OperatorCaps::lockGap() const {
    // Unlike gapUnlessTrue, a true reading is the gap here: locked true gives screenLocked.
    if (!sessionLocked) return OperatorGap::lockUnknown;
    if (*sessionLocked) return OperatorGap::screenLocked;
    return std::nullopt;
}

std::optional<OperatorGap> OperatorCaps::consoleGap() const {
    return gapUnlessTrue(onConsole, OperatorGap::consoleUnknown, OperatorGap::notAtScreen);
}

std::optional<OperatorGap> OperatorCaps::displayGap() const {
    if (!displayCount) return OperatorGap::displaysUnknown;
    // A count of zero, or a negative one, gives noDisplay.
    if (*displayCount <= 0) return OperatorGap::noDisplay;
    return std::nullopt;
}

} // namespace tarvo

namespace tarvo::TarvoLog {

std::string operatorLine(const OperatorCaps& caps) {
    const std::vector<OperatorGap> gaps = caps.gaps();
    std::string line = "operator readiness — ";
    if (gaps.empty()) {
        line += "ready";
    } else {
        line += "not ready, " + std::to_string(gaps.size()) + " missing: ";
        for (std::size_t i = 0; i < gaps.size(); ++i) {
            if (i > 0) line += ", ";
            line += rawValue(gaps[i]);
        }
    }
    line += "; displays ";
    // For example, no gaps and two displays give "operator readiness — ready; displays 2". With
    // switchedOff and screenLocked missing, the line reads "not ready, 2 missing: switchedOff,
    // screenLocked; displays 2".
    line += caps.displayCount ? std::to_string(*caps.displayCount) : "unknown";
    return line;
}

void operatorReadinessChanged(const OperatorCaps& caps) {
    // The argument list comes from a closure handed to log, with the line passed as public text
    // for the %{public}s format.
    operating().log(LogLevel::standard, "%{public}s",
                    [&] { return std::vector{LogArgument::publicText(operatorLine(caps))}; });
}

} // namespace tarvo::TarvoLog
