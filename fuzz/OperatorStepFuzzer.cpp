/*
 * Turns any bytes that read as a JSON object into a step object, hands it to the step parser, and
 * traps when a step that parses breaks a rule. The request's kind must match the object's "kind"
 * member, and parsing the same object twice must give an equal request. Limits is then visited
 * over the parsed alternative, one overload per step kind, checking names, references, element
 * ids, counts and ranges.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "TarvoBase/JsonReader.h"
#include "TarvoBase/Text.h"
#include "TarvoClient/JSONValue.h"
#include "TarvoCore/Operator/Values/OperatorStepRequest.h"
#include "TarvoCore/Operator/Values/RelativeFolderName.h"

using tarvo::isStepFolderName;
using tarvo::Text;
using Request = tarvo::OperatorStepRequest;

namespace {

// A property that does not hold traps, which libFuzzer counts as a crash and keeps the input.
void require(bool holds) {
    if (!holds) __builtin_trap();
}

// True when any element of the list equals the text; used against the fixed lists of modifiers and
// directions.
bool contains(const auto& list, std::string_view text) { return std::ranges::find(list, text) != list.end(); }

// A name the parse trimmed: non-empty, within `max` units, nothing left to trim.
void requireName(const std::string& name, std::size_t max) {
    // Trimming an already trimmed name gives it back unchanged, so any leading or trailing
    // whitespace or newline fails here. The length counts UTF-16 units, not bytes.
    require(!name.empty() && Text::utf16Length(name) <= max && Text::trimmingWhitespaceAndNewlines(name) == name);
}

void requireApp(const std::optional<std::string>& app) {
    if (app) requireName(*app, Request::appNameMax);
}

// What every step that parses may be relied on for downstream.
struct Limits {
    void operator()(const Request::Look& step) const { requireApp(step.app); }
    void operator()(const Request::ReadScreenText& step) const { requireApp(step.app); }
    void operator()(const Request::ListFiles& step) const {
        requireName(step.query, Request::queryMax);
        require(step.limit >= 1 && step.limit <= Request::listFilesMax);
        require(!step.folder || isStepFolderName(*step.folder));
    }
    void operator()(const Request::ReadFile& step) const { require(Request::isFileRef(step.ref)); }
    void operator()(const Request::SendFile& step) const { require(Request::isFileRef(step.ref)); }
    void operator()(const Request::OpenApp& step) const { requireApp(step.app); }
    void operator()(const Request::PressElement& step) const {
        requireApp(step.app);
        require(Request::isElementId(step.element));
    }
    void operator()(const Request::TypeText& step) const {
        requireApp(step.app);
        require(!step.element || Request::isElementId(*step.element));
        require(!step.text.empty() && Text::utf16Length(step.text) <= Request::typeTextMax);
    }
    void operator()(const Request::Key& step) const {
        requireApp(step.app);
        require(Request::isKeyName(step.key));
        require(step.modifiers.size() <= Request::keyModifiers.size());
        for (auto it = step.modifiers.begin(); it != step.modifiers.end(); ++it) {
            // The find over [begin, it) returns it only when no earlier element equals this one,
            // so a list naming the same modifier twice fails at its second copy.
            require(contains(Request::keyModifiers, *it) && std::find(step.modifiers.begin(), it, *it) == it);
        }
    }
    void operator()(const Request::Scroll& step) const {
        requireApp(step.app);
        require(contains(Request::directions, step.direction));
        require(step.amount >= 1 && step.amount <= 10);
    }
    void operator()(const Request::ListApps&) const {}
};

} // namespace

// Any bytes that read as a JSON object go to the step parser as the service's step would; a step
// that parses must keep every limit.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto json = tarvo::JsonReader::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    // Input that is not JSON, or not an object, is skipped rather than treated as a fault.
    if (!json || !json->is_object()) return 0;
    tarvo::JSONValue::Object step;
    // A conversion that throws JsonReadError ends the run quietly too.
    try {
        step = tarvo::JSONValue::objectFromJson(*json);
    } catch (const tarvo::JsonReadError&) {
        return 0;
    }
    const auto request = Request::parse(step);
    if (!request) return 0;
    require(step.at("kind").string() == std::string(request->kind()));
    require(Request::parse(step) == request);
    // std::visit needs an overload for every alternative, so a new step kind without one in Limits
    // does not compile.
    std::visit(Limits{}, request->value());
    return 0;
}
