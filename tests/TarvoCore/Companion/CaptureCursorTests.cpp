/*
 * Tests CaptureCursor, which holds the date of the last captured message, and IngestedRecently,
 * which remembers the ids of messages handed over and can keep them in a journal file. The cursor
 * tests cover where it starts, how it moves only forward less an overlap, the live window it gives
 * from a current time and a span, its JSON form, and how out-of-range values are held at the
 * clock's ends. The IngestedRecently tests cover forgetting by date, the first-run fallback to a
 * given date when no journal exists yet, reopening after a torn last line, compaction, and setting
 * aside anything other than a regular file found at the journal's path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Support/CapturedPlainLog.h"
#include "Support/TemporaryFolder.h"

#include "TarvoCore/Companion/CaptureCursor.h"
#include "TarvoCore/Companion/IngestedRecently.h"

using namespace std::chrono_literals;
using tarvo::CaptureCursor;
using tarvo::IngestedRecently;
using tarvo::LiveWindow;
using Seconds = CaptureCursor::Seconds;

namespace {
// A fixed midday instant that every test measures from.
const CaptureCursor::Date noon = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + 12h;
}

// initial(now, days) puts the cursor days × 24h before now, so zero days leaves it at now.
TEST(CaptureCursor, InitialIsTheGivenNumberOfDaysBack) {
    EXPECT_EQ(CaptureCursor::initial(noon, 7).lastMessageDate, noon - 7 * 24h);
    EXPECT_EQ(CaptureCursor::initial(noon, 0).lastMessageDate, noon);
}

// Each case starts the cursor at noon and advances it to `to` less `overlap` seconds; the result
// is taken only when it is strictly later than the cursor. For example, noon+10s less 5 gives
// noon+5s, which is later, so it is taken; noon+5s less 5 gives exactly noon, which is equal, so
// the cursor stays.
TEST(CaptureCursor, AdvanceOnlyMovesStrictlyForward) {
    struct Case {
        CaptureCursor::Date to;
        double overlap;
        CaptureCursor::Date expected;
    };
    const Case cases[] = {
        {noon + 10s, 5, noon + 5s},  // forward, less the overlap
        {noon + 5s, 5, noon},        // candidate equals the cursor
        {noon + 4s, 5, noon},        // candidate earlier: never back
        {noon - 1h, 0, noon},
        {noon + 1ms, 0, noon + 1ms},
    };
    for (const auto& c : cases) {
        CaptureCursor cursor{noon};
        cursor.advance(c.to, Seconds(c.overlap));
        EXPECT_EQ(cursor.lastMessageDate, c.expected);
    }
}

// With a 60s span, the window starts at the later of now−60s and the cursor. The flag is true when
// the cursor is at or after now−60s. A cursor at noon−60s gives a start of noon−60s and true. At
// noon−61s the start is still noon−60s but the flag is false, because one second before the window
// is skipped. At noon−10s the window starts at the cursor and the flag is true.
TEST(CaptureCursor, LiveWindowReadsTheRecentSpanOrFromTheCursor) {
    const CaptureCursor atStart{noon - 60s};
    EXPECT_EQ(atStart.liveWindow(noon, Seconds(60)), (LiveWindow{noon - 60s, true}));
    const CaptureCursor behind{noon - 61s};
    EXPECT_EQ(behind.liveWindow(noon, Seconds(60)), (LiveWindow{noon - 60s, false}));
    const CaptureCursor recent{noon - 10s};
    EXPECT_EQ(recent.liveWindow(noon, Seconds(60)), (LiveWindow{noon - 10s, true}));
}

// The coded form is a JSON object with exactly one member, lastMessageDate. Reading it throws when
// the member is missing or holds text instead of a number. The 250ms offset checks that precision
// below one second survives the round trip.
TEST(CaptureCursor, CodedFormRoundTripsAndNeedsItsMember) {
    const CaptureCursor cursor{noon + 250ms};
    const auto json = cursor.toJson();
    ASSERT_TRUE(json.contains("lastMessageDate"));
    EXPECT_EQ(json.size(), 1u);
    EXPECT_EQ(CaptureCursor::fromJson(json), cursor);
    EXPECT_ANY_THROW(CaptureCursor::fromJson(tarvo::Json::object()));
    EXPECT_ANY_THROW(CaptureCursor::fromJson(tarvo::Json{{"lastMessageDate", "yesterday"}}));
}

// A stored number of seconds far outside what Date can hold, of either sign, reads back within a
// second of the clock's latest or earliest end (each pulled in by one second). It stays there
// through a second round trip. The same saturation is checked for initial, advance and liveWindow.
TEST(CaptureCursor, DatesPastWhatTheClockHoldsAreHeldAtItsEnds) {
    const CaptureCursor::Date latest = CaptureCursor::Date::max() - 1s;
    const CaptureCursor::Date earliest = CaptureCursor::Date::min() + 1s;
    for (const double stored : {1e300, -1e300, 1e12, -1e12}) {
        SCOPED_TRACE(stored);
        const auto cursor = CaptureCursor::fromJson(tarvo::Json{{"lastMessageDate", stored}});
        // The sign of the stored value decides which end of the clock it must land at.
        const auto end = stored > 0 ? latest : earliest;
        EXPECT_LE(std::chrono::abs(cursor.lastMessageDate - end), 1s);
        EXPECT_LE(std::chrono::abs(CaptureCursor::fromJson(cursor.toJson()).lastMessageDate - end), 1s);
    }
    // Going back 2^30 days overflows the clock, so the cursor lands at the earliest end instead of
    // wrapping.
    EXPECT_LE(CaptureCursor::initial(noon, 1 << 30).lastMessageDate, earliest + 1s);

    CaptureCursor cursor{noon};
    // An overlap of −1e300 seconds pushes the candidate forward past the latest date. It saturates
    // at the latest end, which is later than noon, so advance accepts it.
    cursor.advance(noon, Seconds(-1e300));
    EXPECT_GE(cursor.lastMessageDate, latest - 1s);
    // noon − 1e300 seconds saturates below the cursor, so the window starts at the cursor and
    // reports nothing skipped.
    EXPECT_EQ(CaptureCursor{noon}.liveWindow(noon, Seconds(1e300)), (LiveWindow{noon, true}));
}

// forget(date) drops entries dated strictly before date and keeps those dated exactly at it.
// Recording an id already present replaces its date instead of adding an entry: "a" moves to
// noon−2s and the count stays 3. Moving "c" an hour back makes it forgettable, leaving only "b".
TEST(IngestedRecently, ForgetDropsOnlyStrictlyEarlierEntries) {
    IngestedRecently recent;
    recent.record("a", noon - 1s);
    recent.record("b", noon);
    recent.record("c", noon + 1s);
    recent.record("a", noon - 2s);  // a new hand-over moves its date
    EXPECT_EQ(recent.count(), 3u);
    recent.forget(noon);
    EXPECT_FALSE(recent.contains("a"));
    EXPECT_TRUE(recent.contains("b"));
    EXPECT_TRUE(recent.contains("c"));
    recent.record("c", noon - 1h);
    recent.forget(noon);
    EXPECT_EQ(recent.count(), 1u);
}

// When the journal file does not exist yet, a message dated at or before the given date counts as
// handed over and is recorded; a later one does not count and is not recorded. Once the journal
// exists, as on reopen, only recorded ids count. An instance without a journal never uses the date
// fallback.
TEST(IngestedRecently, OnlyWithNoJournalYetAreMessagesUpToTheGivenDateTakenForHandedOver) {
    tarvo::testing::TemporaryFolder folder;
    const auto journal = folder / "handed-over.jsonl";
    {
        IngestedRecently first(journal, noon);
        EXPECT_TRUE(first.wasHandedOver("at", noon));
        EXPECT_FALSE(first.wasHandedOver("after", noon + 1ms));
        EXPECT_FALSE(first.contains("after"));
        EXPECT_TRUE(first.contains("at"));
    }
    IngestedRecently reopened(journal, noon);
    EXPECT_TRUE(reopened.wasHandedOver("at", noon));
    EXPECT_FALSE(reopened.wasHandedOver("before", noon - 1s));
    IngestedRecently inMemory;
    EXPECT_FALSE(inMemory.wasHandedOver("before", noon - 1s));
}

// The journal sits in a folder that does not exist yet, so opening it must create that folder. An
// id with a byte that is not valid UTF-8 reads back with that byte replaced by the Unicode
// replacement character. A half-written last line is passed over, and records made after it are
// still read on the next open.
TEST(IngestedRecently, AJournalOutlivesTheProgramAPartLineIsPassedOverAndTheFileStaysSmall) {
    tarvo::testing::TemporaryFolder folder;
    const auto journal = folder / "state" / "handed-over.jsonl";
    {
        IngestedRecently recent(journal);
        recent.record("a", noon - 1s);
        recent.record("odd\xFF", noon);
    }
    // A program killed while it wrote its last line.
    std::ofstream(journal, std::ios::app) << R"(["half-wri)";
    {
        IngestedRecently reopened(journal);
        EXPECT_EQ(reopened.count(), 2u);
        EXPECT_TRUE(reopened.contains("a"));
        EXPECT_TRUE(reopened.contains("odd\xEF\xBF\xBD"));
        reopened.record("b", noon + 1s);
    }
    IngestedRecently again(journal);
    EXPECT_TRUE(again.contains("b"));

    // Once it holds mostly forgotten ids, the file is rewritten with what is still remembered.
    for (int i = 0; i < 3000; ++i) again.record("old" + std::to_string(i), noon - 1h);
    // forget(noon) drops the 3000 old ids and "a" at noon−1s, leaving only the ids at noon and
    // noon+1s. With most of its lines now forgotten, the journal is rewritten, so a fresh reader
    // finds 2 entries in under 100 bytes.
    again.forget(noon);
    EXPECT_EQ(again.count(), 2u);
    IngestedRecently compacted(journal);
    EXPECT_EQ(compacted.count(), 2u);
    EXPECT_LT(std::filesystem::file_size(journal), 100u);
}

// A journal appended to through a link would write into whatever it points to; a FIFO or a
// device would hold or flood the start.
TEST(IngestedRecently, WhatStandsInTheJournalsPlaceIsKeptAsideAndANewJournalKept) {
    // `plant` puts something at the journal's path before it is opened; `reason` is the text
    // expected inside the log line.
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path& journal, const std::filesystem::path& outside)> plant;
        std::string reason;
    };
    // Links are reported as links, whatever they point at: a file or a device.
    const Case cases[] = {
        {"a link out", [](const auto& journal, const auto& outside) { std::filesystem::create_symlink(outside, journal); },
         "it is a symbolic link"},
        {"a FIFO", [](const auto& journal, const auto&) { ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0); },
         "it is a FIFO, not a regular file"},
        {"a link to /dev/zero", [](const auto& journal, const auto&) { std::filesystem::create_symlink("/dev/zero", journal); },
         "it is a symbolic link"},
        {"a folder", [](const auto& journal, const auto&) { std::filesystem::create_directories(journal / "inside"); },
         "it is a folder, not a regular file"},
        {"a file of 100 MB",
         [](const auto& journal, const auto&) {
             std::ofstream{journal};
             // 100 << 20 is 104,857,600 bytes, grown without writing data. The expected reason
             // quotes readLimit, so it follows that constant.
             std::filesystem::resize_file(journal, 100 << 20);
         },
         "it holds more than " + std::to_string(IngestedRecently::readLimit) + " bytes"},
    };
    // Each case gets its own folder, so nothing set aside by one case is seen by the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tarvo::testing::TemporaryFolder folder;
        const auto journal = folder / "handed-over.jsonl";
        const auto outside = folder / "notes.txt";
        // The file a link points to; it is checked afterwards to be unchanged.
        std::ofstream(outside) << "the user's own notes";
        c.plant(journal, outside);
        const tarvo::testing::CapturedPlainLog log;
        {
            // A journal that could not be read is treated as no journal, so the date fallback
            // still applies. Recording then writes to a new journal at the same path.
            IngestedRecently recent(journal, noon);
            EXPECT_TRUE(recent.wasHandedOver("before", noon - 1s)) << "with no journal, the stored cursor holds";
            recent.record("a", noon);
        }
        // Exactly one line is logged, naming the path, the reason, and the ".corrupt-1" name the
        // old entry was moved to.
        EXPECT_EQ(log.lines(), std::vector<std::string>{"tarvo: the record of messages handed over in " +
                                                        journal.string() + " could not be read (" + c.reason +
                                                        "); kept it as " + journal.string() +
                                                        ".corrupt-1 and started a new one"});
        IngestedRecently reopened(journal);
        EXPECT_TRUE(reopened.contains("a"));
        // The link's target still holds its own text, so nothing was written through the link.
        std::ifstream notes(outside);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "the user's own notes");
    }
}
