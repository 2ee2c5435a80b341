/*
 * Rules that hold no state, for hosting WhatsApp Web: which local address may replace the page,
 * when to reload it or advertise the channel, where to park its window off every screen, how to
 * read the session probe's JSON, and how to word a refusal for an oversized file. Each function
 * decides from its arguments alone.
 */
#include "TarvoCore/WhatsApp/WhatsAppWeb.h"

#include <algorithm>

#include <fmt/format.h>

#include "TarvoBase/JsonReader.h"

namespace tarvo::WhatsAppWeb {
namespace {

// One binary megabyte, used both to round a file's size and to print the 16 MB cap.
constexpr std::int64_t bytesPerMB = 1024 * 1024;
constexpr std::string_view blanksAndTabs = " \t";
// How far beyond every screen a parked window lies.
constexpr double parkMargin = 1000;
// Where a parked window goes when there are no screens to keep it from.
constexpr double parkMarginWithoutScreens = 5000;

// A missing key and a non-string value both come back as an empty string, so callers test only for
// emptiness.
std::string readMember(const Json& answer, std::string_view key) {
    const auto found = answer.find(key);
    return found != answer.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace

std::optional<std::string> loopbackAddress(std::string_view address) {
    constexpr std::string_view start = "http://127.0.0.1:";
    if (!address.starts_with(start) || !address.ends_with('/')) return std::nullopt;
    const std::string_view port = address.substr(start.size(), address.size() - start.size() - 1);
    // A leading zero is refused, which also refuses port "0"; five digits at most keep the number
    // below 100000, so the int cannot overflow before the range check.
    if (port.empty() || port.size() > 5 || port.front() == '0') return std::nullopt;
    int number = 0;
    for (const char digit : port) {
        if (digit < '0' || digit > '9') return std::nullopt;
        number = number * 10 + (digit - '0');
    }
    if (number > 65535) return std::nullopt;
    return std::string(address);
}

bool shouldRenavigate(const SessionState& lastObservation, std::chrono::duration<double> sinceNavigation) {
    return lastObservation.kind() == SessionState::Kind::unrecognised && sinceNavigation >= renavigateAfter;
}

// With screens at x 0 and -1440, lowest y 0, and an 800 by 600 window, the origin is (-3240,
// -1600), so its right edge sits 1000 points left of the leftmost screen.
Point parkOrigin(const std::vector<Rect>& screenFrames, Size size) {
    if (screenFrames.empty())
        return {-(size.width + parkMarginWithoutScreens), -(size.height + parkMarginWithoutScreens)};
    const auto byX = [](const Rect& a, const Rect& b) { return a.minX() < b.minX(); };
    const auto byY = [](const Rect& a, const Rect& b) { return a.minY() < b.minY(); };
    const double minX = std::min_element(screenFrames.begin(), screenFrames.end(), byX)->minX();
    const double minY = std::min_element(screenFrames.begin(), screenFrames.end(), byY)->minY();
    return {minX - size.width - parkMargin, minY - size.height - parkMargin};
}

bool isParked(Point origin, Size size, const std::vector<Rect>& screenFrames) {
    const Rect window{origin, size};
    // With no screens, nothing intersects, so any position counts as parked.
    return std::none_of(screenFrames.begin(), screenFrames.end(),
                        [&window](const Rect& screen) { return screen.intersects(window); });
}

SessionState readSessionState(std::string_view text) {
    const std::optional<Json> answer = JsonReader::parse(text);
    const std::string state = answer && answer->is_object() ? readMember(*answer, "state") : std::string();
    // Text that does not parse, is not an object, or has no string "state" all land here.
    if (state.empty()) return SessionState::unrecognised("the page returned nothing this build could read");
    if (state == "linked") return SessionState::linked();
    if (state == "needsLink") return SessionState::needsLink();
    if (state == "syncing") return SessionState::syncing();
    if (state == "evicted")
        return SessionState::unrecognised(std::string(openElsewhere));
    // A non-empty state implies a parsed object, so dereferencing answer is sound here; the title
    // and sample only make the unknown state readable in diagnostics.
    const std::string title = readMember(*answer, "title");
    return SessionState::unrecognised(
        fmt::format("title={} — {}", title.empty() ? "(none)" : title, readMember(*answer, "sample")));
}

bool shouldAdvertise(const std::optional<SessionState>& settled, bool hostsLinkedSession) {
    if (!settled) return hostsLinkedSession;
    switch (settled->kind()) {
    case SessionState::Kind::linked:
        return true;
    case SessionState::Kind::needsLink:
        return false;
    case SessionState::Kind::syncing:
    case SessionState::Kind::unrecognised:
        return hostsLinkedSession;
    }
    return false;
}

std::optional<std::string> outgoingMediaRefusal(std::int64_t sizeBytes, std::string_view mimeType) {
    // Exactly 16 MB is accepted; 16 MB plus one byte is refused.
    if (sizeBytes <= outgoingMediaCapBytes) return std::nullopt;
    // Rounded up: a size rounded down could read as the limit itself.
    const std::int64_t megabytes = sizeBytes / bytesPerMB + (sizeBytes % bytesPerMB == 0 ? 0 : 1);
    return fmt::format("Tarvo cannot put a {} MB {} into WhatsApp from this Mac — the limit is {} MB — so nothing was "
                       "sent. Send it in WhatsApp directly, or reply without the file.",
                       megabytes, describedType(mimeType), outgoingMediaCapBytes / bytesPerMB);
}

std::string describedType(std::string_view mimeType) {
    std::string_view type = mimeType.substr(0, mimeType.find(';'));
    const auto first = type.find_first_not_of(blanksAndTabs);
    if (first == std::string_view::npos) return "file";
    // For "image/png ; charset=x" the type is cut at the semicolon, then trimmed to "image/png";
    // first found a non-blank, so the last one exists too.
    type = type.substr(first, type.find_last_not_of(blanksAndTabs) - first + 1);
    return std::string(type);
}

} // namespace tarvo::WhatsAppWeb
