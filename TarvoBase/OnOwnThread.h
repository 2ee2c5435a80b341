#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "TarvoBase/AnswerBy.h"
#include "TarvoBase/Clock.h"
#include "TarvoBase/OneShotResult.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Task.h"

namespace tarvo {

// The limit of `onOwnThreadWithin` passed before the work ended; the text says what was late.
class TimeLimitPassed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

// Where a thread of its own hands its outcome to a wait on the loop. Once the wait is over it is
// withdrawn, and an outcome that comes after that touches neither the answer nor the loop, which
// may be gone by then.
template <class R>
class OwnThreadHandOver {
public:
    using Outcome = std::function<void(OneShotResult<R>&)>;

    OwnThreadHandOver(RunLoop& loop, std::shared_ptr<OneShotResult<R>> answer) : loop_(&loop), answer_(answer) {}

    void give(Outcome settle) {
        // Posting under the lock keeps the loop alive for the post: the wait withdraws, under the
        // same lock, before its loop can end.
        const std::lock_guard lock(mutex_);
        if (!loop_) return;
        std::exchange(loop_, nullptr)->post([answer = answer_, settle = std::move(settle)] { settle(*answer); });
    }

    void withdraw() {
        const std::lock_guard lock(mutex_);
        loop_ = nullptr;
    }

private:
    std::mutex mutex_;
    RunLoop* loop_;
    std::shared_ptr<OneShotResult<R>> answer_;
};

} // namespace detail

// `co_await onOwnThreadWithin(limit, work, late)` runs blocking `work` on a thread of its own and
// resumes on the loop with its result, or with its exception rethrown. When `limit` passes first
// on the loop's clock it throws `TimeLimitPassed(late)` instead, and the thread, which may be held
// in the kernel for good (a file on a hung mount), is left to end when it can: it holds no worker
// of the loop's, and the program's end does not wait for it. Takes named work only (see Task.h).
template <class F>
Task<std::invoke_result_t<F&>> onOwnThreadWithin(Clock::Duration limit, F& work, std::string late) {
    using R = std::invoke_result_t<F&>;
    RunLoop& loop = RunLoop::current();
    auto answer = std::make_shared<OneShotResult<R>>();
    const auto handOver = std::make_shared<detail::OwnThreadHandOver<R>>(loop, answer);
    struct Withdraw {
        std::shared_ptr<detail::OwnThreadHandOver<R>> handOver;
        ~Withdraw() { handOver->withdraw(); }
    } const withdraw{handOver};

    std::thread([handOver, work = std::function<R()>(work)] {
        typename detail::OwnThreadHandOver<R>::Outcome settle;
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                settle = [](OneShotResult<R>& result) { result.succeed(); };
            } else {
                auto value = std::make_shared<R>(work());
                settle = [value](OneShotResult<R>& result) { result.succeed(std::move(*value)); };
            }
        } catch (...) {
            settle = [error = std::current_exception()](OneShotResult<R>& result) { result.fail(error); };
        }
        handOver->give(std::move(settle));
    }).detach();

    std::function<void()> expire = [answer, late = std::move(late)] {
        answer->fail(std::make_exception_ptr(TimeLimitPassed(late)));
    };
    if constexpr (std::is_void_v<R>) {
        co_await answerBy(answer, loop.clock().now() + limit, std::move(expire));
    } else {
        co_return co_await answerBy(answer, loop.clock().now() + limit, std::move(expire));
    }
}

template <class F>
void onOwnThreadWithin(Clock::Duration, F&&, std::string) = delete;

} // namespace tarvo
