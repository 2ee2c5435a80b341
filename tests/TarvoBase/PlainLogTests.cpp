#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TarvoBase/LogLevel.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/StandardErrorLogSink.h"

using tarvo::LogLevel;
using tarvo::PlainLog;
using tarvo::StandardErrorLogSink;
using Verbosity = PlainLog::Verbosity;

namespace {

// Hears the plain log at one setting, and puts back what was there before.
class LogAt {
public:
    explicit LogAt(Verbosity verbosity) {
        previousSink_ = PlainLog::setSink([this](std::string_view line) { lines.emplace_back(line); });
        previousVerbosity_ = PlainLog::setVerbosity(verbosity);
    }
    ~LogAt() {
        PlainLog::setVerbosity(previousVerbosity_);
        PlainLog::setSink(std::move(previousSink_));
    }
    LogAt(const LogAt&) = delete;
    LogAt& operator=(const LogAt&) = delete;

    std::vector<std::string> lines;

private:
    PlainLog::Sink previousSink_;
    Verbosity previousVerbosity_;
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
    const Case cases[] = {
        {Verbosity::error, {failed}},
        {Verbosity::info, {failed, does}},
        {Verbosity::debug, {failed, does, step}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.verbosity));
        LogAt log(c.verbosity);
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
    for (const Case& c : {Case{Verbosity::error, false}, Case{Verbosity::info, true}, Case{Verbosity::debug, true}}) {
        SCOPED_TRACE(static_cast<int>(c.verbosity));
        const LogAt log(c.verbosity);
        const StandardErrorLogSink sink;
        EXPECT_TRUE(sink.isEnabled("subsystem", "relay", LogLevel::error));
        EXPECT_EQ(sink.isEnabled("subsystem", "relay", LogLevel::standard), c.standardShown);
    }
}
