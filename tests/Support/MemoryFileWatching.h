/*
 * Keeps watches in a shared, locked map keyed by an increasing id. watch adds an entry and returns
 * a handle whose destruction erases that entry, and changed calls every callback whose path equals
 * the one given. The handle holds the State by shared pointer, so it may be dropped after the
 * MemoryFileWatching itself.
 */
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "TarvoCore/Ports/FileWatching.h"

namespace tarvo::testing {

// Files watched in memory: a test says when a file changed, and the watches of that file are
// called then, on the test's own thread.
class MemoryFileWatching final : public FileWatching {
public:
    std::unique_ptr<Watch> watch(const std::filesystem::path& file, std::function<void()> changed) override {
        const std::lock_guard lock(state_->mutex);
        // Ids are never reused, so a handle's erase removes only its own watch.
        const int id = state_->next++;
        state_->watches[id] = {file, std::move(changed)};
        return std::make_unique<MemoryWatch>(state_, id);
    }

    void changed(const std::filesystem::path& file) const {
        // The callbacks are copied and run after the lock is released, so a callback can add or
        // drop watches without blocking on this non-recursive mutex.
        std::vector<std::function<void()>> calls;
        {
            const std::lock_guard lock(state_->mutex);
            for (const auto& [id, watched] : state_->watches) {
                // Paths compare lexically: "a/b" and "a/./b" count as different files.
                if (watched.first == file) calls.push_back(watched.second);
            }
        }
        for (const auto& call : calls) call();
    }

private:
    struct State {
        std::mutex mutex;
        int next = 0;
        std::map<int, std::pair<std::filesystem::path, std::function<void()>>> watches;
    };
    class MemoryWatch final : public Watch {
    public:
        MemoryWatch(std::shared_ptr<State> state, int id) : state_(std::move(state)), id_(id) {}
        // Erases by id, so the file's other watches stay.
        ~MemoryWatch() override {
            const std::lock_guard lock(state_->mutex);
            state_->watches.erase(id_);
        }
        MemoryWatch(const MemoryWatch&) = delete;
        MemoryWatch& operator=(const MemoryWatch&) = delete;

    private:
        std::shared_ptr<State> state_;
        int id_;
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace tarvo::testing
