/*
 * Turns a `stat` result into a `FileStamp`, and judges whether a stamp's times lie far enough in
 * the past to reveal a later write.
 */
#include "Platform/FileWatching/FileStamp.h"

namespace tarvo {
namespace {

constexpr std::chrono::nanoseconds tickMargin = std::chrono::seconds(2);

std::chrono::nanoseconds sinceEpoch(const timespec& time) {
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

} // namespace

FileStamp FileStamp::of(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::int64_t>(status.st_size), static_cast<std::uint32_t>(status.st_mode),
            sinceEpoch(status.st_mtim), sinceEpoch(status.st_ctim)};
}

// Both times must be more than two seconds before `now`. With `now` at 100 s, a change time of
// 98.5 s fails, so the file is read again.
bool FileStamp::timesTell(std::chrono::nanoseconds modified, std::chrono::nanoseconds changed, Clock::Date now) {
    const std::chrono::nanoseconds trusted =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()) - tickMargin;
    return modified < trusted && changed < trusted;
}

} // namespace tarvo
