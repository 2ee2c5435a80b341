/*
 * Stands in for the machine probes with answers the test sets. Each probe returns the optional
 * stored in its field, which is empty where the test set nothing. The display and activity probes
 * also count their calls, so a test can check how often they ran.
 */
#pragma once

#include <optional>
#include <string>

#include "TarvoCore/Operator/Readiness/MacSystemCalls.h"

namespace tarvo::testing {

// System probes that answer what the test put in.
struct FakeSystemCalls final : MacSystemCalls {
    std::optional<std::string> model;
    std::optional<std::string> name;
    std::optional<bool> battery;
    std::optional<bool> acPower;
    std::optional<bool> displaysAsleep;
    // What declareActivity returns; a test sets it false to make the declaration fail.
    bool declares = true;
    // Mutable so the const overrides below can count their calls.
    mutable int displayReadings = 0;
    mutable int declarations = 0;

    // Only the model, name and power answers are taken here; a test sets displaysAsleep and
    // declares as fields afterward.
    FakeSystemCalls(std::optional<std::string> model = {}, std::optional<std::string> name = {},
                    std::optional<bool> battery = {}, std::optional<bool> acPower = {})
        : model(std::move(model)), name(std::move(name)), battery(battery), acPower(acPower) {}

    std::optional<std::string> hardwareModel() const override { return model; }
    std::optional<std::string> productName() const override { return name; }
    std::optional<bool> internalBattery() const override { return battery; }
    std::optional<bool> onACPower() const override { return acPower; }
    std::optional<bool> everyDisplayAsleep() const override {
        ++displayReadings;
        return displaysAsleep;
    }
    bool declareActivity() const override {
        ++declarations;
        return declares;
    }
};

} // namespace tarvo::testing
