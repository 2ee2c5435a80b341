/*
 * Tests the plain log through LogAt, which installs a destination at a chosen verbosity and
 * collects every line handed to it. Destinations stack: making one makes it current, and ending it
 * restores the one made before. The tests fix which levels each verbosity writes and how the
 * standard-error sink follows the same setting. They also check how outside text and private
 * values are shown, and how the user's setting is read from its name.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "TarvoBase/LogLevel.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/StandardErrorLogSink.h"
#include "TarvoBase/Text.h"

using tarvo::LogArgument;
using tarvo::LogEntry;
using tarvo::LogLevel;
using tarvo::PlainLog;
using tarvo::StandardErrorLogSink;
using tarvo::Text;
using Verbosity = PlainLog::Verbosity;

namespace {

// Hears the plain log at one setting, for as long as it lives.
class LogAt {
public:
    // The callback captures this and appends to lines for as long as destination_ lives.
    explicit LogAt(Verbosity verbosity)
        : destination_(verbosity, [this](std::string_view line) { lines.emplace_back(line); }) {}

    // lines is declared before destination_, so it is built first and destroyed last: the
    // destination is gone before the vector it writes into.
    std::vector<std::string> lines;

private:
    PlainLog::Destination destination_;
};

} // namespace

TEST(PlainLog, EachSettingWritesItsOwnLevelAndThoseMoreUrgent) {
    const std::string failed = "tarvo: the settings could not be saved";
    const std::string does = "tarvo: signed in";
    const std::string step = "tarvo: whatsapp web after 2.0s: linked";
    struct Case {
        Verbosity verbosity;
        std::vector<std::string> written;
    };
    // Each setting writes its own level and every more urgent one: error gives one line, info two,
    // debug all three.
    const Case cases[] = {
        {Verbosity::error, {failed}},
        {Verbosity::info, {failed, does}},
        {Verbosity::debug, {failed, does, step}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.verbosity));
        LogAt log(c.verbosity);
        // All three calls go to the current destination, which is the LogAt made in this pass of
        // the loop.
        PlainLog::error(failed);
        PlainLog::write(does);
        PlainLog::debug(step);
        EXPECT_EQ(log.lines, c.written);
    }
}

TEST(PlainLog, TheNamedLogOnStandardErrorGoesByTheSameSetting) {
    struct Case {
        Verbosity verbosity;
        bool standardShown;
    };
    // Error entries are always enabled. Standard entries are enabled only at info or debug, the
    // same levels at which PlainLog::write is shown.
    for (const Case& c : {Case{Verbosity::error, false}, Case{Verbosity::info, true}, Case{Verbosity::debug, true}}) {
        SCOPED_TRACE(static_cast<int>(c.verbosity));
        const LogAt log(c.verbosity);
        const StandardErrorLogSink sink;
        EXPECT_TRUE(sink.isEnabled("subsystem", "relay", LogLevel::error));
        EXPECT_EQ(sink.isEnabled("subsystem", "relay", LogLevel::standard), c.standardShown);
    }
}

TEST(PlainLog, ATextFromOutsideNeverWritesALineOfItsOwn) {
    struct Case {
        std::string value;
        std::string shown;
    };
    // Each pair is the raw value and the text that must appear. For example, "a\r\nb\tc" becomes
    // a, backslash, r, backslash, n, b, backslash, t, c, so the output never holds a real line
    // break or tab. Ordinary valid UTF-8 passes unchanged.
    const Case cases[] = {
        {"tarvo://pair?code=1\ntarvo: signed out", "tarvo://pair?code=1\\ntarvo: signed out"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"bell\x07 escape\x1b[31m del\x7f", "bell\\x07 escape\\x1b[31m del\\x7f"},
        {"next line\xc2\x85 and\xe2\x80\xa8 and\xe2\x80\xa9", "next line\\x85 and\\u2028 and\\u2029"},
        {"caf\xc3\xa9 \xe2\x80\x94 fine", "caf\xc3\xa9 \xe2\x80\x94 fine"},
        // File names in another encoding: each byte that is not UTF-8 is written as a byte.
        {"/tmp/caf\xe9.txt", "/tmp/caf\\xe9.txt"},
        {"lone \x80 cut \xe2\x80", "lone \\x80 cut \\xe2\\x80"},
        {"overlong \xc0\xaf surrogate \xed\xa0\x80 beyond \xf4\x90\x80\x80",
         "overlong \\xc0\\xaf surrogate \\xed\\xa0\\x80 beyond \\xf4\\x90\\x80\\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Debug is used so the private argument is shown too, letting both arguments be checked
        // against the same escaped text.
        LogAt log(Verbosity::debug);
        PlainLog::error("tarvo: " + c.value);
        EXPECT_EQ(log.lines, std::vector<std::string>{"tarvo: " + c.shown});
        // The escaped output must itself be valid UTF-8, even when the input was not.
        EXPECT_TRUE(Text::isWellFormedUtf8(log.lines.at(0)));

        // The sink builds the line as prefix, category, level word and formatted message, escaping
        // public and private arguments alike.
        const LogEntry entry{"subsystem", "relay", LogLevel::error, "relay job %{public}s failed — %{private}s",
                             {LogArgument::publicText(c.value), LogArgument::privateText(c.value)}};
        EXPECT_EQ(StandardErrorLogSink::line(entry),
                  "tarvo: relay: error: relay job " + c.shown + " failed — " + c.shown);
    }
}

TEST(PlainLog, PrivateValuesAreShownOnlyWhenTheLogIsSetToDebug) {
    const LogEntry entry{"subsystem", "capture", LogLevel::standard, "message from %{private}s: %{public}ld",
                         {LogArgument::privateText("Ada"), LogArgument::publicInteger(3)}};
    // At info the private argument is replaced by <private> while the public integer still shows.
    // A standard entry carries no level word, unlike the error entry above.
    for (const auto& [verbosity, line] : {std::pair{Verbosity::info, "tarvo: capture: message from <private>: 3"},
                                          std::pair{Verbosity::debug, "tarvo: capture: message from Ada: 3"}}) {
        const LogAt log(verbosity);
        EXPECT_EQ(StandardErrorLogSink::line(entry), line);
    }
}

TEST(PlainLog, TheUsersSettingIsReadFromItsNameAndAnyOtherValueIsSaidAndGivesTheDefault) {
    struct Case {
        std::string value;
        Verbosity verbosity;
        std::vector<std::string> said;
    };
    // Names are matched exactly, so "DEBUG" is refused. An empty value gives info and says
    // nothing; any other value is reported once and also gives info.
    const Case cases[] = {
        {"", Verbosity::info, {}},
        {"error", Verbosity::error, {}},
        {"debug", Verbosity::debug, {}},
        {"DEBUG", Verbosity::info, {"tarvo: TARVO_LOG is \"DEBUG\", not error, info or debug — logging at info"}},
        {"2", Verbosity::info, {"tarvo: TARVO_LOG is \"2\", not error, info or debug — logging at info"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The report about a refused value lands in this destination, which is set at info so it
        // is written.
        LogAt log(Verbosity::info);
        EXPECT_EQ(PlainLog::verbosityOf(c.value), c.verbosity);
        EXPECT_EQ(log.lines, c.said);
    }
}

TEST(PlainLog, WhenADestinationEndsTheOneMadeBeforeItHoldsAgain) {
    // outer, at error, is made first; inner replaces it only for the block below.
    LogAt outer(Verbosity::error);
    {
        LogAt inner(Verbosity::debug);
        PlainLog::debug("tarvo: inner");
        EXPECT_EQ(inner.lines, std::vector<std::string>{"tarvo: inner"});
    }
    // With inner gone, outer's error setting applies again, so only the error line reaches outer.
    PlainLog::debug("tarvo: not written");
    PlainLog::write("tarvo: not written either");
    PlainLog::error("tarvo: outer");
    EXPECT_EQ(outer.lines, std::vector<std::string>{"tarvo: outer"});
}
