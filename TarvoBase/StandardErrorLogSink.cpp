/*
 * Turns each log entry into one line on standard error. Errors always pass `isEnabled`; other
 * levels pass only when the plain log writes at info. The flag handed to `entry.text` is whether
 * the plain log writes at debug.
 */
#include "TarvoBase/StandardErrorLogSink.h"

#include <cstdio>

#include <fmt/format.h>

#include "TarvoBase/PlainLog.h"

namespace tarvo {

bool StandardErrorLogSink::isEnabled(std::string_view, std::string_view, LogLevel level) const {
    return level == LogLevel::error || PlainLog::writes(PlainLog::Verbosity::info);
}

std::string StandardErrorLogSink::line(const LogEntry& entry) {
    return fmt::format("tarvo: {}: {}{}", entry.category, entry.level == LogLevel::error ? "error: " : "",
                       entry.text(PlainLog::writes(PlainLog::Verbosity::debug)));
}

void StandardErrorLogSink::write(const LogEntry& entry) {
    std::string text = line(entry);
    // The newline is added to the text first, so the line and its end go out in one `fwrite` call.
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace tarvo
