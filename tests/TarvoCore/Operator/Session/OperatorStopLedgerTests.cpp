/*
 * Checks the stop ledger that OperatorStopLedger keeps in a settings store under the key
 * TarvoOperatorStops, how a stop report's status becomes a StopReportOutcome, the log line for
 * that outcome, and the retry delay OperatorBackoff gives. A ledger is built over a store. It
 * records one stop per run with who stopped it and when, marks runs reported, and writes its list
 * back as a JSON array ordered by time. A later ledger over the same store reads that array back
 * and keeps only well-formed entries. The outcome and backoff tests are tables of inputs against
 * the exact values expected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Support/CapturedTarvoLog.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/FileSettingsStore.h"
#include "TarvoBase/MemorySettingsStore.h"
#include "TarvoCore/Operator/Session/OperatorBackoff.h"
#include "TarvoCore/Operator/Session/OperatorStopLedger.h"
#include "TarvoCore/Operator/Session/StopReportOutcome.h"

using namespace tarvo;
using namespace std::chrono_literals;
using Entry = OperatorStopLedger::Entry;
using Date = OperatorStopLedger::Date;

namespace {

// A fixed instant that every case offsets from; it is stored as 1700000000.0 seconds, which ties
// the stored "at" numbers to these offsets.
const Date start{1'700'000'000s};

// Keeps only the run ids, in order, so a case can compare which entries came back without spelling
// out every field.
std::vector<std::string> runIds(const std::vector<Entry>& entries) {
    std::vector<std::string> ids;
    for (const Entry& entry : entries) ids.push_back(entry.runId);
    return ids;
}

} // namespace

// The file store is closed at the end of the block and a fresh FileSettingsStore is opened on the
// same folder, so the stored form is read back from the folder rather than from the writer's
// memory.
TEST(OperatorStopLedger, StoredFormSurvivesANewSettingsStore) {
    tarvo::testing::TemporaryFolder folder;
    {
        FileSettingsStore store(folder.path());
        OperatorStopLedger ledger(store);
        // run-b is recorded first but is 2.5 s later than run-a; both the stored array and
        // entries() put run-a first, so the ledger orders by "at", not by the order of the calls.
        ledger.record("run-b", "hotkey", start + 2500ms);
        ledger.record("run-a", "bar", start);
        ledger.record("run-c", "menu", start + 3s);
        ledger.markReported("run-b");
    }
    FileSettingsStore reopened(folder.path());
    // "at" is stored as seconds since the epoch with a fraction, so 2500 ms after start reads
    // 1700000002.5.
    EXPECT_EQ(reopened.object("TarvoOperatorStops"), Json::parse(R"([
        {"runId": "run-a", "by": "bar", "at": 1700000000.0, "reported": false},
        {"runId": "run-b", "by": "hotkey", "at": 1700000002.5, "reported": true},
        {"runId": "run-c", "by": "menu", "at": 1700000003.0, "reported": false}])"));

    const OperatorStopLedger ledger(reopened);
    EXPECT_EQ(ledger.entries(), (std::vector<Entry>{{"run-a", "bar", start, false},
                                                    {"run-b", "hotkey", start + 2500ms, true},
                                                    {"run-c", "menu", start + 3s, false}}));
    // stoppedRunIds lists every entry in time order; unreported leaves out run-b, the only one
    // marked reported.
    EXPECT_EQ(ledger.stoppedRunIds(), (std::vector<std::string>{"run-a", "run-b", "run-c"}));
    EXPECT_EQ(runIds(ledger.unreported()), (std::vector<std::string>{"run-a", "run-c"}));
}

// A second record for run-1 changes neither its "by" nor its time, and keeps the reported flag set
// in between. A "by" such as "the cat" is kept as "conditions", and an empty run id records
// nothing.
TEST(OperatorStopLedger, TheFirstRecordOfARunStands) {
    MemorySettingsStore store;
    OperatorStopLedger ledger(store);
    ledger.record("run-1", "bar", start);
    ledger.markReported("run-1");
    ledger.record("run-1", "menu", start + 5s);
    ledger.record("run-2", "the cat", start + 1s);
    ledger.record("", "bar", start + 2s);
    EXPECT_EQ(ledger.entries(), (std::vector<Entry>{{"run-1", "bar", start, true}, {"run-2", "conditions", start + 1s, false}}));

    // Marking an id the ledger does not hold must leave the stored value exactly as it was,
    // compared as a whole JSON value.
    const auto before = store.object(OperatorStopLedger::key);
    ledger.markReported("run-unknown");
    EXPECT_EQ(store.object(OperatorStopLedger::key), before);
}

// Fifty entries fill the ledger, and the fifty-first pushes one out; which one goes depends on
// which entries are marked reported.
TEST(OperatorStopLedger, TheTrimToFiftyDropsTheOldestReportedEntryFirst) {
    struct Case {
        const char* name;
        std::vector<int> reported;
        std::string dropped;
    };
    const Case cases[] = {
        {"the fourth is the oldest reported", {3, 10}, "run-3"},
        {"none is reported", {}, "run-0"},
    };
    for (const auto& c : cases) {
        MemorySettingsStore store;
        OperatorStopLedger ledger(store);
        // run-i is i seconds after start, so a lower number is an older entry. In the first case
        // run-3 and run-10 are reported and run-3, the older, goes; with none reported the oldest
        // entry, run-0, goes.
        for (int i = 0; i < 50; ++i) ledger.record("run-" + std::to_string(i), "bar", start + std::chrono::seconds(i));
        for (int i : c.reported) ledger.markReported("run-" + std::to_string(i));
        // run-new at 100 s is later than all fifty, so it ends up last whichever entry was
        // dropped.
        ledger.record("run-new", "menu", start + 100s);

        const auto ids = ledger.stoppedRunIds();
        EXPECT_EQ(ids.size(), 50u) << c.name;
        EXPECT_EQ(std::ranges::count(ids, c.dropped), 0) << c.name;
        EXPECT_EQ(ids.back(), "run-new") << c.name;
    }
}

// Each stored value is in the store before the ledger is built, so this checks reading alone. A
// stored value that is not an array yields no entries. Inside an array, an entry is skipped when
// it is not an object, lacks "at", has an empty run id, a non-string "by", a string "at", or an
// "at" of 1e300.
TEST(OperatorStopLedger, ReadsOnlyWellFormedEntries) {
    struct Case {
        const char* stored;
        std::vector<Entry> expected;
    };
    const Case cases[] = {
        {R"("run-1")", {}},
        {R"({"runId": "run-1", "by": "bar", "at": 1700000000})", {}},
        {R"([{"runId": "run-1", "by": "bar"}, {"runId": "run-2", "by": "menu", "at": 1700000000}])",
         {{"run-2", "menu", start, false}}},
        {R"([7, {"runId": "", "by": "bar", "at": 1}, {"runId": "run-3", "by": 4, "at": 1},
             {"runId": "run-4", "by": "bar", "at": "1700000000"}, {"runId": "run-5", "by": "bar", "at": 1e300},
             {"runId": "run-6", "by": "bar", "at": 1700000000, "reported": "yes"},
             {"runId": "run-7", "by": "quit", "at": 1700000000, "reported": true}])",
         {{"run-6", "bar", start, false}, {"run-7", "quit", start, true}}},
    };
    // A "reported" that is not a boolean reads as false rather than dropping the entry, as run-6
    // shows, and "quit" is kept as a "by".
    for (const auto& c : cases) {
        MemorySettingsStore store({{"TarvoOperatorStops", Json::parse(c.stored)}});
        EXPECT_EQ(OperatorStopLedger(store).entries(), c.expected) << c.stored;
    }

    // The first write after a malformed read stores only what the ledger holds, so the entry that
    // lacks "by" and "at" is gone from the store.
    MemorySettingsStore store({{"TarvoOperatorStops", Json::parse(R"([{"runId": "run-1"}])")}});
    OperatorStopLedger(store).record("run-2", "bar", start);
    EXPECT_EQ(store.object(OperatorStopLedger::key),
              Json::parse(R"([{"runId": "run-2", "by": "bar", "at": 1700000000.0, "reported": false}])"));
}

// 200, 204 and 299 are heard, while 199 and 300 are retry, so heard covers 200 through 299. 400,
// 404, 409, 410 and 422 are moot. Every other status in the table is retry, including 401, 403,
// 411, 429, 500, 0 and -1.
TEST(StopReportOutcome, OfStatus) {
    struct Case {
        std::int64_t status;
        StopReportOutcome expected;
    };
    const Case cases[] = {
        {200, StopReportOutcome::heard}, {204, StopReportOutcome::heard}, {299, StopReportOutcome::heard},
        {199, StopReportOutcome::retry}, {300, StopReportOutcome::retry}, {400, StopReportOutcome::moot},
        {401, StopReportOutcome::retry}, {403, StopReportOutcome::retry}, {404, StopReportOutcome::moot},
        {409, StopReportOutcome::moot},  {410, StopReportOutcome::moot},  {411, StopReportOutcome::retry},
        {422, StopReportOutcome::moot},  {429, StopReportOutcome::retry}, {500, StopReportOutcome::retry},
        {0, StopReportOutcome::retry},   {-1, StopReportOutcome::retry},
    };
    for (const auto& c : cases) EXPECT_EQ(StopReportOutcome::of(c.status), c.expected) << c.status;
}

// The captured entry keeps its format string apart from its filled text: the outcome's case name
// goes in through %{public}s and the status through %{public}ld.
TEST(StopReportOutcome, LogLineShowsTheCaseNameAndStatus) {
    tarvo::testing::CapturedTarvoLog log;
    TarvoLog::operatorStopReported(StopReportOutcome::heard, 204);
    TarvoLog::operatorStopReported(StopReportOutcome::moot, 410);
    TarvoLog::operatorStopReported(StopReportOutcome::retry, 503);
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].category, "operator");
    EXPECT_EQ(entries[0].format, "operator stop report %{public}s, status %{public}ld");
    EXPECT_EQ(entries[0].text(), "operator stop report heard, status 204");
    EXPECT_EQ(entries[1].text(), "operator stop report moot, status 410");
    EXPECT_EQ(entries[2].text(), "operator stop report retry, status 503");
}

// Each case gives failures, status, the random draw and the expected delay in seconds. 429 gives
// 30, and 403 and 404 give 60, at every draw and count tried. For other statuses, 500 and 0 alike,
// the tables pin the range per failure count: 0.5 to 1.5 for one, 1.5 to 2.5 for two, then 3 to 5,
// 6 to 10, 12 to 20, and 22.5 to 30 from six on.
TEST(OperatorBackoff, DelayBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::int64_t failures, status;
        double random, expected;
    };
    // Edge inputs come first. A failure count of 0 or -4 gives the one-failure values: a draw of
    // 0.2 gives 0.7 and 0.25 gives 0.75, fitting 0.5 plus the draw. A draw of 1.5 gives the
    // 0.999999 value for three failures. A draw of -3 or NaN gives the draw-0 value for two
    // failures, 1.5.
    std::vector<Case> cases = {
        {0, 500, 0.2, 0.7},        {0, 429, 0.2, 30.0},  {9, 404, 0.5, 60.0},     {1, 403, 0.0, 60.0},
        {3, 500, 1.5, 4.999998},   {10, 0, 0.0, 22.5},   {2, 500, -3.0, 1.5},     {2, 500, nan, 1.5},
        {-4, 500, 0.25, 0.75},     {1, 0, 0.5, 1.0},     {1000, 500, 0.999999, 30.0},
    };
    // lowest holds the delay at a draw of 0 and highest at a draw of 0.999999, indexed by failures
    // minus one. From the sixth failure both stay at 22.5 and 30, and 1000 failures also gives 30.
    const double lowest[] = {0.5, 1.5, 3, 6, 12, 22.5, 22.5, 22.5, 22.5, 22.5};
    const double highest[] = {1.499999, 2.499999, 4.999998, 9.999996, 19.999992, 30, 30, 30, 30, 30};
    for (std::int64_t failures = 1; failures <= 10; ++failures) {
        cases.push_back({failures, 500, 0.0, lowest[failures - 1]});
        cases.push_back({failures, 500, 0.999999, highest[failures - 1]});
        for (const std::int64_t status : {403, 404}) cases.push_back({failures, status, 0.7, 60.0});
        for (const double random : {0.0, 0.999999}) cases.push_back({failures, 429, random, 30.0});
    }
    for (const auto& c : cases) {
        const double delay = OperatorBackoff::delay(c.failures, c.status, c.random).count();
        // A tolerance of 1e-9 leaves room for floating rounding only, so 4.999998 must come out as
        // computed, not rounded to 5.
        EXPECT_NEAR(delay, c.expected, 1e-9) << c.failures << " failures, status " << c.status << ", random " << c.random;
    }
}
