/*
 * Converts reads, element descriptions and press outcomes to and from JSON in matched pairs, each
 * reader expecting what its writer makes. Optional members go through `put`, which leaves the key
 * out when empty, and `take`, which gives nullopt when the key is absent. Press steps pass through
 * one fixed table of step and name pairs, used in both directions, so a name written is a name
 * read back.
 */
#include "TarvoCompanion/Operator/AccessibilityWire.h"

#include <array>
#include <string_view>
#include <utility>

namespace tarvo {
namespace {

// An empty optional leaves the key unset rather than writing null.
template <class T>
void put(Json& wire, std::string_view key, const std::optional<T>& value) {
    if (value) wire[std::string(key)] = *value;
}

// An absent key gives nullopt, while a present key of the wrong type throws from `get`.
template <class T>
std::optional<T> take(const Json& wire, std::string_view key) {
    const auto found = wire.find(key);
    if (found == wire.end()) return std::nullopt;
    return found->get<T>();
}

using PressStep = AXUISource::Pressing::Step;

// Each step appears once with a distinct name, which keeps writing and reading inverse. A step
// missing here would be written without a "step" member and then fail to read back.
constexpr std::array<std::pair<PressStep, std::string_view>, 8> pressSteps{{
    {PressStep::pressed, "pressed"},
    {PressStep::stale, "stale"},
    {PressStep::noAction, "noAction"},
    {PressStep::noActions, "noActions"},
    {PressStep::stateUnread, "stateUnread"},
    {PressStep::disabled, "disabled"},
    {PressStep::declined, "declined"},
    {PressStep::unanswered, "unanswered"},
}};

} // namespace

// "why" is always written; "step" is written only when the outcome's step has a row in the table.
Json AccessibilityWire::pressing(const AXUISource::Pressing& pressing) {
    Json wire{{"why", pressing.error}};
    for (const auto& [step, name] : pressSteps) {
        if (step == pressing.step) wire["step"] = name;
    }
    return wire;
}

// A name with no row in the table throws `other_error` 501 with the wire attached. A missing
// "step" or "why" throws from `at`.
AXUISource::Pressing AccessibilityWire::pressing(const Json& wire) {
    const auto named = wire.at("step").get<std::string>();
    for (const auto& [step, name] : pressSteps) {
        if (name == named) return {step, wire.at("why").get<std::string>()};
    }
    throw Json::other_error::create(501, "no such step of a press: " + named, &wire);
}

// Elements go out as an array in read order. Refs go out as an object keyed by element id, and
// enabled is left out when the read did not give it.
Json AccessibilityWire::snapshot(const AXSnapshot& snapshot) {
    Json elements = Json::array();
    for (const MacElementInfo& element : snapshot.elements) {
        Json wire{{"id", element.id}, {"role", element.role}, {"label", element.label}};
        put(wire, "enabled", element.enabled);
        elements.push_back(std::move(wire));
    }
    Json refs = Json::object();
    for (const auto& [id, ref] : snapshot.elementRefs) refs[id] = ref;
    return Json{{"app", snapshot.app},
                {"generation", snapshot.generation},
                {"text", snapshot.text},
                {"truncated", snapshot.truncated},
                {"elementCount", snapshot.elementCount},
                {"elements", std::move(elements)},
                {"refs", std::move(refs)}};
}

// Every member but each element's "enabled" is required, and `at` throws on any that is missing.
AXSnapshot AccessibilityWire::snapshot(const Json& wire) {
    AXSnapshot snapshot;
    snapshot.app = wire.at("app").get<std::string>();
    snapshot.generation = wire.at("generation").get<std::int64_t>();
    snapshot.text = wire.at("text").get<std::string>();
    snapshot.truncated = wire.at("truncated").get<bool>();
    snapshot.elementCount = wire.at("elementCount").get<std::size_t>();
    for (const Json& element : wire.at("elements")) {
        snapshot.elements.push_back(MacElementInfo{element.at("id").get<std::string>(),
                                                   element.at("role").get<std::string>(),
                                                   element.at("label").get<std::string>(), take<bool>(element, "enabled")});
    }
    // Each ref's value must be a non-negative number that fits `std::size_t`, or `get` throws.
    for (const auto& [id, ref] : wire.at("refs").items()) snapshot.elementRefs.emplace(id, ref.get<std::size_t>());
    return snapshot;
}

Json AccessibilityWire::target(const ActTarget& target) {
    Json wire = Json::object();
    put(wire, "role", target.role);
    put(wire, "subrole", target.subrole);
    put(wire, "title", target.title);
    put(wire, "label", target.label);
    put(wire, "windowTitle", target.windowTitle);
    put(wire, "dialogText", target.dialogText);
    put(wire, "shownText", target.shownText);
    put(wire, "enabled", target.enabled);
    put(wire, "dialogOwner", target.dialogOwner);
    return wire;
}

// Every member is optional here, matching `target` above, which writes only what the description
// had.
ActTarget AccessibilityWire::target(const Json& wire) {
    ActTarget target;
    target.role = take<std::string>(wire, "role");
    target.subrole = take<std::string>(wire, "subrole");
    target.title = take<std::string>(wire, "title");
    target.label = take<std::string>(wire, "label");
    target.windowTitle = take<std::string>(wire, "windowTitle");
    target.dialogText = take<std::string>(wire, "dialogText");
    target.shownText = take<std::string>(wire, "shownText");
    target.enabled = take<bool>(wire, "enabled");
    target.dialogOwner = take<std::string>(wire, "dialogOwner");
    return target;
}

} // namespace tarvo
