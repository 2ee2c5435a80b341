#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "TarvoBase/RunLoop.h"

namespace tarvo {

// `co_await onWorker(fn)` runs blocking `fn` on the loop's worker pool and resumes on the
// loop with its result, or with its exception rethrown. Given a `submit` of its own, the work
// runs on the thread that hands it to instead (a thread that alone may call some library).
template <class R>
class OnWorker {
public:
    using Submit = std::function<void(std::function<void()>)>;
    // Whether the loop, when it ends, waits for the work or leaves it running.
    enum class AtTheEnd { awaited, left };

    explicit OnWorker(std::function<R()> work, Submit submit = {}, AtTheEnd atTheEnd = AtTheEnd::awaited)
        : work_(std::move(work)), submit_(std::move(submit)), atTheEnd_(atTheEnd) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting) {
        RunLoop& loop = RunLoop::current();
        auto resume = [awaiting, &loop] { loop.post([awaiting] { awaiting.resume(); }); };
        if (atTheEnd_ == AtTheEnd::left) {
            // Work left running outlives this awaiter: it keeps a copy of its work, destroyed on
            // the worker, and the outcome it fills.
            loop.workers().submitLeavable([work = work_, outcome = outcome_] { outcome->fill(work); }, std::move(resume));
            return;
        }
        auto job = [this, resume] {
            outcome_->fill(work_);
            resume();
        };
        if (!submit_) {
            loop.workers().submit(std::move(job));
            return;
        }
        // The loop waits for the answer rather than conclude that nothing can come: it counts
        // only its own pool's work.
        hold_.emplace(loop);
        submit_(std::move(job));
    }

    R await_resume() {
        hold_.reset();
        if (outcome_->error) std::rethrow_exception(outcome_->error);
        if constexpr (!std::is_void_v<R>) return std::move(*outcome_->result);
    }

private:
    using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;
    struct Outcome {
        void fill(const std::function<R()>& work) {
            try {
                if constexpr (std::is_void_v<R>) {
                    work();
                    result.emplace(true);
                } else {
                    result.emplace(work());
                }
            } catch (...) {
                error = std::current_exception();
            }
        }

        std::optional<Stored> result;
        std::exception_ptr error;
    };

    std::function<R()> work_;
    Submit submit_;
    AtTheEnd atTheEnd_;
    std::shared_ptr<Outcome> outcome_ = std::make_shared<Outcome>();
    std::optional<RunLoop::Hold> hold_;
};

// Takes named work only (the work is copied): a lambda written inside the `co_await`
// expression is destroyed twice by GCC 12 (see Task.h), so that form does not compile.
template <class F>
auto onWorker(F& work) {
    using R = std::invoke_result_t<F&>;
    return OnWorker<R>(std::function<R()>(work));
}

template <class F>
void onWorker(F&& work) = delete;

// `onWorker` for work that touches only what it holds (see `WorkerPool::submitLeavable`): a loop
// that ends leaves it running rather than waiting for it, and what awaits it is never resumed.
template <class F>
auto onLeavableWorker(F& work) {
    using R = std::invoke_result_t<F&>;
    return OnWorker<R>(std::function<R()>(work), {}, OnWorker<R>::AtTheEnd::left);
}

template <class F>
void onLeavableWorker(F&& work) = delete;

} // namespace tarvo
