#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "TarvoBase/FileDescriptor.h"

namespace tarvo {

// The message ids handed to the service lately, each with the message's date, so that the
// overlapping readings of the capture passes do not hand a message over twice.
//
// With a journal file the memory outlives the program: each id is appended to the file the
// moment it is recorded, so a restart, even after a kill, hands over nothing that went before.
// The file is rewritten with only what is still remembered once it holds mostly forgotten ids.
// A line that cannot be read (the last one of a program killed while writing it) is passed over.
class IngestedRecently {
public:
    using Date = std::chrono::system_clock::time_point;

    // A week of a busy user's messages is some megabytes of lines; a larger journal, or anything
    // but a regular file in its place, is kept aside and a new one started.
    static constexpr std::size_t readLimit = 16 << 20;

    // In memory only.
    IngestedRecently() = default;
    // Remembers what the journal holds, and appends to it from now on. A journal that cannot be
    // read or written is said once in the plain log; the memory then lasts as long as the program.
    // Where there is no journal yet, a program that kept none ran before and handed over every
    // message dated up to `handedOverThrough` (where its capture had come to): those count as
    // handed over.
    explicit IngestedRecently(std::filesystem::path journal, std::optional<Date> handedOverThrough = std::nullopt);

    IngestedRecently(IngestedRecently&&) = default;
    IngestedRecently& operator=(IngestedRecently&&) = default;

    std::size_t count() const { return dates_.size(); }
    bool contains(const std::string& messageId) const { return dates_.contains(messageId); }
    // Whether the message was handed over: recorded, or dated no later than what a program that
    // kept no journal had handed over. One taken for handed over that way is recorded, so that it
    // stays so after a restart.
    bool wasHandedOver(const std::string& messageId, Date date);
    void record(const std::string& messageId, Date at);
    // Drops the ids of messages dated strictly before `before`.
    void forget(Date before);

private:
    // Answers whether the file ends in a torn line.
    bool load();
    void keepAside(const std::string& reason);
    void append(const std::string& line);
    void rewrite();
    void journalFailed(const std::exception& failure);

    std::map<std::string, Date> dates_;
    std::optional<std::filesystem::path> journal_;
    std::optional<Date> handedOverThrough_;
    FileDescriptor file_;
    // Lines in the journal, forgotten ones included.
    std::size_t lines_ = 0;
};

} // namespace tarvo
