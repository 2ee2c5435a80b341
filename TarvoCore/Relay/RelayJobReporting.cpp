/*
 * Reports a relay job's result to the brain, retrying with waits between attempts. `deliver` calls
 * `send` once per attempt. It returns `Reported` with the attempt count on the first success, or
 * `Abandoned` with the last error once every delay has been used. `report` supplies the client
 * call and the loop's sleep, and logs a late success or a final failure.
 */
#include "TarvoCore/Relay/RelayJobReporting.h"

#include <exception>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "TarvoBase/PlainLog.h"
#include "TarvoBase/SleepFor.h"
#include "TarvoBase/ErrorText.h"

namespace tarvo {
namespace {

std::string describe(const std::exception_ptr& error) { return errorText(error, "an unknown error"); }

} // namespace

Task<RelayJobReporting::Delivery> RelayJobReporting::deliver(RelayJobReport report, std::vector<Seconds> delays,
                                                             Sleep sleep, Send send) {
    // With n delays there are at most n + 1 attempts. With delays {1, 5}, a third failure returns
    // `Abandoned{3, ...}`.
    for (int attempt = 1;; ++attempt) {
        std::string lastError;
        try {
            co_await send(report);
            co_return Reported{attempt};
        } catch (...) {
            // A coroutine may not `co_await` inside a handler, so the error is only recorded here
            // and the sleep comes after the catch block.
            lastError = describe(std::current_exception());
        }
        // When this check is false, `attempt` is at most `delays.size()`, so the index on the next
        // line stays in range.
        if (attempt > static_cast<int>(delays.size())) co_return Abandoned{attempt, std::move(lastError)};
        co_await sleep(delays[static_cast<std::size_t>(attempt - 1)]);
    }
}

Task<void> RelayJobReporting::sleepOnLoop(Seconds delay) { co_await sleepFor(delay); }

Task<RelayJobReporting::Delivery> RelayJobReporting::report(RelayJobReport report, std::string jobId,
                                                            std::shared_ptr<BrainClient> client) {
    const bool ok = report.ok;
    // These pointers point into this coroutine's own frame, which stays suspended at the
    // `co_await` below until `deliver` ends, so both outlive every `send`.
    BrainClient* service = client.get();
    const std::string* id = &jobId;
    Send send = [service, id](RelayJobReport attempt) {
        return service->reportJob(*id, attempt.ok, std::move(attempt.failureReason), std::nullopt);
    };
    Task<Delivery> delivering = deliver(std::move(report), attemptDelays, sleepOnLoop, std::move(send));
    const Delivery delivery = co_await std::move(delivering);
    // A success on the first try is not logged.
    if (const auto* reported = std::get_if<Reported>(&delivery); reported && reported->attempts >= 2) {
        PlainLog::write(fmt::format("tarvo: relay: job {} result reported on attempt {}", jobId, reported->attempts));
    }
    if (const auto* abandoned = std::get_if<Abandoned>(&delivery)) {
        PlainLog::error(fmt::format("tarvo: relay: job {} result ({}) NOT REPORTED after {} attempts — {}. The brain "
                                    "still holds this job as in flight and may hand it out again.",
                                    jobId, ok ? "sent" : "failed", abandoned->attempts, abandoned->lastError));
    }
    co_return delivery;
}

} // namespace tarvo
