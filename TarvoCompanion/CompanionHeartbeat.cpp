/*
 * Sends the periodic heartbeat to the service and applies its answer. heartbeat gathers the
 * advertised channels, the blocked reason, the last capture report, the operator permissions, the
 * device identity and the chat database report. It awaits the client's answer and hands it to
 * applyHeartbeat only when the call succeeded. applyHeartbeat posts any nudge and sets the
 * permission mode. It then updates the dock badge and the arrival notifier, stores learned channel
 * ids both on disk and in the in-memory settings, and records which advertised channels have no
 * connected id.
 */
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "TarvoBase/InstallId.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoCompanion/Companion.h"
#include "TarvoCore/Operator/Readiness/MacIdentityWire.h"

namespace tarvo {
namespace {

using ChannelIds = std::map<std::string, std::string>;

struct ChannelIdRow {
    std::string_view kind;
    std::string_view key;
    std::optional<std::string> CompanionSettings::*field;
};

// Maps each channel kind in the answer's channelIds to its settings key and its CompanionSettings
// field; learnChannelIds ignores any kind without a row here.
constexpr ChannelIdRow channelIdTable[] = {
    {"imessage", CompanionSettings::imessageChannelIdKey, &CompanionSettings::imessageChannelId},
    {"sms", CompanionSettings::smsChannelIdKey, &CompanionSettings::smsChannelId},
    {"whatsapp", CompanionSettings::whatsappChannelIdKey, &CompanionSettings::whatsappChannelId},
};

std::string joined(const std::vector<std::string>& kinds) { return fmt::format("{}", fmt::join(kinds, ", ")); }

// The service's counts are outside input: a negative count reads as none, and a total past the
// largest integer stays at it.
std::int64_t countOf(std::optional<std::int64_t> count) { return std::max<std::int64_t>(count.value_or(0), 0); }

// Both inputs are non-negative, as countOf makes them. For example, a = max−1 and b = 5 give
// largest instead of overflowing.
std::int64_t saturatingSum(std::int64_t a, std::int64_t b) {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    return a > largest - b ? largest : a + b;
}

void showWaiting(BadgeIndicator& badge, ArrivalNotifier& arrivals, std::int64_t needsYou, std::int64_t followUps) {
    const std::int64_t total = saturatingSum(needsYou, followUps);
    const std::optional<std::string> shown = badge.label();
    std::optional<std::string> label;
    // A total of zero leaves the label empty, which clears the badge. The log line is written only
    // when the label changes, but setLabel and heard run on every call.
    if (total >= 1) label = std::to_string(total);
    if (label != shown) {
        PlainLog::write(fmt::format("tarvo: dock badge {} -> {} ({} waiting, {} follow-ups)", shown.value_or("none"),
                                    label.value_or("none"), needsYou, followUps));
    }
    badge.setLabel(std::move(label));
    arrivals.heard(total);
}

// Ids are only ever learned: a kind the answer leaves out keeps the id it had.
void learnChannelIds(SettingsStore& defaults, CompanionSettings& settings, const ChannelIds& ids) {
    std::vector<std::string> learned;
    for (const ChannelIdRow& row : channelIdTable) {
        const auto named = ids.find(std::string(row.kind));
        if (named == ids.end()) continue;
        const std::optional<Json> stored = defaults.object(row.key);
        // Writes only when the stored value is absent, not a string, or different. An unchanged id
        // therefore costs no write and no log entry, while the in-memory field is set either way.
        if (!stored || !stored->is_string() || stored->get_ref<const std::string&>() != named->second) {
            defaults.set(Json(named->second), row.key);
            learned.emplace_back(row.kind);
        }
        settings.*row.field = named->second;
    }
    if (!learned.empty()) PlainLog::debug("tarvo: learned channel ids for " + joined(learned));
}

// An answer naming no ids at all says nothing about which channels are connected.
std::vector<std::string> unconnectedChannels(const ChannelIds& ids, const std::vector<std::string>& advertised,
                                             const std::optional<std::vector<std::string>>& unmatched) {
    // With an empty map every advertised kind would count as unconnected, so no unconnected
    // channels are returned instead of all of them.
    if (ids.empty()) {
        if (!advertised.empty()) {
            PlainLog::error("tarvo: heartbeat named no channel ids while advertising " + joined(advertised) +
                            " — leaving the previous state alone rather than reporting every channel as dropped");
        }
        return {};
    }
    std::vector<std::string> unconnected;
    // For example, advertising imessage, sms and whatsapp with an id for imessage only yields sms
    // and whatsapp.
    std::copy_if(advertised.begin(), advertised.end(), std::back_inserter(unconnected),
                 [&ids](const std::string& kind) { return !ids.contains(kind); });
    if (!unconnected.empty()) {
        std::string line = "tarvo: advertising " + joined(unconnected) +
                           " with no connected channel on this account — those messages are being dropped. "
                           "Connect it in Settings.";
        if (unmatched && !unmatched->empty()) line += " The account has no row at all for " + joined(*unmatched) + ".";
        PlainLog::error(line);
    }
    return unconnected;
}

} // namespace

Task<void> Companion::heartbeat() {
    const std::shared_ptr<BrainClient> client = this->client();
    // Without a client nothing is sent. The skip line is logged once per distinct text, and it is
    // reset once a client is back, so the next skip is logged again.
    if (!client) {
        // A state, not a failure: what failed on the way to it was said when it failed.
        const std::string line = "tarvo: heartbeat skipped — " + signInNextStep().value_or("not signed in");
        if (heartbeatSkipLine_.isNew(line)) PlainLog::write(line);
        co_return;
    }
    heartbeatSkipLine_.reset();
    std::vector<std::string> advertised = state_.advertisableChannels();
    std::optional<HeartbeatResponse> answer;
    try {
        std::optional<std::string> blockedReason = state_.heartbeatBlockedReason();
        std::optional<Json> capture;
        // The capture stays empty until a WhatsApp read has produced a report.
        if (lastCapture_) capture = lastCapture_->wire();
        std::optional<Json> operatorCaps = operatorPermissions_->currentWire();
        Json device = MacIdentityWire::fields(InstallId::current(*defaults_), operatorPermissions_->hardware());
        std::optional<Json> chatDb = chatDbReport_.wire(loop_.clock().date());
        Task<HeartbeatResponse> sent =
            client->heartbeat(advertised, std::move(blockedReason), std::move(capture), std::move(operatorCaps),
                              std::move(device), true, std::move(chatDb));
        answer = co_await std::move(sent);
    } catch (...) {
        note(std::current_exception(), "heartbeat");
        co_return;
    }
    applyHeartbeat(*answer, advertised);
}

void Companion::applyHeartbeat(const HeartbeatResponse& answer, const std::vector<std::string>& advertised) {
    if (answer.nudge) arrivals_->post(*answer.nudge);
    operatorPermissions_->permissionMode =
        answer.macPermissionMode ? macPermissionMode(*answer.macPermissionMode) : std::nullopt;
    // With both counts absent the badge is left as it was. When only one is present, the other
    // counts as zero, and a negative count also counts as zero.
    if (answer.needsYou || answer.followUpCount) {
        showWaiting(*badge_, *arrivals_, countOf(answer.needsYou), countOf(answer.followUpCount));
    }
    // An answer without channelIds is treated as an empty map: no id is learned, and
    // unconnectedChannels becomes empty.
    const ChannelIds ids = answer.channelIds.value_or(ChannelIds{});
    learnChannelIds(*defaults_, settings_, ids);
    state_.unconnectedChannels = unconnectedChannels(ids, advertised, answer.unmatched);
    state_.lastHeartbeatAt = loop_.clock().date();
    PlainLog::debug("tarvo: heartbeat ok, advertising " + (advertised.empty() ? "nothing" : joined(advertised)));
}

} // namespace tarvo
