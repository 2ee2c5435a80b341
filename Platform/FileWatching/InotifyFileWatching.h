#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TarvoBase/FileDescriptor.h"
#include "TarvoCore/Ports/FileWatching.h"

namespace tarvo {

// Watches files through inotify, on one thread of its own. Each file is watched through its
// folder, so that a file removed and made again, or not there yet, is still heard of. A burst of
// changes is one call, made once the folder has been quiet for 10 ms (100 ms at most after the
// first). When the kernel's queue overflows, every watch is called.
class InotifyFileWatching final : public FileWatching {
public:
    InotifyFileWatching();
    ~InotifyFileWatching() override;
    InotifyFileWatching(const InotifyFileWatching&) = delete;
    InotifyFileWatching& operator=(const InotifyFileWatching&) = delete;

    std::unique_ptr<Watch> watch(const std::filesystem::path& file, std::function<void()> changed) override;

private:
    class FileWatch;
    struct Entry {
        int folder = -1;
        std::string name;
        std::shared_ptr<const std::function<void()>> changed;
    };

    void stopWatching(int id);
    void drain(std::vector<char>& buffer, std::set<int>& called);
    void run();

    FileDescriptor inotify_;
    FileDescriptor wake_;
    std::mutex mutex_;
    int nextId_ = 0;
    std::map<int, Entry> entries_;
    // How many watches each folder's kernel watch serves.
    std::map<int, int> folders_;
    // The watch whose callback runs now, or -1.
    int running_ = -1;
    std::condition_variable callEnded_;
    std::thread thread_;
};

} // namespace tarvo
