#include "TarvoCore/Operator/Acts/WordFile.h"

#include <system_error>
#include <vector>

#include "TarvoBase/RegularFile.h"
#include "TarvoBase/TarvoLoggers.h"

namespace tarvo {
namespace {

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
    return readOrSay(path, [&] { return RegularFile::read(path, limit); });
}

bool WordFile::isReadable(const std::filesystem::path& path) {
    return readOrSay(path, [&] { return RegularFile::open(path).isOpen(); }).value_or(false);
}

} // namespace tarvo

namespace tarvo::TarvoLog {

void operatorWordFileUnread(std::string_view path, std::string_view why) {
    operating().log(LogLevel::error, "operator word file %{public}s could not be read — %{public}s",
                    [&] { return std::vector{LogArgument::publicText(path), LogArgument::publicText(why)}; });
}

} // namespace tarvo::TarvoLog
