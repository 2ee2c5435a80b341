#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TarvoCore/WhatsApp/LeftOutRows.h"
#include "TarvoCore/WhatsApp/Message.h"

namespace tarvo::WhatsAppWeb {

// The captured messages already posted to the service, so that meeting one again (a chat opened
// again after a failure, a peek reading the newest messages again, a restart reading what the
// last run posted) does not post it twice, unless the first post lacked media bytes the service
// is still owed and the message now has them. Remembers the newest `memory` ids.
class SentMessages {
public:
    static constexpr std::size_t memory = 800;
    // What `memory` ids take as a file, with room to spare; a larger file, or anything but a
    // regular file in its place, is not read but kept aside.
    static constexpr std::size_t readLimit = 1 << 20;

    // In memory only.
    SentMessages() = default;
    // Remembers what `file` holds, and writes the whole memory to it anew, atomically, at every
    // record, so that even a kill right after a post leaves that post remembered. A file that
    // cannot be read or written is said in the plain log; the memory then lasts as long as the
    // program.
    explicit SentMessages(std::filesystem::path file);

    // Books a message the service accepted.
    void record(const Message& message);
    // Whether posting the message again would be a duplicate.
    bool alreadySent(const Message& message) const;

    // How many of the rows a pass left out were never posted: none when the oldest row it read was
    // posted before (what came earlier was left out, and said, then), else those newer than the
    // newest of them that was posted.
    std::int64_t unposted(const LeftOutRows& rows) const;

    const std::set<std::string>& ids() const { return ids_; }
    // Posted without media bytes the service is still owed.
    const std::set<std::string>& bytesOwed() const { return bytesOwed_; }

private:
    void remember(const std::string& id, bool owed);
    void load();
    void store();
    void fileFailed(const std::exception& failure);

    std::set<std::string> ids_;
    // The same ids, oldest first.
    std::vector<std::string> order_;
    std::set<std::string> bytesOwed_;
    std::optional<std::filesystem::path> file_;
};

} // namespace tarvo::WhatsAppWeb
