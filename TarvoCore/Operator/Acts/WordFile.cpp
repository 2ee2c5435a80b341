/*
 * Reads the word files for the acts and reports each failure as a single log line through
 * `operatorWordFileUnread`. `readOrSay` turns a refused open or a system error into that line and
 * an empty optional. `read` and `isReadable` then also treat a file with no bytes as unreadable,
 * giving `emptySaying` as the reason.
 */
#include "TarvoCore/Operator/Acts/WordFile.h"

#include <system_error>
#include <vector>

#include "TarvoBase/FileCalls.h"
#include "TarvoBase/RegularFile.h"
#include "TarvoBase/TarvoLoggers.h"

namespace tarvo {
namespace {

// Runs `read` and returns its value, or logs the path and reason and returns none. Exceptions of
// any other type pass through to the caller.
template <class Read>
auto readOrSay(const std::filesystem::path& path, Read read) -> std::optional<decltype(read())> {
    try {
        return read();
    } catch (const RegularFile::Refused& refused) {
        TarvoLog::operatorWordFileUnread(path.string(), refused.what());
    } catch (const std::system_error& failed) {
        TarvoLog::operatorWordFileUnread(path.string(), failed.code().message());
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> WordFile::read(const std::filesystem::path& path) {
    std::optional<std::string> words = readOrSay(path, [&] { return RegularFile::read(path, limit); });
    // An empty optional was already logged by `readOrSay`. Only a read that worked but gave zero
    // bytes is logged here, so each failure gives exactly one line.
    if (!words || !words->empty()) return words;
    TarvoLog::operatorWordFileUnread(path.string(), emptySaying);
    return std::nullopt;
}

bool WordFile::isReadable(const std::filesystem::path& path) {
    const std::optional<bool> holdsWords =
        readOrSay(path, [&] { return FileCalls::status(RegularFile::open(path)).st_size > 0; });
    // The comparison is with false rather than a negation. An empty optional was already logged
    // and must not log a second time.
    if (holdsWords == false) TarvoLog::operatorWordFileUnread(path.string(), emptySaying);
    return holdsWords.value_or(false);
}

} // namespace tarvo

namespace tarvo::TarvoLog {

void operatorWordFileUnread(std::string_view path, std::string_view why) {
    operating().log(LogLevel::error, "operator word file %{public}s could not be read — %{public}s",
                    [&] { return std::vector{LogArgument::publicText(path), LogArgument::publicText(why)}; });
}

} // namespace tarvo::TarvoLog
