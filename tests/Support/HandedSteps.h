#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Support/FakeService.h"
#include "TarvoBase/Json.h"

namespace tarvo::testing {

// The service's side of the operator link for a test that hands steps one by one: each poll
// waits for the answer the test hands next, or answers "none" after a while as the service does,
// naming the run of the last step handed as live until its stop is reported. Every other request
// is taken with 200. When each answer left and each other request arrived is
// noted, so that the link's own time can be told from the service's.
class HandedSteps {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr const char* nextPath = "/v1/mac/operator/next";

    explicit HandedSteps(FakeService& service, std::chrono::seconds holdFor = std::chrono::seconds(20));
    // A poll still waiting, and every later one, is answered "none" at once.
    ~HandedSteps();

    HandedSteps(const HandedSteps&) = delete;
    HandedSteps& operator=(const HandedSteps&) = delete;

    void hand(const Json& answer);
    // A "step" answer that every permission mode allows.
    static Json step(const std::string& runId, const std::string& stepId, const Json& step);

    // When the answer handed last left the service, once it has.
    std::optional<Clock::time_point> lastLeft() const;
    // When the first request to `path` arrived, once it has.
    std::optional<Clock::time_point> arrived(const std::string& path) const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable handed;
        std::deque<Json> answers;
        std::optional<std::string> liveRun;
        bool closed = false;
        std::optional<Clock::time_point> lastLeft;
        std::map<std::string, Clock::time_point> arrivals;
    };

    static std::string next(State& state, std::chrono::seconds holdFor);
    static void arrive(State& state, const std::string& path);

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace tarvo::testing
