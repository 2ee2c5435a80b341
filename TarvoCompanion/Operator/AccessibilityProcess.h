#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <sys/types.h>

#include "Platform/Process/ChildProcess.h"
#include "TarvoBase/FileDescriptor.h"
#include "TarvoBase/Json.h"
#include "TarvoBase/OnWorker.h"
#include "TarvoBase/WorkerPool.h"
#include "TarvoCore/Geometry/Point.h"
#include "TarvoCore/Operator/Accessibility/AXSnapshot.h"
#include "TarvoCore/Operator/Acts/ActTarget.h"
#include "TarvoCore/Operator/Values/RunningApp.h"

namespace tarvo {

// The accessibility bus, read and acted on in a process of its own: the companion's executable
// started with `argument` (`AccessibilityService` is its side). The bus library is not safe to
// share between threads, and the companion's windows' toolkit drives it on its own thread to
// show them to screen readers; in a process of its own the library has one thread, and an
// application that makes it crash or hang ends that process, never the companion. The live
// elements behind the ids of each read stay in that process: an id of a process that ended is
// no longer known. The process is started at the first question, and again at the first one
// after it ended. Questions are asked one at a time, from any thread, and each blocks.
class AccessibilityProcess {
public:
    static constexpr std::string_view argument = "--read-accessibility";
    // What an answer may take beyond the walk it asks for: a start of the process, and one call
    // to an application that does not answer.
    static constexpr std::chrono::seconds answerMargin{5};
    // An act on one element, or a read of what the actor needs, reads a few dozen elements.
    static constexpr std::chrono::seconds actTime{15};
    static constexpr std::size_t answerLimit = std::size_t{8} << 20;

    // `refused`: nothing reached the app; `unknown`: the action was asked of the app, which gave
    // no answer, so it may have been done.
    enum class Press { pressed, refused, disabled, missing, unknown };
    // `unknown`: the app's focused element was not found.
    enum class Focus { ready, secret, missing, unknown };

    // `executable` and the arguments before `argument`.
    explicit AccessibilityProcess(std::string executable, std::vector<std::string> leading = {});
    ~AccessibilityProcess();
    AccessibilityProcess(const AccessibilityProcess&) = delete;
    AccessibilityProcess& operator=(const AccessibilityProcess&) = delete;

    // The process ended, or was ended, before it answered a question.
    struct Unanswered : std::runtime_error {
        Unanswered() : std::runtime_error("the accessibility reader did not answer") {}
    };

    // The front window of `app` read within `walkTime`, its ids kept for the acts; nothing when
    // the app has no window on the bus. Throws `Unanswered` when the process gave no answer.
    std::optional<AXSnapshot> snapshot(const RunningApp& app, std::int64_t generation, std::size_t budget,
                                       std::chrono::nanoseconds walkTime);
    // The element behind `id` in the latest read of `pid`; nothing when there is none.
    std::optional<ActTarget> describe(const std::string& id, std::int32_t pid);
    // A press that did not end pressed is logged with the step it stopped at.
    Press press(const std::string& id, std::int32_t pid);
    // Focuses the element behind `id` unless it is a password field; without an id, tells
    // whether the app's focused element is one, or that none was found. Nothing when the process
    // did not answer.
    std::optional<Focus> focusForTyping(const std::optional<std::string>& id, std::int32_t pid);
    // The number of characters the text of the element behind `id` holds; nothing when it shows
    // no text, or the element is not of the latest read.
    std::optional<std::int64_t> characterCount(const std::string& id, std::int32_t pid);
    // The centre of the app's active window on the screen.
    std::optional<Point> windowCentre(std::int32_t pid);

    // The process answering now, if one runs.
    std::optional<pid_t> processId();

    // Runs named `work` on the thread the reader and the actor share, in the order asked, and
    // resumes on the caller's loop with its result: what one finds, the other acts on.
    template <class F>
    auto run(F& work) {
        using R = std::invoke_result_t<F&>;
        return OnWorker<R>(std::function<R()>(work), [thread = thread_](std::function<void()> job) {
            thread->submit(std::move(job));
        });
    }
    template <class F>
    void run(F&& work) = delete;

private:
    // Whether the question went out, and its answer came.
    enum class Asked { answered, notAsked, unanswered };
    // Hands the answer to `question` to `take`, if one comes, and says whether one came; a
    // process that did not answer within `limit`, or answered what `take` cannot read, is ended.
    Asked ask(const Json& question, std::chrono::nanoseconds limit, const std::function<void(const Json&)>& take);
    bool start();
    void end(const std::string& why);
    void forget();
    std::optional<std::string> answerLine(std::chrono::steady_clock::time_point deadline);

    std::string executable_;
    std::vector<std::string> leading_;
    std::mutex mutex_;
    std::optional<ChildProcess> child_;
    FileDescriptor socket_;
    std::string received_;
    std::shared_ptr<WorkerPool> thread_ = std::make_shared<WorkerPool>(1);
};

} // namespace tarvo
