/*
 * Scripts the fake service as the server end of the operator link. Each poll to the next path
 * blocks on a shared State until the test hands an answer, the destructor closes the State, or
 * holdFor passes. Every other request has its first arrival time noted and is accepted with 200.
 * The responders run on the service's threads and hold the State by shared pointer, so they can
 * outlive this object; all access to the State goes through its mutex.
 */
#include "Support/HandedSteps.h"

#include <utility>

namespace tarvo::testing {

HandedSteps::HandedSteps(FakeService& service, std::chrono::seconds holdFor) {
    // The body is chosen late, so the poll's wait happens outside the service's lock and other
    // requests are still served while it waits.
    service.answerBy("POST", nextPath, [state = state_, holdFor](const RecordedRequest&) {
        return ScriptedAnswer{.lateBody = [state, holdFor] { return next(*state, holdFor); }};
    });
    service.answerRest([state = state_](const RecordedRequest& request) {
        arrive(*state, request.path);
        return ScriptedAnswer{.status = 200, .body = R"({"accepted": true})"};
    });
}

HandedSteps::~HandedSteps() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->handed.notify_all();
}

void HandedSteps::hand(const Json& answer) {
    std::lock_guard lock(state_->mutex);
    state_->answers.push_back(answer);
    state_->handed.notify_all();
}

Json HandedSteps::step(const std::string& runId, const std::string& stepId, const Json& step) {
    return {{"kind", "step"}, {"runId", runId}, {"stepId", stepId}, {"step", step}, {"permit", {{"mode", "auto"}}}};
}

std::optional<HandedSteps::Clock::time_point> HandedSteps::lastLeft() const {
    std::lock_guard lock(state_->mutex);
    return state_->lastLeft;
}

std::optional<HandedSteps::Clock::time_point> HandedSteps::arrived(const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->arrivals.find(path);
    if (found == state_->arrivals.end()) return std::nullopt;
    return found->second;
}

std::string HandedSteps::next(State& state, std::chrono::seconds holdFor) {
    std::unique_lock lock(state.mutex);
    // Wakes early when an answer is handed or the State is closed; a timeout falls through to the
    // "none" answer.
    state.handed.wait_for(lock, holdFor, [&] { return state.closed || !state.answers.empty(); });
    if (state.closed || state.answers.empty()) {
        Json none{{"kind", "none"}};
        if (state.liveRun) none["liveRunId"] = *state.liveRun;
        return none.dump();
    }
    const Json answer = std::move(state.answers.front());
    state.answers.pop_front();
    // Remembers the run of the step just handed, so later "none" answers name it as live.
    if (answer.contains("runId")) state.liveRun = answer["runId"];
    state.lastLeft = Clock::now();
    return answer.dump();
}

void HandedSteps::arrive(State& state, const std::string& path) {
    std::lock_guard lock(state.mutex);
    // try_emplace keeps the first arrival time; later requests to the same path do not overwrite
    // it.
    state.arrivals.try_emplace(path, Clock::now());
    // Reporting that the live run stopped clears it; a stop for any other run leaves the live run
    // as it is.
    if (state.liveRun && path == "/v1/mac/operator/runs/" + *state.liveRun + "/stopped") state.liveRun.reset();
}

} // namespace tarvo::testing
