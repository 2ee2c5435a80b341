/*
 * Stands in for reading the operator's conditions: current() logs its call in the shared log, then
 * answers the conditions a test put in, which start from ready().
 */
#pragma once

#include <memory>

#include "Support/OperatorPortCalls.h"
#include "TarvoCore/Operator/Session/OperatorConditionsReading.h"

namespace tarvo::testing {

class FakeOperatorConditionsReading final : public OperatorConditionsReading {
public:
    explicit FakeOperatorConditionsReading(std::shared_ptr<OperatorPortCalls> calls) : calls_(std::move(calls)) {}

    // Every class ready.
    static OperatorSession::Conditions ready() {
        OperatorSession::Conditions c;
        // Chained assignment sets each of these flags true; a test turns one false in `conditions`
        // to make that class unready.
        c.switchOn = c.accessibility = c.screenRecording = c.signedIn = c.unlockedAtScreen = c.postEvent = true;
        c.fullDiskAccess = c.folderConsent = true;
        return c;
    }

    OperatorSession::Conditions conditions = ready();

    Task<OperatorSession::Conditions> current() override {
        const std::string call = "current()";
        co_await calls_->answer(call);
        co_return conditions;
    }

private:
    std::shared_ptr<OperatorPortCalls> calls_;
};

} // namespace tarvo::testing
