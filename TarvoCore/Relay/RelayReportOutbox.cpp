/*
 * Keeps job reports that have not yet been delivered in the settings store, as one JSON object
 * under `key` mapping each job id to its entry. Every change reads all entries through `entries`,
 * edits that list, and writes the whole list back through `store`. `entries` skips stored values
 * it cannot read and orders the rest by `keptAt`. An empty list clears the key.
 */
#include "TarvoCore/Relay/RelayReportOutbox.h"

#include <algorithm>
#include <utility>

#include "TarvoBase/TarvoDate.h"

namespace tarvo {
namespace {

using Entry = RelayReportOutbox::Entry;

// `ok`, `keptAt` (a date `TarvoDate` can parse) and `retrying` are required. `failureReason` may
// be missing but must be a string if present. The in-flight words are taken only when `lookIn` and
// `lookFor` are both strings; otherwise they are left out and the entry is kept.
std::optional<Entry> entryFrom(const std::string& jobId, const Json& stored) {
    if (!stored.is_object()) return std::nullopt;
    const auto ok = stored.find("ok");
    const auto keptAt = stored.find("keptAt");
    const auto retrying = stored.find("retrying");
    if (ok == stored.end() || !ok->is_boolean() || keptAt == stored.end() || !keptAt->is_string() ||
        retrying == stored.end() || !retrying->is_boolean()) {
        return std::nullopt;
    }
    const std::optional<RelayReportOutbox::Date> date = TarvoDate::parse(keptAt->get<std::string>());
    if (!date) return std::nullopt;
    RelayJobReport report{ok->get<bool>(), std::nullopt};
    if (const auto reason = stored.find("failureReason"); reason != stored.end()) {
        if (!reason->is_string()) return std::nullopt;
        report.failureReason = reason->get<std::string>();
    }
    std::optional<RelayReportOutbox::WordsInFlight> inFlight;
    const auto lookIn = stored.find("lookIn");
    const auto lookFor = stored.find("lookFor");
    if (lookIn != stored.end() && lookFor != stored.end() && lookIn->is_string() && lookFor->is_string()) {
        inFlight = RelayReportOutbox::WordsInFlight{lookIn->get<std::string>(), lookFor->get<std::string>()};
    }
    return Entry{jobId, std::move(report), *date, retrying->get<bool>(), std::move(inFlight)};
}

// Writes the same fields `entryFrom` reads; absent optional fields are left out.
Json stored(const Entry& entry) {
    Json value = Json::object();
    value["ok"] = entry.report.ok;
    if (entry.report.failureReason) value["failureReason"] = *entry.report.failureReason;
    value["keptAt"] = TarvoDate::format(entry.keptAt);
    value["retrying"] = entry.retrying;
    if (entry.inFlight) {
        value["lookIn"] = entry.inFlight->conversationRef;
        value["lookFor"] = entry.inFlight->words;
    }
    return value;
}

} // namespace

RelayReportOutbox::RelayReportOutbox(std::shared_ptr<SettingsStore> store) : store_(std::move(store)) {}

void RelayReportOutbox::keep(const std::string& jobId, const RelayJobReport& report, Date at,
                             std::optional<WordsInFlight> inFlight) {
    // An earlier entry for the same job is replaced. A new entry starts with `retrying` true.
    std::vector<Entry> kept = entries();
    std::erase_if(kept, [&](const Entry& entry) { return entry.jobId == jobId; });
    kept.push_back({jobId, report, at, true, std::move(inFlight)});
    store(kept);
}

// If no entry has `jobId`, the list is still written back, which drops any entries that could not
// be read.
void RelayReportOutbox::setRetrying(const std::string& jobId, bool retrying) {
    std::vector<Entry> kept = entries();
    for (Entry& entry : kept) {
        if (entry.jobId == jobId) entry.retrying = retrying;
    }
    store(kept);
}

void RelayReportOutbox::remove(const std::string& jobId) {
    std::vector<Entry> kept = entries();
    std::erase_if(kept, [&](const Entry& entry) { return entry.jobId == jobId; });
    store(kept);
}

std::optional<Entry> RelayReportOutbox::find(const std::string& jobId) const {
    for (Entry& entry : entries()) {
        if (entry.jobId == jobId) return std::move(entry);
    }
    return std::nullopt;
}

std::vector<Entry> RelayReportOutbox::entries() const {
    std::vector<Entry> kept;
    const std::optional<Json> value = store_->object(key);
    if (!value || !value->is_object()) return kept;
    for (const auto& [jobId, entry] : value->items()) {
        if (std::optional<Entry> read = entryFrom(jobId, entry)) kept.push_back(std::move(*read));
    }
    // The stable sort keeps entries with equal `keptAt` in the order the stored object lists them.
    std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.keptAt < b.keptAt; });
    return kept;
}

std::vector<Entry> RelayReportOutbox::expire(Date now) {
    std::vector<Entry> kept = entries();
    std::vector<Entry> expired;
    const auto limit = std::chrono::duration_cast<Date::duration>(retention);
    for (Entry& entry : kept) {
        // Only entries strictly older than `retention` expire.
        if (now - entry.keptAt > limit) expired.push_back(entry);
    }
    // Nothing is written when nothing expired.
    if (expired.empty()) return expired;
    std::erase_if(kept, [&](const Entry& entry) { return now - entry.keptAt > limit; });
    store(kept);
    return expired;
}

void RelayReportOutbox::store(const std::vector<Entry>& entries) {
    // Storing an empty list removes the key instead of writing an empty object.
    if (entries.empty()) {
        store_->set(std::nullopt, key);
        return;
    }
    Json value = Json::object();
    // If two entries share a job id, the later one overwrites the earlier.
    for (const Entry& entry : entries) value[entry.jobId] = stored(entry);
    store_->set(std::move(value), key);
}

} // namespace tarvo
