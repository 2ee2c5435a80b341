/*
 * Installs, once per process, a GLib structured-log writer that turns each message into a plain
 * log line. `field` and `trimmed` take out the domain and message. `firstOf` decides under a mutex
 * whether the level and line are a cause not yet written. The level picks the log call.
 */
#include "Platform/GLib/GLibMessages.h"

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include <glib.h>

#include "TarvoBase/PlainLog.h"

namespace tarvo {
namespace {

// Returns the first field with this key and a value, whose negative length means NUL-terminated
// text. An empty view means it is absent, and the domain then falls back to "GLib".
std::string_view field(const GLogField* fields, gsize count, std::string_view key) {
    for (gsize index = 0; index < count; ++index) {
        if (key != fields[index].key || !fields[index].value) continue;
        const auto* text = static_cast<const char*>(fields[index].value);
        return fields[index].length < 0 ? std::string_view(text)
                                        : std::string_view(text, static_cast<std::size_t>(fields[index].length));
    }
    return {};
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == '\n' || text.front() == ' ')) text.remove_prefix(1);
    return text;
}

// Whether the cause is new, and so its line is written.
bool firstOf(std::string cause) {
    static std::mutex mutex;
    static std::set<std::string> seen;
    const std::lock_guard lock(mutex);
    // The set never shrinks: after `causesKept` causes, even a new one returns false and is not
    // written.
    if (seen.contains(cause) || seen.size() >= GLibMessages::causesKept) return false;
    seen.insert(std::move(cause));
    return true;
}

GLogWriterOutput write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    // A level with neither group of bits, such as a plain message, goes to `PlainLog::write`.
    const bool failure = (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0;
    const bool debugging = (level & (G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG)) != 0;
    // Filtered before `firstOf`, so unwritten debugging messages take no place among the
    // remembered causes.
    if (debugging && !PlainLog::writes(PlainLog::Verbosity::debug)) return G_LOG_WRITER_HANDLED;
    const std::string_view domain = field(fields, count, "GLIB_DOMAIN");
    const std::string line = "tarvo: " + std::string(domain.empty() ? "GLib" : domain) + ": " +
                             std::string(trimmed(field(fields, count, "MESSAGE")));
    // The level is part of the key, so the same text as a warning and as a critical is two causes.
    if (!firstOf(std::to_string(level & G_LOG_LEVEL_MASK) + " " + line)) return G_LOG_WRITER_HANDLED;
    if (failure) PlainLog::error(line);
    else if (debugging) PlainLog::debug(line);
    else PlainLog::write(line);
    // Always handled, so GLib's default writer prints nothing more.
    return G_LOG_WRITER_HANDLED;
}

} // namespace

void GLibMessages::intoPlainLog() {
    static std::once_flag installed;
    std::call_once(installed, [] { g_log_set_writer_func(write, nullptr, nullptr); });
}

} // namespace tarvo
