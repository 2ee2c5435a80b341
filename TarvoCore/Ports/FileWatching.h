#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace tarvo {

// Tells, soon after, when a file another program writes has been written, made, removed or
// renamed, so that a reader can follow it as it is written instead of reading it over and over.
class FileWatching {
public:
    // Held for as long as the changes are wanted; once it is gone its callback is not called again.
    class Watch {
    public:
        virtual ~Watch() = default;
    };

    virtual ~FileWatching() = default;

    // Calls `changed` on a thread of the watcher's own after `file`, which need not exist yet,
    // changed: several changes may come as one call, and a call may come when nothing changed.
    // Nothing when the file's folder cannot be watched.
    virtual std::unique_ptr<Watch> watch(const std::filesystem::path& file, std::function<void()> changed) = 0;
};

} // namespace tarvo
