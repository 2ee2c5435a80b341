#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "TarvoBase/RunLoop.h"

namespace tarvo {

// Tells whoever shows a model that what it shows may have changed, so that nobody re-reads the
// model on a clock. Raised any number of times within one turn of the loop, it tells each
// listener once, on a later turn: a listener never runs inside the work that changed the model.
// Used on one loop's thread.
class ChangeSignal {
    struct Listeners {
        std::map<std::uint64_t, std::function<void()>> each;
        std::uint64_t nextId = 1;
        bool raised = false;
    };

public:
    // Listens until it goes.
    class Listening {
    public:
        Listening() = default;
        Listening(std::weak_ptr<Listeners> listeners, std::uint64_t id) : listeners_(std::move(listeners)), id_(id) {}
        Listening(Listening&& other) noexcept
            : listeners_(std::move(other.listeners_)), id_(std::exchange(other.id_, 0)) {}
        Listening& operator=(Listening&& other) noexcept {
            if (this != &other) {
                stop();
                listeners_ = std::move(other.listeners_);
                id_ = std::exchange(other.id_, 0);
            }
            return *this;
        }
        Listening(const Listening&) = delete;
        Listening& operator=(const Listening&) = delete;
        ~Listening() { stop(); }

        void stop() {
            if (id_ == 0) return;
            if (const auto listeners = listeners_.lock()) listeners->each.erase(id_);
            id_ = 0;
        }

    private:
        std::weak_ptr<Listeners> listeners_;
        std::uint64_t id_ = 0;
    };

    [[nodiscard]] Listening listen(std::function<void()> listener) {
        const std::uint64_t id = listeners_->nextId++;
        listeners_->each.emplace(id, std::move(listener));
        return Listening(listeners_, id);
    }

    void raise() {
        if (listeners_->raised) return;
        listeners_->raised = true;
        RunLoop::current().post([weak = std::weak_ptr(listeners_)] {
            const auto listeners = weak.lock();
            if (!listeners) return;
            listeners->raised = false;
            std::vector<std::uint64_t> ids;
            for (const auto& [id, listener] : listeners->each) ids.push_back(id);
            // A listener may stop another, or itself, while they are told.
            for (const std::uint64_t id : ids) {
                const auto found = listeners->each.find(id);
                if (found == listeners->each.end()) continue;
                const std::function<void()> listener = found->second;
                listener();
            }
        });
    }

private:
    std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
};

} // namespace tarvo
